#include "file_list_box.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <utility>

#include "accessibility.h"
#include "file_names.h"
#include "ui/logic/trace.h"
#include "ui/logic/window_text.h"

namespace tarvel {

// The rows of the list: the documents, or one row saying why the folder cannot be read.
class DocumentRows : public QAbstractListModel {
public:
    explicit DocumentRows(QWidget* view) : QAbstractListModel(view), view_(view) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid()) return 0;
        return notice_.isEmpty() ? static_cast<int>(shown_.size()) : 1;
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

    bool hasNotice() const { return !notice_.isEmpty(); }

    void replace(const std::vector<std::string>& names, QString notice) {
        beginResetModel();
        shown_.clear();
        shown_.reserve(names.size());
        for (const std::string& name : names) shown_.push_back(QString::fromStdString(name));
        notice_ = std::move(notice);
        endResetModel();
    }

    // Moves the rows to names by taking out and putting in runs of rows, so that the rows that
    // stay keep their selection.
    void update(const ListDifference& difference, const std::vector<std::string>& names) {
        for (const RowRun& run : difference.removed) {
            const auto first = static_cast<std::ptrdiff_t>(run.first);
            const auto end = first + static_cast<std::ptrdiff_t>(run.count);
            beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
            shown_.erase(shown_.begin() + first, shown_.begin() + end);
            endRemoveRows();
        }
        for (const RowRun& run : difference.inserted) {
            beginInsertRows({}, static_cast<int>(run.first), static_cast<int>(run.first + run.count - 1));
            std::vector<QString> inserted;
            for (std::size_t row = run.first; row < run.first + run.count; ++row)
                inserted.push_back(QString::fromStdString(names.at(row)));
            shown_.insert(shown_.begin() + static_cast<std::ptrdiff_t>(run.first),
                          std::make_move_iterator(inserted.begin()), std::make_move_iterator(inserted.end()));
            endInsertRows();
        }
    }

private:
    QWidget* view_;
    std::vector<QString> shown_;  // row for row
    QString notice_;              // why the folder cannot be read, if so
};

namespace {

// Rows are as wide as the list, so that a long name is elided in the middle to fit it; the notice
// of an unreadable folder wraps within that width, documents stay on one row.
class WrappingNotice : public QStyledItemDelegate {
public:
    explicit WrappingNotice(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem wrapped = option;
        wrapped.rect = QRect(0, 0, view_->viewport()->width(), 1);
        return {view_->viewport()->width(), QStyledItemDelegate::sizeHint(wrapped, index).height()};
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

FileListBox::FileListBox(QWidget* parent) : QListView(parent), rows_(std::make_unique<DocumentRows>(this)) {
    setModel(rows_.get());
    setItemDelegate(new WrappingNotice(this));
    // Every row is as high as the first: laying out 20,000 rows takes no measuring of each.
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideMiddle);
    // A scroll bar sideways would show a long name cut on the right instead of elided.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(NoEditTriggers);
    for (auto rowsChanged : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(rows_.get(), rowsChanged, this, &FileListBox::describeSelection);
    connect(rows_.get(), &QAbstractItemModel::modelReset, this, &FileListBox::describeSelection);
}

FileListBox::~FileListBox() = default;

void FileListBox::showDocuments(const std::vector<std::string>& names) { rows_->replace(names, {}); }

void FileListBox::showNotice(const QString& text) { rows_->replace({}, text); }

void FileListBox::updateDocuments(const ListDifference& difference, const std::vector<std::string>& names) {
    rows_->update(difference, names);
}

void FileListBox::markListed() { paintedSinceListed_ = false; }

void FileListBox::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (!std::exchange(paintedSinceListed_, true)) Trace("list shown");
}

// QListView would tell screen readers of the current row wherever the keys are, and of the first
// row of each change of selection only.
void FileListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    TellFocusedRow(this, current);
}

void FileListBox::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    TellSelectionChanged(this, selected, deselected);
    describeSelection();
}

// The list's description says how many documents Convert takes: "3 of 40 selected".
void FileListBox::describeSelection() {
    if (rows_->hasNotice()) return setAccessibleDescription({});
    std::size_t selected = 0;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        selected += static_cast<std::size_t>(range.height());
    setAccessibleDescription(QString::fromStdString(SelectedCount(selected, documentCount())));
}

// One selection of runs of rows, made at once: selecting row by row would cost time that grows
// with the square of the rows.
void FileListBox::selectRuns(const std::vector<RowRun>& runs) {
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

std::size_t FileListBox::documentCount() const {
    return rows_->hasNotice() ? 0 : static_cast<std::size_t>(rows_->rowCount());
}

std::vector<bool> FileListBox::selectedRows() const {
    std::vector<bool> selected(rows_->hasNotice() ? 0 : static_cast<std::size_t>(rows_->rowCount()));
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        selected.at(static_cast<std::size_t>(index.row())) = true;
    return selected;
}

}  // namespace tarvel
