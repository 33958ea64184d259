// The pool hands every chunk to exactly one thread, also when runs overlap
// from several callers, nest, or are stopped by their progress callback.

#include "thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using duostat_engine::ParallelFor;

TEST(ThreadPool, EveryItemOnceFromSeveralCallers) {
    for (std::int32_t threads : {0, 1, 3}) {
        std::vector<std::thread> callers;
        std::vector<std::vector<std::atomic<int>>> hits(4);
        for (auto& h : hits) h = std::vector<std::atomic<int>>(10007);
        for (int c = 0; c < 4; ++c) {
            callers.emplace_back([&, c] {
                ParallelFor(10007, 13, threads, [&](std::int64_t begin, std::int64_t end) {
                    for (std::int64_t i = begin; i < end; ++i) hits[c][i].fetch_add(1);
                    // A nested run stays on this thread.
                    std::atomic<int> inner{0};
                    ParallelFor(5, 1, 0, [&](std::int64_t b, std::int64_t e) { inner += static_cast<int>(e - b); });
                    EXPECT_EQ(inner.load(), 5);
                });
            });
        }
        for (auto& t : callers) t.join();
        for (auto& h : hits) {
            for (auto& count : h) ASSERT_EQ(count.load(), 1);
        }
    }
}

// Progress asks to stop after the first chunk: one thread then runs no
// other; with helpers the run still reports that it was stopped (how many
// chunks they finish meanwhile depends on how the threads are scheduled).
TEST(ThreadPool, ProgressCanStopARun) {
    for (std::int32_t threads : {1, 4}) {
        std::atomic<std::int64_t> items{0};
        int reports = 0;
        const bool completed = ParallelFor(
            1000000, 10, threads, [&](std::int64_t begin, std::int64_t end) { items += end - begin; },
            [&](std::int64_t done) {
                EXPECT_GE(done, 10);
                ++reports;
                return false;
            });
        EXPECT_FALSE(completed);
        EXPECT_EQ(reports, 1);
        if (threads == 1) EXPECT_EQ(items.load(), 10);
        EXPECT_LE(items.load(), 1000000);
    }
    EXPECT_TRUE(ParallelFor(0, 1, 4, [](std::int64_t, std::int64_t) { FAIL(); }));
}

}  // namespace
