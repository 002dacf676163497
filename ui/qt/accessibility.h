// What screen readers are told of the window beyond what Qt tells by itself: the application's
// name, the window as a frame named by its title, the drive list by its name with the chosen
// drive as its text, and the folder and file lists row by row with their true states.
#pragma once

#include <QComboBox>

class QAbstractItemView;
class QItemSelection;
class QModelIndex;

namespace tarvel {

// The application's name as screen readers announce it.
inline constexpr char kAccessibleApplicationName[] = "Tarvel Converter";

// The drive list: a combo box whose name for screen readers is its own, not its current text;
// the chosen drive is its text and the one row selected in its drop-down list.
class DriveListBox : public QComboBox {
    Q_OBJECT

public:
    explicit DriveListBox(QWidget* parent = nullptr);
};

// Has Qt describe the application, the main window, drive lists and the folder and file lists
// as above; call it once, before the first window is made.
void InstallAccessibleInterfaces();

// Tells screen readers that the current row of view is focused, only when view has the keyboard
// focus: a list whose current row moves while the keys are elsewhere says nothing.
void TellFocusedRow(QAbstractItemView* view, const QModelIndex& current);

// Tells screen readers each row of view on screen whose selection changed.
void TellSelectionChanged(QAbstractItemView* view, const QItemSelection& selected,
                          const QItemSelection& deselected);

}  // namespace tarvel
