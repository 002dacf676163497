#include "window_controller.h"

#include <utility>

#include "shown_names.h"

namespace tarvel {
namespace fs = std::filesystem;

// What the reader read of a folder, with the documents' names as the file list shows them
// (made on the reader's thread: 20,000 of them take a while).
struct WindowController::Reading {
    fs::path folder;
    FolderListing listing;
    std::vector<std::string> shownNames;
};

WindowController::WindowController(WindowView& view, FolderLister listFolder, ConvertFiles convert)
    : view_(view), listFolder_(listFolder), convert_(std::move(convert)) {
    reader_ = std::make_unique<FolderReader>(
        [&view, listFolder = std::move(listFolder), alive = alive_, this](const fs::path& folder) {
            auto reading = std::make_shared<Reading>(Reading{folder, listFolder(folder), {}});
            reading->shownNames.reserve(reading->listing.documents.names.size());
            for (const fs::path& name : reading->listing.documents.names)
                reading->shownNames.push_back(ListedName(name));
            view.post([this, alive, reading] {
                if (*alive) show(*reading);
            });
        });
}

// A run going on stops after the document being converted; its end is not shown.
WindowController::~WindowController() {
    *alive_ = false;
    if (run_) run_->requestStop();
    run_.reset();
    reader_.reset();
}

const fs::path& WindowController::folder() const { return folder_; }

bool WindowController::isListed() const { return listed_; }

void WindowController::drivesAre(std::vector<fs::path> roots, const fs::path& systemRoot) {
    if (roots == roots_) return;
    const std::optional<std::size_t> drive = DriveOf(folder_, roots_);
    const std::vector<fs::path> driveRoot = drive ? std::vector{roots_[*drive]} : roots_;
    roots_ = std::move(roots);
    view_.showDrives(roots_);
    if (folder_.empty()) return;
    view_.showDriveRow(DriveOf(folder_, roots_));
    // The folder shown may have gone with its drive: the nearest existing folder on that drive
    // takes its place, or, when none is left there (its root went too), the system drive's.
    const fs::path nearest = NearestExistingFolder(folder_);
    if (nearest == folder_) return;
    std::error_code unreadable;
    const bool leftOnDrive = fs::is_directory(nearest, unreadable) && (!drive || DriveOf(nearest, driveRoot));
    setFolder(leftOnDrive ? nearest : driveFolders_.folderOf(systemRoot));
}

// A drive that cannot be read (a card reader with no card) is told, and the drive shown stays
// chosen.
void WindowController::driveChosen(std::size_t row) {
    const std::optional<std::size_t> shown = DriveOf(folder_, roots_);
    if (row >= roots_.size() || shown == row) return;
    if (const std::error_code error = listFolder_(roots_[row]).documents.error) {
        view_.showDriveRow(shown);
        return view_.showNotice(UnreadableDriveNotice(roots_[row], error));
    }
    setFolder(driveFolders_.folderOf(roots_[row]));
}

void WindowController::openFolder(const fs::path& folder) { setFolder(folder); }

void WindowController::openDocuments(const std::vector<fs::path>& paths) {
    const std::optional<OpenWith> opened = OpenWithChoice(paths);
    if (!opened) return;
    setFolder(opened->folder);
    select(opened->names);
    if (opened->notOpened.empty()) return;
    // Posted: shown once the window shows, and not inside the drop that gave the paths.
    view_.post([this, alive = alive_, notice = NotOpenedNotice(opened->notOpened, paths.size())] {
        if (*alive) view_.showNotice(notice);
    });
}

// Shows folder (or its nearest existing parent) and has it read: its subfolders and documents
// show once read. Told first, so that the reader starts while the lists are drawn.
void WindowController::setFolder(const fs::path& folder) {
    const fs::path previous = std::exchange(folder_, NearestExistingFolder(AbsoluteNormal(folder)));
    view_.watch(folder_);
    read();
    if (folder_ == previous) return;
    driveFolders_.enter(folder_, roots_);
    view_.showDriveRow(DriveOf(folder_, roots_));
    subfolders_.clear();
    view_.showFolderPath(PathDownTo(folder_));
    documents_ = {};
    listed_ = false;
    toSelect_.reset();
    view_.showReading();
}

void WindowController::read() {
    view_.stopSettling();
    changes_.waited();
    reader_->request(folder_);
}

// A reading of another folder than the one shown is of no use. When the folder has gone, its
// nearest existing parent takes its place.
void WindowController::show(const Reading& reading) {
    if (reading.folder != folder_) return;
    const FolderDocuments& documents = reading.listing.documents;
    if (documents.error && NearestExistingFolder(folder_) != folder_) return setFolder(folder_);
    if (reading.listing.subfolders != subfolders_) {
        subfolders_ = reading.listing.subfolders;
        view_.showSubfolders(subfolders_);
    }
    const bool mended = static_cast<bool>(documents_.error) != static_cast<bool>(documents.error);
    if (documents.error) {
        if (!listed_ || mended) view_.showUnreadable(UnreadableFolderText(documents.error));
        documents_ = {{}, documents.error};
    } else if (listed_ && !mended) {
        const ListDifference difference = DifferenceBetween(documents_.names, documents.names);
        documents_ = documents;
        if (!difference.removed.empty() || !difference.inserted.empty())
            view_.updateDocuments(difference, reading.shownNames);
    } else {
        documents_ = documents;
        view_.showDocuments(reading.shownNames);
    }
    listed_ = true;
    if (toSelect_) select(*std::exchange(toSelect_, std::nullopt));
    view_.listsShown();
}

// Selects exactly the listed documents among names, at once or as soon as the folder is listed.
void WindowController::select(const std::vector<fs::path>& names) {
    if (!listed_) {
        toSelect_ = names;
    } else if (!documents_.error) {
        view_.selectDocuments(RowsNamed(documents_.names, names));
    }
}

// A burst of changes is read once, a moment after the first of it.
void WindowController::changedOnDisk() {
    if (changes_.changed()) view_.startSettling();
}

void WindowController::settled() { read(); }

void WindowController::holdFollowing(bool held) {
    if (changes_.hold(held)) view_.startSettling();
}

SelectedDocuments WindowController::documentsAt(const std::vector<bool>& selectedRows) const {
    std::vector<bool> selected = selectedRows;
    selected.resize(documents_.names.size());
    return DocumentsOf(documents_.names, selected);
}

// The run goes on while the window takes no input; its outputs set off no reading of the
// folder, and one reading follows it if they changed it. Its progress shows once it lasts.
void WindowController::convert(const std::vector<bool>& selectedRows, int width) {
    if (run_) return;
    runDocuments_ = documentsAt(selectedRows);
    runNames_ = SelectedShownNames(runDocuments_);
    latestDone_ = 0;
    shownDone_.reset();
    holdFollowing(true);
    view_.runStarted();
    view_.startProgressWait(kProgressDelay);
    run_ = std::make_unique<BackgroundRun>(
        convert_, RunRequest{folder_, runDocuments_.entries, width},
        [this](std::size_t done) { latestDone_ = done; },
        [this, alive = alive_] {
            view_.post([this, alive] {
                if (*alive) runFinished();
            });
        });
}

// Shows the document being converted, when another than the one shown; not once stopping.
void WindowController::progressDue() {
    if (!run_ || run_->stopRequested()) return;
    view_.startProgressWait(kProgressRefresh);
    const std::size_t done = latestDone_;
    if (shownDone_ == done || done >= runNames_.size()) return;
    shownDone_ = done;
    view_.showProgress({ProgressCount(done, runNames_.size()), runNames_[done], done, runNames_.size()});
}

void WindowController::stopRun() {
    if (!run_ || run_->stopRequested()) return;
    run_->requestStop();
    view_.stopProgressWait();
    view_.showStopping();
}

// The window is given back however the run ended; an exception from the conversion then
// reaches the caller, in place of the notice.
void WindowController::runFinished() {
    RunOutcome outcome;
    try {
        outcome = run_->wait();
    } catch (...) {
        endRun();
        throw;
    }
    endRun();
    view_.showNotice(CompletionNotice(runDocuments_, outcome));
}

void WindowController::endRun() {
    run_.reset();
    view_.stopProgressWait();
    view_.runEnded();
    holdFollowing(false);
}

}  // namespace tarvel
