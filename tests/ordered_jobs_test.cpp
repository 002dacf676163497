// Tests work shared among threads whose results are used in order.
#include "conversion/ordered_jobs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tarvel {
namespace {

// A task whose time varies with i, so that later tasks often finish first.
std::string SlowSquare(std::size_t i) {
    // Only spends time: the result depends on i alone.
    std::string text;
    // The step count spreads work unevenly over neighbouring indices, e.g. i = 1 takes 7919 steps
    // and i = 7 takes 5433 (55433 mod 50000), so a later task can finish before an earlier one.
    for (std::size_t step = 0; step < (i * 7919) % 50000; ++step) text.assign(1 + step % 7, 'x');
    return std::to_string(i * i);
}

TEST(RunInOrder, HandsEveryResultOverInOrderWithAnyNumberOfJobs) {
    for (const unsigned jobs : {1u, 2u, 4u, 64u}) {
        SCOPED_TRACE(jobs);
        std::vector<std::string> handed;
        RunInOrder(100, jobs, SlowSquare, [&](std::size_t i, std::string result) {
            // Each hand-over must carry the next index in sequence, whatever order the jobs
            // finished in.
            EXPECT_EQ(i, handed.size());
            handed.push_back(std::move(result));
        });
        ASSERT_EQ(handed.size(), 100u);
        for (std::size_t i = 0; i < handed.size(); ++i) EXPECT_EQ(handed[i], std::to_string(i * i));
    }
}

TEST(RunInOrder, AFailingTaskOrHandOverEndsTheWork) {
    for (const unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        std::vector<std::size_t> handed;
        const auto failAt = [](std::size_t i) {
            if (i == 5) throw std::runtime_error("task 5");
            return SlowSquare(i);
        };
        EXPECT_THROW(
            RunInOrder(100, jobs, failAt, [&](std::size_t i, const std::string&) { handed.push_back(i); }),
            std::runtime_error);
        // Task 5 throws, so only results 0 to 4 reach the hand-over before the exception reaches
        // the caller; no later result is handed over.
        EXPECT_EQ(handed, (std::vector<std::size_t>{0, 1, 2, 3, 4}));

        handed.clear();
        EXPECT_THROW(RunInOrder(100, jobs, SlowSquare,
                                [&](std::size_t i, const std::string&) {
                                    handed.push_back(i);
                                    // The hand-over itself throws at index 3 after recording it,
                                    // so 3 is the last index seen and the exception ends the run.
                                    if (i == 3) throw std::runtime_error("hand-over 3");
                                }),
                     std::runtime_error);
        EXPECT_EQ(handed, (std::vector<std::size_t>{0, 1, 2, 3}));
    }
}

}  // namespace
}  // namespace tarvel
