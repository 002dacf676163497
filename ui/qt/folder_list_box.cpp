#include "folder_list_box.h"

#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include "file_names.h"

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
    connect(this, &QTreeWidget::itemActivated, this,
            [this](const QTreeWidgetItem* item) { emit opened(folderOf(item)); });
}

const fs::path& FolderListBox::folder() const { return folder_; }

fs::path FolderListBox::folderOf(const QTreeWidgetItem* item) {
    return item->data(0, Qt::UserRole).value<fs::path>();
}

void FolderListBox::showPath(const std::vector<fs::path>& folders) {
    clear();
    QTreeWidgetItem* item = invisibleRootItem();
    for (const fs::path& folderOnPath : folders) item = addFolder(item, folderOnPath, QStyle::SP_DirOpenIcon);
    folder_ = folders.empty() ? fs::path() : folders.back();
    shown_ = item;
    expandAll();
    setCurrentItem(shown_);
    // Once the list has laid out its new items.
    QTimer::singleShot(0, this, &FolderListBox::scrollIntoView);
}

// Files come and go (as outputs are written) without the list being built again.
void FolderListBox::showSubfolders(const std::vector<fs::path>& names) {
    const bool onSubfolder = currentItem() && currentItem()->parent() == shown_;
    const fs::path focused = onSubfolder ? folderOf(currentItem()) : fs::path();
    qDeleteAll(shown_->takeChildren());
    QTreeWidgetItem* keptFocus = nullptr;
    for (const fs::path& name : names) {
        QTreeWidgetItem* subfolder = addFolder(shown_, folder_ / name, QStyle::SP_DirClosedIcon);
        if (folder_ / name == focused) keptFocus = subfolder;
    }
    shown_->setExpanded(true);
    if (onSubfolder) setCurrentItem(keptFocus ? keptFocus : shown_);
    QTimer::singleShot(0, this, &FolderListBox::scrollIntoView);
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
