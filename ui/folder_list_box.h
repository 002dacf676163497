// A folder's place in the hierarchy: the folders from the root down to it, and its subfolders.
#pragma once

#include <QString>
#include <QTreeWidget>

namespace tarvel {

class FolderListBox : public QTreeWidget {
    Q_OBJECT

public:
    explicit FolderListBox(QWidget* parent = nullptr);

    const QString& folder() const;
    // Shows folder, and tells folderChanged when it differs from the folder shown before.
    void setFolder(const QString& folder);

signals:
    void folderChanged(const QString& folder);

private:
    QTreeWidgetItem* addFolder(QTreeWidgetItem* parent, const QString& path, QStyle::StandardPixmap icon);

    QString folder_;
};

}  // namespace tarvel
