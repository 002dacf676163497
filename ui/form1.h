// The main window: pick a drive, a folder and documents, set the wrap width, convert.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "file_list_box.h"
#include "folder_list_box.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;

namespace tarvel {

// What the notice after a run says.
struct Notice {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Shows a notice over parent and returns once the user has dismissed it.
using ShowNotice = std::function<void(QWidget* parent, const Notice& notice)>;

// Shows the notice in a modal message box with an OK button.
void ShowNoticeBox(QWidget* parent, const Notice& notice);

class Form1 : public QWidget {
    Q_OBJECT

public:
    explicit Form1(ShowNotice showNotice = ShowNoticeBox);

private:
    void createControls();
    void setKeyboardOrder();
    void connectEvents();

    void driveChosen(int index);
    void wrapWidthChanged(int width);
    void convertSelected();

    ShowNotice showNotice;

    QFrame* Shape1;
    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label4;
    QLabel* lblAuthor;
    QLabel* lblWebAddress;
    QComboBox* Drive1;
    FolderListBox* Dir1;
    FileListBox* File1;
    QGroupBox* Frame1;
    QLabel* lblwordwrap;
    QScrollBar* wordwrapat;
    QPushButton* Command1;
    QPushButton* cmdExit;
};

}  // namespace tarvel
