// A folder's place in the hierarchy: the folders from the root down to it, and its subfolders,
// read on a thread of its own. It follows the folder on disk: new and removed subfolders show,
// and when the folder itself goes, its nearest existing parent takes its place.
#pragma once

#include <QTreeWidget>
#include <filesystem>
#include <vector>

#include "folder_follower.h"
#include "ui/logic/listing.h"

namespace tarvel {

class FolderListBox : public QTreeWidget {
    Q_OBJECT

public:
    explicit FolderListBox(QWidget* parent = nullptr);

    const std::filesystem::path& folder() const;
    // Shows folder (or its nearest existing parent), and tells folderChanged when that differs
    // from the folder shown before. Its subfolders show once read.
    void setFolder(const std::filesystem::path& folder);
    // While held, changes on disk wait (outputs written by a run); one read follows the hold.
    void holdFollowing(bool held);
    // Returns the folder that item stands for.
    static std::filesystem::path folderOf(const QTreeWidgetItem* item);

signals:
    // The folder shown changed, or the user opened it again.
    void folderChanged(const std::filesystem::path& folder);
    // The subfolders shown are those read of the folder.
    void listed();

protected:
    // No expand arrows or lines: every folder shown is open.
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

private:
    void open(const QTreeWidgetItem* item);
    void showFolder();
    void showSubfolders(const std::filesystem::path& folder, const FolderContents& contents);
    QTreeWidgetItem* addFolder(QTreeWidgetItem* parent, const std::filesystem::path& path,
                               QStyle::StandardPixmap icon);
    void scrollIntoView();

    std::filesystem::path folder_;
    std::vector<std::filesystem::path> subfolders_;  // names, as shown
    QTreeWidgetItem* shown_ = nullptr;               // the item of folder_
    FolderFollower follower_;                        // last: stops reading before the rest goes
};

}  // namespace tarvel
