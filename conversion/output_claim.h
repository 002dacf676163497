// The outputs this process is writing: a second writer of one output waits for the first, as
// with one job, rather than meet the first one's file or handle on its way.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace tarvel {

// Holds an output, named by a key that each platform makes, while it lives.
class OutputClaim {
public:
    OutputClaim() = default;
    OutputClaim(const OutputClaim&) = delete;
    OutputClaim& operator=(const OutputClaim&) = delete;
    ~OutputClaim() {
        if (!key_) return;
        const std::lock_guard lock(Claims().mutex);
        Claims().taken.erase(*key_);
        Claims().released.notify_all();
    }

    // Takes key; when another writer holds it, waits until it is free and returns false.
    bool Take(const std::string& key) {
        std::unique_lock lock(Claims().mutex);
        if (Claims().taken.insert(key).second) {
            key_ = key;
            return true;
        }
        Claims().released.wait(lock, [&] { return !Claims().taken.contains(key); });
        return false;
    }

private:
    struct Taken {
        std::mutex mutex;
        std::condition_variable released;
        std::set<std::string> taken;
    };
    static Taken& Claims() {
        static Taken claims;
        return claims;
    }

    std::optional<std::string> key_;
};

}  // namespace tarvel
