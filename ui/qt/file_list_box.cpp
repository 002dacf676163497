#include "file_list_box.h"

#include <QAbstractListModel>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <utility>

#include "file_names.h"
#include "trace.h"
#include "ui/logic/list_difference.h"

namespace tarvel {
namespace fs = std::filesystem;

// A folder's documents as read on the reader's thread, with the names the rows show.
struct FileListBox::Reading {
    DocumentListing listing;
    std::vector<QString> shown;
};

// The rows of the list: the documents, or one row saying why the folder cannot be read.
class DocumentRows : public QAbstractListModel {
public:
    explicit DocumentRows(QWidget* view) : QAbstractListModel(view), view_(view) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid()) return 0;
        return notice_.isEmpty() ? static_cast<int>(names_.size()) : 1;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const QString& text = notice_.isEmpty() ? shown_.at(static_cast<std::size_t>(index.row())) : notice_;
        if (role == Qt::DisplayRole) return text;
        if (role == Qt::ToolTipRole) return FittingTip(view_, text);
        return {};
    }

    // The notice is drawn as text is, readable, but cannot be selected.
    Qt::ItemFlags flags(const QModelIndex&) const override {
        return notice_.isEmpty() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                                 : Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    }

    const std::vector<fs::path>& names() const { return names_; }
    bool hasNotice() const { return !notice_.isEmpty(); }

    // Shows the reading in place of the rows.
    void replace(DocumentListing listing, std::vector<QString> shown) {
        beginResetModel();
        names_ = std::move(listing.names);
        shown_ = std::move(shown);
        notice_ = listing.error ? QString::fromLocal8Bit(UnreadableFolderText(listing.error)) : QString();
        endResetModel();
    }

    // Moves the rows to the reading by taking out and putting in runs of rows, so that the rows
    // that stay keep their selection.
    void update(DocumentListing listing, std::vector<QString> shown) {
        const ListDifference difference = DifferenceBetween(names_, listing.names);
        for (const RowRun& run : difference.removed) {
            const auto first = static_cast<std::ptrdiff_t>(run.first);
            const auto end = first + static_cast<std::ptrdiff_t>(run.count);
            beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
            names_.erase(names_.begin() + first, names_.begin() + end);
            shown_.erase(shown_.begin() + first, shown_.begin() + end);
            endRemoveRows();
        }
        for (const RowRun& run : difference.inserted) {
            const auto first = static_cast<std::ptrdiff_t>(run.first);
            const auto end = first + static_cast<std::ptrdiff_t>(run.count);
            beginInsertRows({}, static_cast<int>(first), static_cast<int>(end - 1));
            names_.insert(names_.begin() + first, std::make_move_iterator(listing.names.begin() + first),
                          std::make_move_iterator(listing.names.begin() + end));
            shown_.insert(shown_.begin() + first, std::make_move_iterator(shown.begin() + first),
                          std::make_move_iterator(shown.begin() + end));
            endInsertRows();
        }
    }

private:
    QWidget* view_;
    std::vector<fs::path> names_;
    std::vector<QString> shown_;  // row for row
    QString notice_;              // why the folder cannot be read, if so
};

namespace {

// Wraps the notice of an unreadable folder within the list's width; documents stay on one row.
class WrappingNotice : public QStyledItemDelegate {
public:
    explicit WrappingNotice(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem wrapped = option;
        wrapped.rect = QRect(0, 0, view_->viewport()->width(), 1);
        return QStyledItemDelegate::sizeHint(wrapped, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.flags().testFlag(Qt::ItemIsSelectable)) option->features |= QStyleOptionViewItem::WrapText;
    }

private:
    QAbstractItemView* view_;
};

}  // namespace

FileListBox::FileListBox(QWidget* parent)
    : QListView(parent),
      rows_(std::make_unique<DocumentRows>(this)),
      follower_(this, [this](const fs::path& folder) -> std::function<void()> {
          auto reading = std::make_shared<Reading>();
          reading->listing = ListDocuments(folder);
          reading->shown.reserve(reading->listing.names.size());
          for (const fs::path& name : reading->listing.names) reading->shown.push_back(Listed(name));
          return [this, folder, reading] { show(folder, reading); };
      }) {
    setModel(rows_.get());
    setItemDelegate(new WrappingNotice(this));
    // Every row is as high as the first: laying out 20,000 rows takes no measuring of each.
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideMiddle);
    setEditTriggers(NoEditTriggers);
}

FileListBox::~FileListBox() = default;

const fs::path& FileListBox::folder() const { return folder_; }

bool FileListBox::isListed() const { return listed_; }

void FileListBox::setFolder(const fs::path& folder) {
    if (folder != folder_) {
        folder_ = folder;
        listed_ = false;
        toSelect_.reset();
        rows_->replace({}, {});
    }
    follower_.follow(folder_);
}

void FileListBox::holdFollowing(bool held) { follower_.hold(held); }

// A reading of another folder than the one now listed is of no use.
void FileListBox::show(const fs::path& folder, const std::shared_ptr<Reading>& reading) {
    if (folder != folder_) return;
    const bool mended = rows_->hasNotice() != static_cast<bool>(reading->listing.error);
    if (listed_ && !mended) {
        rows_->update(std::move(reading->listing), std::move(reading->shown));
    } else {
        rows_->replace(std::move(reading->listing), std::move(reading->shown));
    }
    listed_ = true;
    paintedSinceListed_ = false;
    if (toSelect_) selectNow(*std::exchange(toSelect_, std::nullopt));
    emit listed();
}

void FileListBox::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (!std::exchange(paintedSinceListed_, true)) Trace("list shown");
}

void FileListBox::select(const std::vector<fs::path>& names) {
    if (listed_) {
        selectNow(names);
    } else {
        toSelect_ = names;
    }
}

// One selection of runs of rows, made at once: selecting row by row would cost time that grows
// with the square of the rows.
void FileListBox::selectNow(const std::vector<fs::path>& names) {
    if (rows_->hasNotice()) return;
    const std::vector<RowRun> runs = RowsNamed(rows_->names(), names);
    QItemSelection selection;
    for (const RowRun& run : runs) {
        selection.append(QItemSelectionRange(rows_->index(static_cast<int>(run.first)),
                                             rows_->index(static_cast<int>(run.first + run.count - 1))));
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (runs.empty()) return;
    const QModelIndex first = rows_->index(static_cast<int>(runs.front().first));
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    scrollTo(first);
}

ListedDocuments FileListBox::documents() const {
    std::vector<int> selected;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) selected.push_back(index.row());
    std::ranges::sort(selected);
    std::vector<fs::path> names;
    for (const int row : selected) names.push_back(rows_->names().at(static_cast<std::size_t>(row)));
    return DocumentsOf(names, std::vector<bool>(names.size(), true));
}

}  // namespace tarvel
