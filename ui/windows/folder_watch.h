// Tells a window when the names in one folder change, from a thread of its own, so that the
// lists follow the disk.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

namespace tarvel {

class FolderWatch {
public:
    // Posts message to window after a change; no further one until changeHandled().
    FolderWatch(HWND window, UINT message);
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch();

    // Watches folder instead of the folder watched before.
    void watch(const std::filesystem::path& folder);
    // The window has read the folder again: the next change is told.
    void changeHandled();

private:
    void run(const std::stop_token& stop);

    HWND window_;
    UINT message_;
    HANDLE wake_;  // set when the folder changes or the watch ends
    std::atomic<bool> told_ = false;
    std::mutex mutex_;
    std::filesystem::path folder_;  // guarded by mutex_
    std::jthread worker_;           // last: it starts once the rest is made
};

}  // namespace tarvel
