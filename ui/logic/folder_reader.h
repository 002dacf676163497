// Reads folders on a thread of its own, so that a big folder never holds up the window.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tarvel {

// Runs read(folder) on its own thread for each folder asked for, one at a time. A folder asked
// for while a read goes on waits for it to end, and takes the place of any other still waiting:
// a burst of requests costs one read more at most, and the latest folder is always read.
class FolderReader {
public:
    // read is called on the reader's thread.
    explicit FolderReader(std::function<void(const std::filesystem::path& folder)> read);
    // Waits for the read going on, if any; the folder waiting is not read.
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // Asks for folder to be read; any thread may ask.
    void request(const std::filesystem::path& folder);

private:
    void run();

    std::function<void(const std::filesystem::path&)> read_;
    // The request and the stop are told through one mutex and one plain condition variable, so
    // that a waiting reader misses neither. (The stop-token wait of condition_variable_any, with
    // its second mutex and stop callback, slept through a request now and then under MinGW's
    // threads: within a few thousand bursts under wine.)
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::filesystem::path> waiting_;  // guarded by mutex_
    bool stopping_ = false;                         // guarded by mutex_
    std::thread worker_;                            // last: it starts once the rest is made
};

}  // namespace tarvel
