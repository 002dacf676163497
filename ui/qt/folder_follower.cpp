#include "folder_follower.h"

#include <chrono>
#include <utility>

#include "file_names.h"

namespace tarvel {
namespace {

// How long after a change the folder is read: the other changes of a burst (a program writing
// documents, a run writing outputs) come within it and cost no read of their own.
constexpr std::chrono::milliseconds kSettle{250};

}  // namespace

FolderFollower::FolderFollower(QObject* list, Read read)
    : QObject(list),
      list_(list),
      reader_([this, read = std::move(read)](const std::filesystem::path& folder) {
          QMetaObject::invokeMethod(list_, read(folder), Qt::QueuedConnection);
      }) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettle);
    connect(&settle_, &QTimer::timeout, this, &FolderFollower::readAgain);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FolderFollower::changed);
}

void FolderFollower::follow(const std::filesystem::path& folder) {
    folder_ = folder;
    WatchOnly(watcher_, folder_);
    settle_.stop();
    reader_.request(folder_);
}

void FolderFollower::readAgain() { reader_.request(folder_); }

// The first change of a burst starts the wait; the others fall within it.
void FolderFollower::changed() {
    if (held_) {
        changedWhileHeld_ = true;
    } else if (!settle_.isActive()) {
        settle_.start();
    }
}

// The changes of the end of a run may be told just after it: they fall within the wait.
void FolderFollower::hold(bool held) {
    held_ = held;
    if (!held_ && std::exchange(changedWhileHeld_, false)) changed();
}

}  // namespace tarvel
