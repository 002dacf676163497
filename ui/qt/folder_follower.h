// A folder followed on disk for a list: read on a thread of its own, so that a big folder never
// holds up the window, and read again a moment after it changes.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "ui/logic/folder_reader.h"
#include "ui/logic/followed_changes.h"

namespace tarvel {

class FolderFollower : public QObject {
public:
    // Reads a folder on the reader's thread and returns what then shows it on the list's thread.
    using Read = std::function<std::function<void()>(const std::filesystem::path& folder)>;

    FolderFollower(QObject* list, Read read);

    // Reads folder now, and again whenever it changes.
    void follow(const std::filesystem::path& folder);
    // While held, changes wait; once released, the folder is read a moment later if it changed.
    void hold(bool held);

private:
    void changed();

    QObject* list_;
    std::filesystem::path folder_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    FollowedChanges changes_;
    FolderReader reader_;  // last: its thread ends before the rest goes
};

}  // namespace tarvel
