// A folder's place in the hierarchy: the folders from the root down to it, and its subfolders.
// It follows the folder on disk: new and removed subfolders show, and when the folder itself
// goes, its nearest existing parent takes its place.
#pragma once

#include <QFileSystemWatcher>
#include <QTreeWidget>
#include <filesystem>
#include <vector>

namespace tarvel {

class FolderListBox : public QTreeWidget {
    Q_OBJECT

public:
    explicit FolderListBox(QWidget* parent = nullptr);

    const std::filesystem::path& folder() const;
    // Shows folder (or its nearest existing parent), and tells folderChanged when that differs
    // from the folder shown before.
    void setFolder(const std::filesystem::path& folder);
    // Returns the folder that item stands for.
    static std::filesystem::path folderOf(const QTreeWidgetItem* item);

signals:
    // The folder shown changed, or the user opened it again.
    void folderChanged(const std::filesystem::path& folder);

protected:
    // No expand arrows or lines: every folder shown is open.
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

private:
    void followDisk();
    void open(const QTreeWidgetItem* item);
    void showFolder();
    QTreeWidgetItem* addFolder(QTreeWidgetItem* parent, const std::filesystem::path& path,
                               QStyle::StandardPixmap icon);
    void scrollIntoView();

    std::filesystem::path folder_;
    std::vector<std::filesystem::path> subfolders_;  // names, as shown
    QTreeWidgetItem* shown_ = nullptr;               // the item of folder_
    QFileSystemWatcher watcher_;
};

}  // namespace tarvel
