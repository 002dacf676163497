// Work shared among threads whose results are used in order: the documents of a batch, the
// paragraphs of a document.
#pragma once

#include <algorithm>
#include <cstddef>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace tarvel {

// Returns how many cores this process may run on.
inline unsigned UsableCores() {
#ifdef __linux__
    cpu_set_t cores;
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) return static_cast<unsigned>(CPU_COUNT(&cores));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs run(0) to run(count - 1) on up to jobs threads and hands each result to done on the
// calling thread, in order: done(i, result) as soon as run(i) and those before it have finished.
// With one job, or one task, everything runs on the calling thread. An exception from run or
// done ends the work: tasks not started are dropped, and it reaches the caller once the
// threads have finished the ones they were running.
template <typename Run, typename Done>
void RunInOrder(std::size_t count, unsigned jobs, Run&& run, Done&& done) {
    if (jobs <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) done(i, run(i));
        return;
    }
    using Result = std::invoke_result_t<Run&, std::size_t>;
    std::vector<std::packaged_task<Result()>> tasks;
    std::vector<std::future<Result>> results;
    tasks.reserve(count);
    results.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        tasks.emplace_back([&run, i] { return run(i); });
        results.push_back(tasks.back().get_future());
    }

    std::mutex mutex;
    std::size_t next = 0;
    bool stopped = false;
    const auto work = [&] {
        for (;;) {
            std::size_t task;
            {
                const std::lock_guard lock(mutex);
                if (stopped || next == count) return;
                task = next++;
            }
            tasks[task]();
        }
    };
    // Declared before the guard below, so that the threads are joined after being stopped.
    std::vector<std::jthread> threads;
    struct StopWhenLeft {
        std::mutex& mutex;
        bool& stopped;
        ~StopWhenLeft() {
            const std::lock_guard lock(mutex);
            stopped = true;
        }
    } stopWhenLeft{mutex, stopped};
    for (unsigned thread = 0; thread < std::min<std::size_t>(jobs, count); ++thread) threads.emplace_back(work);
    for (std::size_t i = 0; i < count; ++i) done(i, results[i].get());
}

}  // namespace tarvel
