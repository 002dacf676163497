// Work shared among threads whose results are used in order: the documents of a batch, the
// paragraphs of a document.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#include "tarvel/document.h"

namespace tarvel {

// Returns how many cores this process may run on.
inline unsigned UsableCores() {
#ifdef __linux__
    cpu_set_t cores;
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) return static_cast<unsigned>(CPU_COUNT(&cores));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs run(0) to run(count - 1) on up to jobs threads, the calling thread among them, and hands
// each result to done on the calling thread, in order: done(i, result) as soon as run(i) and those
// before it have finished. An exception from run or done ends the work: tasks not started are
// dropped, and it reaches the caller once the other threads have finished the ones they were
// running. When the system gives fewer threads than asked, the work goes on with those it gave.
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
    // Runs the first task not started yet; returns false when none is left.
    const auto runNext = [&] {
        std::size_t task;
        {
            const std::lock_guard lock(mutex);
            if (stopped || next == count) return false;
            task = next++;
        }
        tasks[task]();
        return true;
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
    try {
        for (unsigned thread = 1; thread < std::min<std::size_t>(jobs, count); ++thread)
            threads.emplace_back([&runNext] {
                while (runNext()) {
                }
            });
    } catch (const std::system_error&) {
    }
    for (std::size_t i = 0; i < count; ++i) {
        // Rather than wait, the calling thread takes a task of its own.
        while (results[i].wait_for(std::chrono::seconds(0)) != std::future_status::ready && runNext()) {
        }
        done(i, results[i].get());
    }
}

}  // namespace tarvel
