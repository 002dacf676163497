// When a folder followed on disk is read again: a moment after the first change of a burst, so
// that the others of it (a program writing documents) cost no read of their own; and while held
// (a run writing its outputs), once after the hold.
#pragma once

#include <chrono>

namespace tarvel {

// How long after a change the folder is read: the other changes of a burst come within it.
constexpr std::chrono::milliseconds kSettle{250};

class FollowedChanges {
public:
    // A change was told; returns whether to start waiting kSettle before reading.
    bool changed();
    // The wait is over: the folder is being read.
    void waited();
    // Holds or releases the following; returns whether to start waiting (changes came while held).
    bool hold(bool held);

private:
    bool held_ = false;
    bool changedWhileHeld_ = false;
    bool waiting_ = false;
};

}  // namespace tarvel
