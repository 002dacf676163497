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

    // Asks for folder to be read; any thread may ask.
    void request(const std::filesystem::path& folder);

private:
    void run(std::stop_token stop);

    std::function<void(const std::filesystem::path&)> read_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<std::filesystem::path> waiting_;
    std::jthread worker_;  // last: it starts once the rest is made, and is stopped and joined first
};

}  // namespace tarvel
