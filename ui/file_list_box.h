// A list of the files in one folder whose names match a pattern. It follows the folder on
// disk, keeping the selection of the names still there, and says so when it cannot read it.
#pragma once

#include <QFileSystemWatcher>
#include <QListWidget>
#include <QRegularExpression>
#include <QStringList>
#include <filesystem>
#include <vector>

#include "conversion/conversion_run.h"

namespace tarvel {

// The documents listed, as the conversion takes them and as the window shows them, row for row.
struct ListedDocuments {
    std::vector<FileEntry> entries;
    QStringList shownNames;
};

class FileListBox : public QListWidget {
    Q_OBJECT

public:
    explicit FileListBox(QWidget* parent = nullptr);

    // Sets the wildcard pattern of the names listed; letter case does not count.
    void setPattern(const QString& pattern);
    const std::filesystem::path& folder() const;
    // Lists folder's files that match the pattern, sorted by name. Listing the same folder
    // again keeps the selection of the names still there, and the place scrolled to.
    void setFolder(const std::filesystem::path& folder);
    // Selects exactly the listed files among names, the first of them made current and in view.
    void select(const std::vector<std::filesystem::path>& names);
    ListedDocuments documents() const;

private:
    // What the list shows of its folder: the matching files, or why it cannot be read.
    struct Listing {
        std::vector<std::filesystem::path> names;
        QString problem;
        bool operator==(const Listing&) const = default;
    };

    void followDisk();
    Listing read() const;
    void showListing(Listing listing, bool again);
    std::vector<std::filesystem::path> selectedNames() const;
    void markSelected(const std::vector<std::filesystem::path>& names);
    static std::filesystem::path nameOf(const QListWidgetItem* item);

    QRegularExpression pattern_;
    std::filesystem::path folder_;
    Listing listing_;
    QFileSystemWatcher watcher_;
};

}  // namespace tarvel
