// Tasks handed from other threads to the window's thread, which runs them in the order given.
// Windows only: Qt queues them for the Qt view.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace tarvel {

class PostedTasks {
public:
    // Keeps task for the window's thread, which must then be told to run().
    void add(std::function<void()> task) {
        const std::scoped_lock lock(mutex_);
        tasks_.push_back(std::move(task));
    }

    // Runs the tasks kept so far, on the window's thread; those added meanwhile wait for the next.
    void run() {
        std::deque<std::function<void()>> tasks;
        {
            const std::scoped_lock lock(mutex_);
            tasks.swap(tasks_);
        }
        for (const std::function<void()>& task : tasks) task();
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;  // guarded by mutex_
};

}  // namespace tarvel
