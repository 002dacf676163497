// A list of the files in one folder whose names match a pattern.
#pragma once

#include <QListWidget>
#include <QString>
#include <vector>

#include "conversion/conversion_run.h"

namespace tarvel {

class FileListBox : public QListWidget {
    Q_OBJECT

public:
    using QListWidget::QListWidget;

    void setPattern(const QString& pattern);
    const QString& folder() const;
    // Lists folder's files that match the pattern, sorted by name; none when it cannot be read.
    void setFolder(const QString& folder);
    // Returns the entries in list order with their selected flags.
    std::vector<FileEntry> entries() const;

private:
    QString pattern_;
    QString folder_;
};

}  // namespace tarvel
