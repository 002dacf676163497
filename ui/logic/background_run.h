// A conversion run as the window carries it out: on a thread of its own, so the window keeps
// answering, with progress told as it goes and a stop the user can ask for.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "file_list.h"

namespace tarvel {

// How long a run goes on before the window shows its progress: shorter runs look as they
// always did.
constexpr std::chrono::milliseconds kProgressDelay{1000};

// How often the progress shown follows the run: a few times a second, so that a run of small
// documents sends screen readers a few updates a second, not two a document.
constexpr std::chrono::milliseconds kProgressRefresh{250};

// The conversion as ConvertSelectedFiles does it; a test may slow it down.
using ConvertFiles = std::function<std::vector<ConversionFailure>(
    const std::filesystem::path& folder, const std::vector<FileEntry>& entries, int width,
    const RunProgress& progress, std::stop_token stop)>;

// Returns the documents a list shows, names in list order with whether each is selected, as a
// run takes them.
SelectedDocuments DocumentsOf(const std::vector<std::filesystem::path>& names,
                              const std::vector<bool>& selected);

// Returns the shown names of the selected documents, in list order.
std::vector<std::string> SelectedShownNames(const SelectedDocuments& documents);

// What a run converts: the selected entries of a folder's list, at a width.
struct RunRequest {
    std::filesystem::path folder;
    std::vector<FileEntry> entries;
    int width = 0;
};

// Converts the selected entries on a thread of its own, started on construction.
class BackgroundRun {
public:
    // Told on the run's thread as each selected document ends: how many have ended.
    using Progress = std::function<void(std::size_t done)>;
    // Told on the run's thread once the run has ended.
    using Finished = std::function<void()>;

    BackgroundRun(const ConvertFiles& convert, RunRequest request, Progress progress, Finished finished);

    // Asks the run to begin no more documents; those being converted end. Any thread may ask.
    void requestStop();
    bool stopRequested() const;

    // Waits for the run's end and returns what it did; an exception from convert is thrown here.
    RunOutcome wait();

private:
    void run(const ConvertFiles& convert, const RunRequest& request);

    Progress progress_;
    Finished finished_;
    std::stop_source stop_;
    RunOutcome outcome_;
    std::exception_ptr error_;
    std::jthread worker_;  // last: it starts once the rest is made, and is joined first
};

}  // namespace tarvel
