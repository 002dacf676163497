/*
 * Runs one conversion on its own thread. The constructor counts the selected entries and then
 * starts the worker, which calls convert with a progress callback and a stop token, keeps any
 * exception, and calls finished. progress_ and finished_ run on the worker thread. wait joins the
 * worker, rethrows what it caught, and only then reads the outcome.
 */
#include "background_run.h"

#include <algorithm>
#include <utility>

#include "conversion/file_name.h"
#include "shown_names.h"

namespace tarvel {

SelectedDocuments DocumentsOf(const std::vector<std::filesystem::path>& names,
                              const std::vector<bool>& selected) {
    SelectedDocuments documents;
    for (std::size_t row = 0; row < names.size(); ++row) {
        // at throws if selected is shorter than names.
        documents.entries.push_back({NameOfPath(names[row]), selected.at(row)});
        documents.shownNames.push_back(ListedName(names[row]));
    }
    return documents;
}

std::vector<std::string> SelectedShownNames(const SelectedDocuments& documents) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < documents.entries.size(); ++i) {
        if (documents.entries[i].selected) names.push_back(documents.shownNames.at(i));
    }
    return names;
}

BackgroundRun::BackgroundRun(const ConvertFiles& convert, RunRequest request, Progress progress,
                             Finished finished)
    : progress_(std::move(progress)), finished_(std::move(finished)) {
    // Counted before the request is moved into the thread.
    outcome_.selected =
        static_cast<std::size_t>(std::ranges::count_if(request.entries, &FileEntry::selected));
    worker_ = std::jthread([convert, request = std::move(request), this] { run(convert, request); });
}

void BackgroundRun::run(const ConvertFiles& convert, const RunRequest& request) {
    const RunProgress progress = [this](std::size_t done, std::size_t) {
        // Records the count of documents done, for wait to compare with the selected count.
        outcome_.attempted = done;
        progress_(done);
    };
    try {
        outcome_.failures =
            convert(request.folder, request.entries, request.width, progress, stop_.get_token());
    } catch (...) {
        error_ = std::current_exception();
    }
    finished_();
}

void BackgroundRun::requestStop() { stop_.request_stop(); }

bool BackgroundRun::stopRequested() const { return stop_.stop_requested(); }

RunOutcome BackgroundRun::wait() {
    if (worker_.joinable()) worker_.join();
    if (error_) std::rethrow_exception(error_);
    RunOutcome outcome = outcome_;
    // A stop asked for after every selected document was attempted does not count: with 3 selected
    // and 3 attempted, stopped is false.
    outcome.stopped = stopRequested() && outcome.attempted < outcome.selected;
    return outcome;
}

}  // namespace tarvel
