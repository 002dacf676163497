// What screen readers are told of the window beyond what Qt tells by itself: the application's
// name, the window as a frame named by its title, the drive list by its name.
#pragma once

#include <QComboBox>

namespace tarvel {

// The application's name as screen readers announce it.
inline constexpr char kAccessibleApplicationName[] = "Tarvel Converter";

// The drive list: a combo box whose name for screen readers is its own, not its current text.
class DriveListBox : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;
};

// Has Qt describe the application, the main window and drive lists as above; call it once, before the
// first window is made.
void InstallAccessibleInterfaces();

}  // namespace tarvel
