#include "folder_list_box.h"

#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

#include "file_names.h"
#include "ui/logic/listing.h"

namespace tarvel {
namespace fs = std::filesystem;

FolderListBox::FolderListBox(QWidget* parent)
    : QTreeWidget(parent), follower_(this, [this](const fs::path& folder) -> std::function<void()> {
          auto contents = std::make_shared<FolderContents>(ReadSubfolders(folder));
          return [this, folder, contents] { showSubfolders(folder, *contents); };
      }) {
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(12);
    // Long and deep names are shown whole and scroll sideways instead of being cut.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(this, &QTreeWidget::itemActivated, this, &FolderListBox::open);
}

const fs::path& FolderListBox::folder() const { return folder_; }

fs::path FolderListBox::folderOf(const QTreeWidgetItem* item) {
    return item->data(0, Qt::UserRole).value<fs::path>();
}

void FolderListBox::setFolder(const fs::path& folder) {
    const fs::path previous = std::exchange(folder_, NearestExistingFolder(AbsoluteNormal(folder)));
    follower_.follow(folder_);
    if (folder_ == previous) return;
    // Told first, so that the file list starts reading while this list is drawn.
    emit folderChanged(folder_);
    showFolder();
}

void FolderListBox::holdFollowing(bool held) { follower_.hold(held); }

// Opening the folder already shown reads it again.
void FolderListBox::open(const QTreeWidgetItem* item) {
    const fs::path opened = folderOf(item);
    const bool again = opened == folder_;
    setFolder(opened);
    if (again) emit folderChanged(folder_);
}

// Shows the folders from the root down to the folder; its subfolders follow once read.
void FolderListBox::showFolder() {
    clear();
    subfolders_.clear();
    QTreeWidgetItem* item = invisibleRootItem();
    for (const fs::path& folderOnPath : PathDownTo(folder_)) {
        item = addFolder(item, folderOnPath, QStyle::SP_DirOpenIcon);
    }
    shown_ = item;
    expandAll();
    setCurrentItem(shown_);
    // Once the list has laid out its new items.
    QTimer::singleShot(0, this, &FolderListBox::scrollIntoView);
}

// Shows the subfolders read of folder; when it has gone, its nearest existing parent takes its
// place. Files come and go (as outputs are written) without the list being built again.
void FolderListBox::showSubfolders(const fs::path& folder, const FolderContents& contents) {
    if (folder != folder_) return;
    if (contents.error && NearestExistingFolder(folder_) != folder_) return setFolder(folder_);
    if (contents.folders != subfolders_) {
        const bool onSubfolder = currentItem() && currentItem()->parent() == shown_;
        const fs::path focused = onSubfolder ? folderOf(currentItem()) : fs::path();
        qDeleteAll(shown_->takeChildren());
        subfolders_ = contents.folders;
        QTreeWidgetItem* keptFocus = nullptr;
        for (const fs::path& name : subfolders_) {
            QTreeWidgetItem* subfolder = addFolder(shown_, folder_ / name, QStyle::SP_DirClosedIcon);
            if (folder_ / name == focused) keptFocus = subfolder;
        }
        shown_->setExpanded(true);
        if (onSubfolder) setCurrentItem(keptFocus ? keptFocus : shown_);
        QTimer::singleShot(0, this, &FolderListBox::scrollIntoView);
    }
    emit listed();
}

QTreeWidgetItem* FolderListBox::addFolder(QTreeWidgetItem* parent, const fs::path& path,
                                          QStyle::StandardPixmap icon) {
    const QString fullPath = QDir::toNativeSeparators(Shown(path));
    const QString name = Listed(path.filename());
    auto* item = new QTreeWidgetItem(parent, {name.isEmpty() ? fullPath : name});
    item->setIcon(0, style()->standardIcon(icon));
    item->setToolTip(0, FittingTip(this, fullPath));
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
