#include "followed_changes.h"

#include <utility>

namespace tarvel {

bool FollowedChanges::changed() {
    if (held_) {
        changedWhileHeld_ = true;
        return false;
    }
    return !std::exchange(waiting_, true);
}

void FollowedChanges::waited() { waiting_ = false; }

// The changes of the end of a run may be told just after it: they fall within the wait.
bool FollowedChanges::hold(bool held) {
    held_ = held;
    return !held_ && std::exchange(changedWhileHeld_, false) && changed();
}

}  // namespace tarvel
