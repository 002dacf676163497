// The main window on Linux (Qt): pick a drive, a folder and documents, set the wrap width,
// convert. It shows what the window's controller tells it and reports the user's actions to it.
#pragma once

#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "accessibility.h"
#include "file_list_box.h"
#include "folder_list_box.h"
#include "run_progress.h"
#include "ui/logic/layout.h"
#include "ui/logic/listing.h"
#include "ui/logic/window_controller.h"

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

// The window; its object name is the form's, "Form1".
class MainWindow : public QWidget, private WindowView {
    Q_OBJECT

public:
    // The drive list asks listDrives at start and every moment after, so volumes mounted and
    // unmounted while the window is open come and go. listFolder reads a folder for the lists.
    explicit MainWindow(ShowNotice showNotice = ShowNoticeBox, ConvertFiles convert = ConvertSelectedFiles,
                        ListDrives listDrives = MountedDrives,
                        WindowController::FolderLister listFolder = ListFolder);
    ~MainWindow() override;

    // Opens the folder of the documents (of the first, when they lie in several) with those
    // of them that it lists selected. A folder given first is opened with nothing selected.
    void openDocuments(const std::vector<std::filesystem::path>& paths);
    // Whether the lists show what was read of the folder shown, since it was set.
    bool isListed() const;
    // Returns the documents listed with their selection, as a run takes them.
    SelectedDocuments documents() const;

signals:
    // The lists show a reading of their folder, changed or not.
    void listed();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void createControls();
    QWidget* makeControl(Control name, QWidget* parent);
    void setKeyboardOrder();
    void connectEvents();
    void nameForScreenReaders();

    void pollDrives();
    void wrapWidthChanged(int width);
    void convertSelected();

    // WindowView
    void showDrives(const std::vector<std::filesystem::path>& roots) override;
    void showDriveRow(std::optional<std::size_t> row) override;
    void showFolderPath(const std::vector<std::filesystem::path>& folders) override;
    void showSubfolders(const std::vector<std::filesystem::path>& names) override;
    void showDocuments(const std::vector<std::string>& names) override;
    void showReading() override;
    void showUnreadable(const std::string& text) override;
    void updateDocuments(const ListDifference& difference, const std::vector<std::string>& names) override;
    void selectDocuments(const std::vector<RowRun>& runs) override;
    void listsShown() override;
    void showNotice(const NoticeText& notice) override;
    void runStarted() override;
    void showProgress(const ProgressShown& progress) override;
    void showStopping() override;
    void runEnded() override;
    void startProgressWait(std::chrono::milliseconds wait) override;
    void stopProgressWait() override;
    void watch(const std::filesystem::path& folder) override;
    void startSettling() override;
    void stopSettling() override;
    void post(std::function<void()> task) override;

    ShowNotice showNotice_;
    ListDrives listDrives_;

    std::array<QWidget*, kControlCount> controls_{};  // in the order of Control
    QLabel* logo_;
    QLabel* version_;
    QLabel* author_;
    QLabel* webAddress_;
    DriveListBox* driveList_;
    FolderListBox* folderList_;
    FileListBox* fileList_;
    QGroupBox* widthFrame_;
    QLabel* widthLabel_;
    QScrollBar* widthBar_;
    QPushButton* convertButton_;
    QPushButton* exitButton_;

    QFileSystemWatcher watcher_;
    QTimer settle_;
    QTimer progressWait_;
    QEventLoop runLoop_;  // runs while a run goes on
    bool running_ = false;
    std::unique_ptr<ProgressDialog> progress_;
    std::unique_ptr<WindowController> controller_;  // last: its reader ends before the rest goes
};

}  // namespace tarvel
