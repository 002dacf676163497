/*
 * Follows one folder: follow reads it at once and watches only it, while each reported change that
 * changes_ accepts restarts the single-shot settle timer, whose timeout reads the folder again.
 */
#include "folder_follower.h"

#include <utility>

#include "file_names.h"

namespace tarvel {

FolderFollower::FolderFollower(QObject* list, Read read)
    : QObject(list),
      list_(list),
      reader_([this, read = std::move(read)](const std::filesystem::path& folder) {
          // What read returns is queued to list_'s thread, so it runs there, not on the reader's.
          QMetaObject::invokeMethod(list_, read(folder), Qt::QueuedConnection);
      }) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettle);
    connect(&settle_, &QTimer::timeout, this, [this] {
        changes_.waited();
        reader_.request(folder_);
    });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FolderFollower::changed);
}

void FolderFollower::follow(const std::filesystem::path& folder) {
    folder_ = folder;
    WatchOnly(watcher_, folder_);
    // Drops any reread still pending for the folder followed before.
    settle_.stop();
    changes_.waited();
    reader_.request(folder_);
}

void FolderFollower::changed() {
    if (changes_.changed()) settle_.start();
}

void FolderFollower::hold(bool held) {
    if (changes_.hold(held)) settle_.start();
}

}  // namespace tarvel
