/*
 * Watches one folder for name and attribute changes on its own thread, waiting on the change
 * handle together with an auto-reset event that watch() and the destructor set to make it reopen
 * the folder or end; told_ holds back further calls until changeHandled.
 */
#include <utility>

#include "folder_watch.h"

namespace tarvel {

FolderWatch::FolderWatch(std::function<void()> changed)
    : changed_(std::move(changed)),
      wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      worker_([this](const std::stop_token& stop) { run(stop); }) {}

FolderWatch::~FolderWatch() {
    worker_.request_stop();
    // Stop is requested first, so the loop woken by this event sees it and ends.
    SetEvent(wake_);
    worker_.join();
    CloseHandle(wake_);
}

void FolderWatch::watch(const std::filesystem::path& folder) {
    {
        const std::lock_guard lock(mutex_);
        folder_ = folder;
    }
    SetEvent(wake_);
}

void FolderWatch::changeHandled() { told_ = false; }

void FolderWatch::run(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        std::filesystem::path folder;
        {
            const std::lock_guard lock(mutex_);
            folder = folder_;
        }
        // A folder that cannot be watched (gone, or not given yet) is told of no changes.
        const HANDLE change =
            folder.empty()
                ? INVALID_HANDLE_VALUE
                : FindFirstChangeNotificationW(folder.c_str(), FALSE,
                                               FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                                   FILE_NOTIFY_CHANGE_ATTRIBUTES);
        const HANDLE events[] = {wake_, change};
        const DWORD count = change == INVALID_HANDLE_VALUE ? 1 : 2;
        // A wake of the event (index 0), or a failed wait, leaves this loop to reopen the current
        // folder or stop.
        while (WaitForMultipleObjects(count, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
            // Only the first change since changeHandled calls changed_; later ones are dropped.
            if (!told_.exchange(true)) changed_();
            if (!FindNextChangeNotification(change)) break;
        }
        if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
    }
}

}  // namespace tarvel
