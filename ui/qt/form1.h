// The main window: pick a drive, a folder and documents, set the wrap width, convert.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "accessibility.h"
#include "file_list_box.h"
#include "folder_list_box.h"
#include "run_progress.h"
#include "ui/logic/drive_folders.h"
#include "ui/logic/listing.h"

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;

namespace tarvel {

// What the notice after a run says: a summary, and the failed documents one to a line.
struct Notice {
    QString title;
    QString text;
    QString details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Shows a notice over parent and returns once the user has dismissed it.
using ShowNotice = std::function<void(QWidget* parent, const Notice& notice)>;

// Returns the message box of a notice: wide enough for its title; the details scroll in a box
// of their own, at least ten failures high and one to a line, so OK stays on the screen however
// many documents failed.
std::unique_ptr<QMessageBox> NoticeBox(QWidget* parent, const Notice& notice);

// Shows the notice in a modal message box with an OK button.
void ShowNoticeBox(QWidget* parent, const Notice& notice);

// Returns the drives there are now, in no particular order.
using ListDrives = std::function<std::vector<Drive>()>;

// Returns the mounted volumes.
std::vector<Drive> MountedDrives();

class Form1 : public QWidget {
    Q_OBJECT

public:
    // The drive list asks listDrives at start and every moment after, so volumes mounted and
    // unmounted while the window is open come and go.
    explicit Form1(ShowNotice showNotice = ShowNoticeBox, ConvertFiles convert = ConvertSelectedFiles,
                   ListDrives listDrives = MountedDrives);

    // Opens the folder of the documents (of the first, when they lie in several) with those
    // of them that it lists selected. A folder given first is opened with nothing selected.
    void openDocuments(const std::vector<std::filesystem::path>& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createControls();
    void setKeyboardOrder();
    void connectEvents();
    void nameForScreenReaders();

    void showDrives();
    void driveChosen(int index);
    void folderChanged(const std::filesystem::path& folder);
    void wrapWidthChanged(int width);
    void convertSelected();

    int driveRowOf(const std::filesystem::path& folder) const;

    ShowNotice showNotice;
    ConvertFiles convert;
    ListDrives listDrives;
    std::vector<std::filesystem::path> driveRoots;  // as the drive list shows them
    DriveFolders driveFolders;

    QFrame* Shape1;
    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label4;
    QLabel* lblAuthor;
    QLabel* lblWebAddress;
    DriveListBox* Drive1;
    FolderListBox* Dir1;
    FileListBox* File1;
    QGroupBox* Frame1;
    QLabel* lblwordwrap;
    QScrollBar* wordwrapat;
    QPushButton* Command1;
    QPushButton* cmdExit;
};

}  // namespace tarvel
