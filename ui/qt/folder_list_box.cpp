#include "folder_list_box.h"

#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <utility>

#include "file_names.h"
#include "ui/logic/listing.h"

namespace tarvel {
namespace fs = std::filesystem;
FolderListBox::FolderListBox(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(12);
    // Long and deep names are shown whole and scroll sideways instead of being cut.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(this, &QTreeWidget::itemActivated, this, &FolderListBox::open);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FolderListBox::followDisk);
}

const fs::path& FolderListBox::folder() const { return folder_; }

fs::path FolderListBox::folderOf(const QTreeWidgetItem* item) {
    return item->data(0, Qt::UserRole).value<fs::path>();
}

void FolderListBox::setFolder(const fs::path& folder) {
    const fs::path previous = std::exchange(folder_, NearestExistingFolder(AbsoluteNormal(folder)));
    showFolder();
    WatchOnly(watcher_, folder_);
    if (folder_ != previous) emit folderChanged(folder_);
}

// Files come and go (as outputs are written) without the list being built again.
void FolderListBox::followDisk() {
    if (NearestExistingFolder(folder_) != folder_ || ReadFolder(folder_).folders != subfolders_) {
        setFolder(folder_);
    }
}

// Opening the folder already shown reads it again.
void FolderListBox::open(const QTreeWidgetItem* item) {
    const fs::path opened = folderOf(item);
    const bool again = opened == folder_;
    setFolder(opened);
    if (again) emit folderChanged(folder_);
}

void FolderListBox::showFolder() {
    const fs::path focused = currentItem() ? folderOf(currentItem()) : fs::path();
    clear();
    QTreeWidgetItem* item = invisibleRootItem();
    for (const fs::path& folderOnPath : PathDownTo(folder_)) {
        item = addFolder(item, folderOnPath, QStyle::SP_DirOpenIcon);
    }
    shown_ = item;
    QTreeWidgetItem* keptFocus = nullptr;
    subfolders_ = ReadFolder(folder_).folders;
    for (const fs::path& name : subfolders_) {
        QTreeWidgetItem* subfolder = addFolder(shown_, folder_ / name, QStyle::SP_DirClosedIcon);
        if (folder_ / name == focused) keptFocus = subfolder;
    }
    expandAll();
    setCurrentItem(keptFocus ? keptFocus : shown_);
    // Once the list has laid out its new items.
    QTimer::singleShot(0, this, &FolderListBox::scrollIntoView);
}

QTreeWidgetItem* FolderListBox::addFolder(QTreeWidgetItem* parent, const fs::path& path,
                                          QStyle::StandardPixmap icon) {
    const QString fullPath = QDir::toNativeSeparators(Shown(path));
    const QString name = Shown(path.filename());
    auto* item = new QTreeWidgetItem(parent, {name.isEmpty() ? fullPath : name});
    item->setIcon(0, style()->standardIcon(icon));
    item->setToolTip(0, fullPath);
    item->setData(0, Qt::UserRole, QVariant::fromValue(path));
    return item;
}

// Puts the folder at the top, its subfolders below it, and its name in sight however deep.
void FolderListBox::scrollIntoView() {
    scrollToItem(shown_, QAbstractItemView::PositionAtTop);
    QScrollBar* sideways = horizontalScrollBar();
    sideways->setValue(sideways->value() + visualItemRect(shown_).left() - 2 * indentation());
}

}  // namespace tarvel
