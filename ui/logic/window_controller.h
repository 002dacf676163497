// The window's behaviour, once for both windows: the drive, folder and file lists and how they
// follow each other and the disk, the documents to select once their folder is listed, and the
// run: its progress, its stop and its notice. A view shows what the controller tells it and
// reports the user's actions to it; both are used on the window's thread only, but for
// WindowView::post.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "background_run.h"
#include "drive_folders.h"
#include "folder_reader.h"
#include "followed_changes.h"
#include "list_difference.h"
#include "listing.h"
#include "window_text.h"

namespace tarvel {

// What a window must show, and the few things it does for the controller with its toolkit.
class WindowView {
public:
    virtual ~WindowView() = default;

    // The drive list: the drives' roots, row for row, and the row of the folder's drive (none
    // when no drive listed holds it).
    virtual void showDrives(const std::vector<std::filesystem::path>& roots) = 0;
    virtual void showDriveRow(std::optional<std::size_t> row) = 0;

    // The folder list: the folders from the root down to the folder shown, which is current;
    // its subfolders follow once read.
    virtual void showFolderPath(const std::vector<std::filesystem::path>& folders) = 0;
    // The subfolders of the folder shown, names in list order, in place of those shown before;
    // the current row stays on the subfolder it was on.
    virtual void showSubfolders(const std::vector<std::filesystem::path>& names) = 0;

    // The file list: rows in place of those shown, nothing selected. names are the documents'
    // names as the list shows them (UTF-8, one line each), row for row; none while the folder
    // is being read.
    virtual void showDocuments(const std::vector<std::string>& names) = 0;
    // The file list: one line, kReadingText, while the folder is read for the first time.
    virtual void showReading() = 0;
    // The file list: one line saying why the folder cannot be read, in the system's encoding,
    // wrapped within the list; it cannot be selected.
    virtual void showUnreadable(const std::string& text) = 0;
    // The file list: rows taken out and put in as difference says, so that the rows that stay
    // keep their selection, and the current row, the anchor of Shift and the top row stay on
    // their names. names are the list's rows after it, as for showDocuments.
    virtual void updateDocuments(const ListDifference& difference, const std::vector<std::string>& names) = 0;
    // The file list: exactly the runs of rows selected, the first of them current and in view.
    virtual void selectDocuments(const std::vector<RowRun>& runs) = 0;
    // Both lists show a reading of the folder, changed or not.
    virtual void listsShown() = 0;
    // Shows a notice over the window and returns once the user has dismissed it.
    virtual void showNotice(const NoticeText& notice) = 0;

    // A run has begun: until runEnded the window takes no input and shows that it is busy.
    virtual void runStarted() = 0;
    // The run's progress, shown first after kProgressDelay and then at most every
    // kProgressRefresh: a dialog over the window with the words and the bar of progress and a
    // Cancel that tells WindowController::stopRun.
    virtual void showProgress(const ProgressShown& progress) = 0;
    // The progress says kStoppingText, its Cancel unavailable, until the run ends.
    virtual void showStopping() = 0;
    // The run has ended: its progress goes and the window takes input again.
    virtual void runEnded() = 0;
    // Starts (or starts again) a wait of wait, after which WindowController::progressDue is told;
    // stopProgressWait ends it untold.
    virtual void startProgressWait(std::chrono::milliseconds wait) = 0;
    virtual void stopProgressWait() = 0;

    // Follows folder on disk, and only it: each change is told to WindowController::changedOnDisk.
    virtual void watch(const std::filesystem::path& folder) = 0;
    // Starts (or starts again) a wait of kSettle, after which WindowController::settled is told;
    // stopSettling ends it untold.
    virtual void startSettling() = 0;
    virtual void stopSettling() = 0;
    // Runs task on the window's thread, later; any thread may ask. Tasks still waiting when the
    // view goes are dropped.
    virtual void post(std::function<void()> task) = 0;
};

class WindowController {
public:
    // Reads a folder for the lists (on the reader's thread); a test may give its own.
    using FolderLister = std::function<FolderListing(const std::filesystem::path& folder)>;

    explicit WindowController(WindowView& view, FolderLister read = ListFolder,
                              ConvertFiles convert = ConvertSelectedFiles);
    ~WindowController();
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

    // The drives there are now, in list order, and the system's (which takes the place of a
    // drive gone with the folder shown). Roots as before change nothing.
    void drivesAre(std::vector<std::filesystem::path> roots, const std::filesystem::path& systemRoot);
    // The user chose the drive of row: the folder it was left in, or its root, is shown. The
    // drive already shown keeps its folder; a drive that cannot be read is told in a notice and
    // the drive shown stays chosen.
    void driveChosen(std::size_t row);
    // Shows folder (or its nearest existing parent) and reads it; the folder shown is read again.
    void openFolder(const std::filesystem::path& folder);
    // Opens the folder of the first path (or the first itself, when a folder) with those of the
    // paths that it lists selected, at once or as soon as the folder is listed; a notice tells
    // which paths were not opened, and why, once the window shows.
    void openDocuments(const std::vector<std::filesystem::path>& paths);

    // The folder shown changed on disk; told by the view's watch.
    void changedOnDisk();
    // The wait after a change is over; told by the view.
    void settled();
    // Returns the documents listed, with the rows selected (row for row of the file list), as a
    // run takes them.
    SelectedDocuments documentsAt(const std::vector<bool>& selectedRows) const;

    // Converts the documents of the selected rows at width, on a thread of its own: the view
    // shows its progress once it lasts, and its notice at its end. Nothing while a run goes on.
    void convert(const std::vector<bool>& selectedRows, int width);
    // The wait for the run's progress is over; told by the view.
    void progressDue();
    // The user asked the run to stop: it stops after the document being converted.
    void stopRun();

    const std::filesystem::path& folder() const;
    // Whether the file list shows what was read of folder(), since it was set.
    bool isListed() const;

private:
    struct Reading;
    void setFolder(const std::filesystem::path& folder);
    void read();
    void show(const Reading& reading);
    void select(const std::vector<std::filesystem::path>& names);
    // While held (a run writing its outputs), changes wait; once released, one read follows
    // if the folder changed meanwhile.
    void holdFollowing(bool held);
    void runFinished();
    void endRun();

    WindowView& view_;
    FolderLister listFolder_;  // also on the window's thread, for a drive's root as it is chosen
    std::vector<std::filesystem::path> roots_;  // row for row of the drive list
    DriveFolders driveFolders_;
    std::filesystem::path folder_;
    std::vector<std::filesystem::path> subfolders_;  // names, as shown
    FolderDocuments documents_;                      // as the file list shows them, row for row
    bool listed_ = false;                            // the file list shows what was read of folder_
    std::optional<std::vector<std::filesystem::path>> toSelect_;  // once folder_ is listed
    FollowedChanges changes_;
    ConvertFiles convert_;
    SelectedDocuments runDocuments_;           // the documents of the run going on
    std::vector<std::string> runNames_;        // the shown names of its selected documents
    std::atomic<std::size_t> latestDone_ = 0;  // told by the run's thread
    std::optional<std::size_t> shownDone_;     // what its progress shows, once shown
    std::unique_ptr<BackgroundRun> run_;       // after what its thread tells
    // Whether the controller still stands, for readings posted to the view: they are dropped
    // once it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<FolderReader> reader_;  // last: its thread ends before the rest goes
};

}  // namespace tarvel
