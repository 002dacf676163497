// The main window on Windows: pick a drive, a folder and documents, set the wrap width, convert.
// It shows what the window's controller tells it and reports the user's actions to it.
#pragma once

#include <windows.h>
// These build on <windows.h>.
#include <commctrl.h>
#include <shellapi.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs.h"
#include "ui/logic/folder_watch.h"
#include "ui/logic/layout.h"
#include "ui/logic/posted_tasks.h"
#include "ui/logic/window_controller.h"

namespace tarvel {

// The window; its window class is TarvelConverterForm1, the form's name.
class MainWindow : private WindowView {
public:
    // Makes the window, hidden, on the current folder.
    explicit MainWindow(HINSTANCE instance);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow() override;

    HWND window() const;
    // Opens the folder of the documents (of the first, when they lie in several) with those
    // of them that it lists selected. A folder given first is opened with nothing selected.
    void openDocuments(const std::vector<std::filesystem::path>& paths);
    // Gives a message to the window's or the progress dialog's keyboard handling; returns
    // whether it was taken.
    bool takeDialogMessage(MSG& message);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK fileListInput(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR form);
    static LRESULT CALLBACK enterOpens(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR form);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void created();
    void dpiChanged(int dpi, const RECT& suggested);
    void activated(bool active);
    bool setCursor(HWND under);
    void createControls();
    void addTips();
    void addFolderIcons();
    void layOut();
    void makeFonts();
    void paintBand();
    LRESULT colourStatic(HDC dc, HWND control);
    LRESULT command(WORD id, WORD code, HWND control);
    LRESULT notify(NMHDR& header);

    void pollDrives(bool evenIfUnchanged);
    void relabelDrives();
    void driveChosen();
    HTREEITEM addFolderItem(HTREEITEM parent, const std::filesystem::path& path, int icon);
    void scrollIntoView();
    void openFolderItem();
    std::optional<std::filesystem::path> chosenFolder() const;
    void fillFileList(const std::vector<std::wstring>& rows);
    std::vector<bool> selectedRows() const;
    void drawDocument(const DRAWITEMSTRUCT& item) const;
    void setDocumentTip(NMTTDISPINFOW& tip);
    void wrapWidthScrolled(WORD code, WORD thumb);
    void convertSelected();
    void filesDropped(HDROP drop);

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

    HWND control(Control name) const;

    HINSTANCE instance_;
    HWND window_ = nullptr;
    std::array<HWND, kControlCount> controls_{};
    HWND tooltip_ = nullptr;
    HWND focus_ = nullptr;  // the control that gets the focus back when the window is activated
    int dpi_ = 96;
    HICON logo_ = nullptr;
    HCURSOR pointingHand_ = nullptr;
    HIMAGELIST folderIcons_ = nullptr;
    struct FontDeleter {
        void operator()(HFONT font) const { DeleteObject(font); }
    };
    using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;
    Font dialogFont_, versionFont_, wrapFont_;
    std::array<Font, kControlCount> namedFonts_;  // the table's, for the controls that name one

    DWORD driveMask_ = 0;                             // the drives the drive list shows, a bit each
    std::vector<std::filesystem::path> driveRoots_;   // row for row of the drive list
    std::vector<std::filesystem::path> folderItems_;  // the folder each item of the folder list stands for
    HTREEITEM shownItem_ = nullptr;                   // the item of the folder shown
    std::wstring tip_;                                // the tooltip shown over the file list
    LRESULT tipRow_ = -1;                             // the row it names
    bool paintedSinceListed_ = true;  // the file list, since it was last given a reading of the folder
    std::unique_ptr<FolderWatch> watch_;
    PostedTasks posted_;

    bool running_ = false;
    std::unique_ptr<ProgressDialog> progress_;
    std::unique_ptr<WindowController> controller_;  // last: its reader ends before the rest goes
};

}  // namespace tarvel
