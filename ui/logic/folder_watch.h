// Tells when the names in one folder change, from a thread of its own, so that the lists follow
// the disk. Windows only: Qt's own watcher does this for the Qt view.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvel {

class FolderWatch {
public:
    // Calls changed, from the watch's thread, after a change; no further call until
    // changeHandled().
    explicit FolderWatch(std::function<void()> changed);
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch();

    // Watches folder instead of the folder watched before.
    void watch(const std::filesystem::path& folder);
    // The folder has been read again: the next change is told.
    void changeHandled();

private:
    void run(const std::stop_token& stop);

    std::function<void()> changed_;
    HANDLE wake_;  // set when the folder changes or the watch ends
    std::atomic<bool> told_ = false;
    std::mutex mutex_;
    std::filesystem::path folder_;  // guarded by mutex_
    std::jthread worker_;           // last: it starts once the rest is made
};

}  // namespace tarvel
