// The main window: pick a drive, a folder and documents, set the wrap width, convert. It shows
// what the window's logic says and forwards the user's actions to it.
#pragma once

#include <windows.h>
// These build on <windows.h>.
#include <commctrl.h>
#include <shellapi.h>

#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dialogs.h"
#include "folder_watch.h"
#include "layout.h"
#include "ui/logic/background_run.h"
#include "ui/logic/drive_folders.h"
#include "ui/logic/folder_reader.h"
#include "ui/logic/followed_changes.h"
#include "ui/logic/listing.h"

namespace tarvel {

class Form1 {
public:
    // Makes the window, hidden, on the current folder.
    explicit Form1(HINSTANCE instance);
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;
    ~Form1();

    HWND window() const;
    // Opens the folder of the documents (of the first, when they lie in several) with those
    // of them that it lists selected. A folder given first is opened with nothing selected.
    void openDocuments(const std::vector<std::filesystem::path>& paths);
    // Gives a message to the window's or the progress dialog's keyboard handling; returns
    // whether it was taken.
    bool takeDialogMessage(MSG& message);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK tipFollowsRow(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR form);
    static LRESULT CALLBACK enterOpens(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR form);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    void layOut();
    void makeFonts();
    void paintBand();
    LRESULT colourStatic(HDC dc, HWND control);
    LRESULT command(WORD id, WORD code, HWND control);
    LRESULT notify(NMHDR& header);

    void fillDrives();
    void drivesChanged();
    void driveChosen();
    void selectDriveOf(const std::filesystem::path& folder);
    void setFolder(const std::filesystem::path& folder);
    void showFolder();
    HTREEITEM addFolderItem(HTREEITEM parent, const std::filesystem::path& path, int icon);
    void showSubfolders(std::vector<std::filesystem::path> subfolders);
    void scrollIntoView();
    void openFolderItem();
    std::optional<std::filesystem::path> chosenFolder() const;
    void folderChanged();
    void readAgain();
    void folderRead();
    void listDocuments(DocumentListing listing, std::vector<std::wstring> shown);
    void updateDocuments(DocumentListing listing, std::vector<std::wstring> shown);
    void select(const std::vector<std::filesystem::path>& names);
    void selectNow(const std::vector<std::filesystem::path>& names);
    ListedDocuments documents() const;
    void drawDocument(const DRAWITEMSTRUCT& item) const;
    void setDocumentTip(NMTTDISPINFOW& tip);
    void wrapWidthScrolled(WORD code, WORD thumb);
    void convertSelected();
    void showProgress();
    void runFinished();
    void filesDropped(HDROP drop);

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
    Font dialogFont_, titleFont_, authorFont_, webFont_, versionFont_, wrapFont_;

    std::vector<std::filesystem::path> driveRoots_;  // row for row of Drive1
    DWORD driveMask_ = 0;                            // the drives Drive1 lists, a bit each
    DriveFolders driveFolders_;
    std::filesystem::path folder_;                                // the folder Dir1 and File1 show
    std::vector<std::filesystem::path> subfolders_;               // its subfolders' names, as shown
    std::vector<std::filesystem::path> dirItems_;                 // the folder each item of Dir1 stands for
    HTREEITEM shownItem_ = nullptr;                               // the item of folder_
    DocumentListing listing_;                                     // what File1 lists, row for row
    bool listed_ = false;                                         // File1 shows what was read of folder_
    std::optional<std::vector<std::filesystem::path>> toSelect_;  // once folder_ is listed
    std::wstring tip_;                                            // the tooltip shown over File1
    LRESULT tipRow_ = -1;                                         // the row it names
    std::unique_ptr<FolderWatch> watch_;
    FollowedChanges changes_;
    // A reading of a folder made on the reader's thread, waiting to be shown.
    struct Reading {
        std::filesystem::path folder;
        FolderListing listing;
        std::vector<std::wstring> shown;  // the documents' names as File1 shows them
    };
    std::mutex readingMutex_;
    std::unique_ptr<Reading> reading_;  // guarded by readingMutex_

    ConvertFiles convert_ = ConvertSelectedFiles;
    std::unique_ptr<BackgroundRun> run_;
    ListedDocuments runDocuments_;
    std::vector<std::string> runNames_;  // the shown names of the run's selected documents
    std::size_t latestDone_ = 0;
    std::unique_ptr<ProgressDialog> progress_;
    std::unique_ptr<FolderReader> reader_;  // last: its thread ends before the rest goes
};

}  // namespace tarvel
