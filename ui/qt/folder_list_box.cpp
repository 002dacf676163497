#include "folder_list_box.h"

#include <QAccessible>
#include <QDir>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

#include "accessibility.h"
#include "file_names.h"
#include "ui/logic/window_text.h"

namespace tarvel {
namespace fs = std::filesystem;
namespace {

// How far each level of folders is indented, in pixels.
constexpr int kIndent = 12;
constexpr int kDepthRole = Qt::UserRole + 1;

int DepthOf(const QModelIndex& index) { return index.data(kDepthRole).toInt(); }

// Draws each folder indented by its depth, and makes its row as wide as that takes, so that long
// and deep names scroll sideways instead of being cut.
class IndentedFolders : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented = option;
        indented.rect.adjust(DepthOf(index) * kIndent, 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(DepthOf(index) * kIndent, 0);
    }
};

}  // namespace

FolderListBox::FolderListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new IndentedFolders(this));
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(this, &QListWidget::itemActivated, this,
            [this](const QListWidgetItem* item) { emit opened(folderOf(item)); });
}

const fs::path& FolderListBox::folder() const { return folder_; }

int FolderListBox::folderRow() const {
    for (int row = 0; row < count(); ++row) {
        if (folderOf(item(row)) == folder_) return row;
    }
    return -1;
}

fs::path FolderListBox::folderOf(const QListWidgetItem* item) {
    return item->data(Qt::UserRole).value<fs::path>();
}

void FolderListBox::showPath(const std::vector<fs::path>& folders) {
    clear();
    int depth = 0;
    for (const fs::path& folderOnPath : folders) addFolder(folderOnPath, depth++, QStyle::SP_DirOpenIcon);
    folder_ = folders.empty() ? fs::path() : folders.back();
    setCurrentRow(count() - 1);
    // Once the list has laid out its new items.
    QTimer::singleShot(0, this, &FolderListBox::scrollIntoView);
}

// Files come and go (as outputs are written) without the list being built again.
void FolderListBox::showSubfolders(const std::vector<fs::path>& names) {
    const int shownRow = folderRow();
    const int depth = shownRow + 1;
    const bool onSubfolder = currentRow() > shownRow;
    const fs::path focused = onSubfolder ? folderOf(currentItem()) : fs::path();
    while (count() > depth) delete takeItem(count() - 1);
    int keptFocus = shownRow;
    for (const fs::path& name : names) {
        addFolder(folder_ / name, depth, QStyle::SP_DirClosedIcon);
        if (folder_ / name == focused) keptFocus = count() - 1;
    }
    if (onSubfolder) setCurrentRow(keptFocus);
    QTimer::singleShot(0, this, &FolderListBox::scrollIntoView);
}

QListWidgetItem* FolderListBox::addFolder(const fs::path& path, int depth, QStyle::StandardPixmap icon) {
    const QString fullPath = QDir::toNativeSeparators(Shown(path));
    const QString name = Listed(path.filename());
    auto* item = new QListWidgetItem(style()->standardIcon(icon), name.isEmpty() ? fullPath : name, this);
    item->setToolTip(FittingTip(this, fullPath));
    item->setData(Qt::UserRole, QVariant::fromValue(path));
    item->setData(kDepthRole, depth);
    item->setData(Qt::AccessibleDescriptionRole,
                  QString::fromStdString(FolderRowDescription(static_cast<std::size_t>(depth) + 1)));
    return item;
}

// The row of the folder opened says so, with its documents: read when the row is focused, and
// told as a change when they are counted after.
void FolderListBox::tellDocuments(std::size_t count) {
    const int row = folderRow();
    if (row < 0) return;
    const QString description =
        QString::fromStdString(FolderRowDescription(static_cast<std::size_t>(row) + 1, count));
    QListWidgetItem* folderItem = item(row);
    if (folderItem->data(Qt::AccessibleDescriptionRole).toString() == description) return;
    folderItem->setData(Qt::AccessibleDescriptionRole, description);
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    changed.setChild(row);
    QAccessible::updateAccessibility(&changed);
}

// QListView would tell screen readers of the current row wherever the keys are.
void FolderListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    TellFocusedRow(this, current);
}

// Puts the folder at the top, its subfolders below it, and its name in sight however deep.
void FolderListBox::scrollIntoView() {
    const int row = folderRow();
    if (row < 0) return;
    scrollToItem(item(row), QAbstractItemView::PositionAtTop);
    horizontalScrollBar()->setValue(std::max(0, (row - 2) * kIndent));
}

}  // namespace tarvel
