#include "accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QItemSelection>
#include <QPersistentModelIndex>
#include <QPointer>
#include <map>

namespace tarvel {
namespace {

// The application, named for people rather than by its command.
class AccessibleApplication : public QAccessibleApplication {
public:
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? QString::fromLatin1(kAccessibleApplicationName)
                                      : QAccessibleApplication::text(t);
    }
};

// A drive list named by its own name, its current drive as its value and its read-only text (the
// text is what screen readers read of a combo box), its drop-down list as its child. (Qt names a
// combo box by its current text on Linux, and gives it no text.)
class AccessibleDriveList : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit AccessibleDriveList(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? box()->currentText() : QAccessibleWidget::text(t);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction()) return box()->showPopup();
        QAccessibleWidget::doAction(action);
    }

    // The text: the chosen drive, read only, with no selection and the caret at its start.
    QString text(int startOffset, int endOffset) const override {
        return box()->currentText().mid(startOffset, endOffset < 0 ? -1 : endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(box()->currentText().size()); }
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// A row of a list as screen readers see it: named by its text, described by its description,
// selected when it is, and focused only when it is the current row of a list that has the keyboard
// focus (Qt calls the current row focused wherever the keys are).
class AccessibleRow : public QAccessibleInterface {
public:
    AccessibleRow(QAbstractItemView* view, const QModelIndex& index) : view_(view), index_(index) {}

    bool isValid() const override { return view_ && index_.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_->window()->windowHandle(); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) return index_.data(Qt::DisplayRole).toString();
        if (t == QAccessible::Description) return index_.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect shown = view_->visualRect(index_);
        return {view_->viewport()->mapToGlobal(shown.topLeft()), shown.size()};
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) return state;
        const Qt::ItemFlags flags = index_.flags();
        state.disabled = !flags.testFlag(Qt::ItemIsEnabled);
        state.selectable = flags.testFlag(Qt::ItemIsSelectable);
        state.focusable = true;
        state.selected = view_->selectionModel()->isSelected(index_);
        state.focused = view_->hasFocus() && view_->currentIndex() == index_;
        state.invisible = !view_->viewport()->rect().intersects(view_->visualRect(index_));
        state.offscreen = state.invisible;
        return state;
    }

private:
    QPointer<QAbstractItemView> view_;
    QPersistentModelIndex index_;
};

// A list of rows that says whether several can be selected, with its rows as above. The rows'
// interfaces are made as screen readers ask for them and let go when rows come or go.
class AccessibleRows : public QAccessibleWidget {
public:
    explicit AccessibleRows(QAbstractItemView* view) : QAccessibleWidget(view, QAccessible::List) {
        QAbstractItemModel* model = view->model();
        const auto forget = [this] { forgetRows(); };
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connections_.push_back(QObject::connect(model, signal, view, forget));
        connections_.push_back(QObject::connect(model, &QAbstractItemModel::modelReset, view, forget));
        connections_.push_back(QObject::connect(model, &QAbstractItemModel::layoutChanged, view, forget));
    }
    ~AccessibleRows() override {
        for (const QMetaObject::Connection& connection : connections_) QObject::disconnect(connection);
        forgetRows();
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const auto mode = view()->selectionMode();
        state.multiSelectable =
            mode == QAbstractItemView::ExtendedSelection || mode == QAbstractItemView::MultiSelection;
        state.extSelectable = mode == QAbstractItemView::ExtendedSelection;
        return state;
    }

    int childCount() const override { return view()->model()->rowCount(view()->rootIndex()); }

    QAccessibleInterface* child(int row) const override {
        if (row < 0 || row >= childCount()) return nullptr;
        auto [found, made] = rows_.try_emplace(row, 0);
        if (made) {
            found->second = QAccessible::registerAccessibleInterface(
                new AccessibleRow(view(), view()->model()->index(row, 0, view()->rootIndex())));
        }
        return QAccessible::accessibleInterface(found->second);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [row, id] : rows_) {
            if (QAccessible::accessibleInterface(id) == child) return row;
        }
        return -1;
    }

    QAccessibleInterface* focusChild() const override {
        return view()->hasFocus() && view()->currentIndex().isValid() ? child(view()->currentIndex().row())
                                                                      : nullptr;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

private:
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }

    void forgetRows() {
        for (const auto& [row, id] : rows_) QAccessible::deleteAccessibleInterface(id);
        rows_.clear();
    }

    mutable std::map<int, QAccessible::Id> rows_;
    std::vector<QMetaObject::Connection> connections_;
};

QAccessibleInterface* Describe(const QString& className, QObject* object) {
    if (className == QLatin1String("QApplication") && object == qApp) return new AccessibleApplication;
    // A top-level window, named by its title (Qt would make it an unnamed filler).
    if (className == QLatin1String("tarvel::MainWindow")) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    if (className == QLatin1String("tarvel::DriveListBox")) {
        return new AccessibleDriveList(static_cast<QComboBox*>(object));
    }
    if (className == QLatin1String("tarvel::FolderListBox") ||
        className == QLatin1String("tarvel::FileListBox")) {
        return new AccessibleRows(static_cast<QAbstractItemView*>(object));
    }
    return nullptr;
}

// Tells screen readers that the row of view is now selected or not.
void TellRowSelection(QAbstractItemView* view, int row, QAccessible::Event selection) {
    QAccessibleEvent event(view, selection);
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
}

// Tells of the rows of ranges on screen (the others are read when they come into view, and
// telling of 20,000 rows at once would hold a screen reader up).
void TellRowsOnScreen(QAbstractItemView* view, const QItemSelection& ranges, QAccessible::Event selection) {
    const QModelIndex top = view->indexAt(view->viewport()->rect().topLeft());
    const QModelIndex bottom = view->indexAt(view->viewport()->rect().bottomLeft());
    if (!top.isValid()) return;
    const int last = bottom.isValid() ? bottom.row() : view->model()->rowCount() - 1;
    for (const QItemSelectionRange& range : ranges) {
        for (int row = std::max(range.top(), top.row()); row <= std::min(range.bottom(), last); ++row)
            TellRowSelection(view, row, selection);
    }
}

}  // namespace

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, [this](int row) {
        view()->selectionModel()->select(model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    });
}

void InstallAccessibleInterfaces() { QAccessible::installFactory(Describe); }

void TellFocusedRow(QAbstractItemView* view, const QModelIndex& current) {
    if (!QAccessible::isActive() || !current.isValid() || !view->hasFocus()) return;
    QAccessibleEvent event(view, QAccessible::Focus);
    event.setChild(current.row());
    QAccessible::updateAccessibility(&event);
}

void TellSelectionChanged(QAbstractItemView* view, const QItemSelection& selected,
                          const QItemSelection& deselected) {
    if (!QAccessible::isActive()) return;
    TellRowsOnScreen(view, selected, QAccessible::SelectionAdd);
    TellRowsOnScreen(view, deselected, QAccessible::SelectionRemove);
}

}  // namespace tarvel
