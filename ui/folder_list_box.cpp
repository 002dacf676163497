/*
 * Shows a folder as a chain of nested items from the root down to it, with its subfolders beneath;
 * each item keeps its absolute path in Qt::UserRole, and activating one shows that path. setFolder
 * rebuilds the whole tree each time.
 */
#include "folder_list_box.h"

#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <utility>

namespace tarvel {

FolderListBox::FolderListBox(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(12);  // deep folders keep room for their names
    connect(this, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { setFolder(item->data(0, Qt::UserRole).toString()); });
}

const QString& FolderListBox::folder() const { return folder_; }

void FolderListBox::setFolder(const QString& folder) {
    // The earlier folder is kept so that the signal fires only for a real change.
    const QString previous = std::exchange(folder_, QDir(folder).absolutePath());
    clear();
    QStringList path{folder_};
    // cdUp fails at the root; prepending puts the root first, so /home/a gives /, /home, /home/a.
    for (QDir up(folder_); up.cdUp();) path.prepend(up.absolutePath());
    QTreeWidgetItem* item = invisibleRootItem();
    for (const QString& folderOnPath : path) item = addFolder(item, folderOnPath, QStyle::SP_DirOpenIcon);
    const QDir shown(folder_);
    for (const QString& name :
         shown.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        addFolder(item, shown.filePath(name), QStyle::SP_DirClosedIcon);
    }
    expandAll();
    setCurrentItem(item);
    scrollToItem(item);
    // Showing the same folder again rebuilds the tree without the signal.
    if (folder_ != previous) emit folderChanged(folder_);
}

QTreeWidgetItem* FolderListBox::addFolder(QTreeWidgetItem* parent, const QString& path,
                                          QStyle::StandardPixmap icon) {
    const QString name = QFileInfo(path).fileName();
    // A root has no file name, so its path is shown instead, in native separators.
    auto* item = new QTreeWidgetItem(parent, {name.isEmpty() ? QDir::toNativeSeparators(path) : name});
    item->setIcon(0, style()->standardIcon(icon));
    item->setData(0, Qt::UserRole, path);
    return item;
}

}  // namespace tarvel
