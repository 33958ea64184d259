// The engine's default number of threads: the cgroup quota and the
// DUOSTAT_THREADS cap read as the files and the variable give them, the
// affinity mask followed, and the pool as large as the count (checked in
// processes started under taskset, whose expectation ctest passes in).

#include "processors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "duostat_engine.h"
#include "rolling.h"
#include "thread_pool.h"

#if defined(__linux__)
#include <dirent.h>
#include <sched.h>
#endif

namespace {

using duostat_engine::QuotaProcessors;
using duostat_engine::ThreadCap;

TEST(Processors, QuotaAsCgroupsWriteIt) {
    struct Case {
        const char* quota;
        const char* period;
        std::int32_t processors;
    };
    const Case cases[] = {
        {"max", "100000", 0},
        {"200000", "100000", 2},
        {"150000", "100000", 2},
        {"50000", "100000", 1},
        {"-1", "100000", 0},
        {"100000", "0", 0},
        {"", "", 0},
        {"12x", "100000", 0},
        {" 300000", "100000", 3},
        {"99999999999999999999", "1", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuotaProcessors(c.quota, c.period), c.processors) << c.quota << " / " << c.period;
    }
}

TEST(Processors, CapOnlyFromAWholeNumber) {
    EXPECT_EQ(ThreadCap(nullptr), 0);
    const std::pair<const char*, std::int32_t> cases[] = {{"", 0},   {"4", 4},  {" 3 ", 3}, {"0", 0},
                                                          {"-2", 0}, {"2x", 0}, {"1.5", 0}, {"99999999999", 0},
                                                          {"1", 1},  {"64", 64}};
    for (const auto& c : cases) EXPECT_EQ(ThreadCap(c.first), c.second) << '"' << c.first << '"';
}

// A rolling run splits as its threads need: a long period into at least
// one piece per thread (not into pieces of eight periods, too few to keep
// every thread busy), a large run into about four pieces per thread of
// eight periods or more, and a small one not at all (waking a thread would
// cost more than it saves).
TEST(Processors, RollingRunsSplitAsTheirThreadsNeed) {
    struct Case {
        std::int32_t measure;
        std::int32_t period;
        std::int64_t rows;
        std::int32_t threads;
        std::int64_t leastChunks;
        std::int64_t mostChunks;
    };
    const Case cases[] = {
        {DUOSTAT_ENGINE_KENDALL, 10000, 200000, 5, 5, 20},  {DUOSTAT_ENGINE_SPEARMAN, 10000, 200000, 15, 15, 60},
        {DUOSTAT_ENGINE_PEARSON, 100000, 150000, 4, 4, 16}, {DUOSTAT_ENGINE_PEARSON, 20, 10000000, 8, 32, 32},
        {DUOSTAT_ENGINE_KENDALL, 500, 200000, 15, 15, 60},  {DUOSTAT_ENGINE_PEARSON, 20, 10000, 8, 1, 1},
        {DUOSTAT_ENGINE_SPEARMAN, 20, 3000, 8, 1, 1},
    };
    for (const Case& c : cases) {
        DuostatPlan plan = {};
        plan.measure = c.measure;
        plan.period = c.period;
        plan.minPeriods = c.period;
        plan.threads = c.threads;
        const std::int64_t grain = duostat_engine::ChunkSteps(plan, c.rows, c.rows);
        const std::int64_t chunks = (c.rows + grain - 1) / grain;
        const std::string what = "measure " + std::to_string(c.measure) + ", period " + std::to_string(c.period) +
                                 ", " + std::to_string(c.rows) + " rows, " + std::to_string(c.threads) + " threads";
        EXPECT_GE(chunks, c.leastChunks) << what;
        EXPECT_LE(chunks, c.mostChunks) << what;
        if (8 * static_cast<std::int64_t>(c.period) * c.threads <= c.rows) EXPECT_GE(grain, 8 * c.period) << what;
    }
}

#if defined(__linux__)

// The processors of the mask, one of them alone, and the mask again.
TEST(Processors, AffinityMaskFollowed) {
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    int first = 0;
    while (!CPU_ISSET(first, &original)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::int32_t alone = duostat_engine::AffinityProcessors();
    ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(alone, 1);
    EXPECT_EQ(duostat_engine::AffinityProcessors(), CPU_COUNT(&original));
}

int ThreadsOfProcess() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// Run by ctest under `taskset` and DUOSTAT_THREADS with the count it must
// come to in DUOSTAT_TEST_EXPECTED_THREADS; skipped when run without it.
TEST(Processors, DefaultThreadsOfTheProcess) {
    const char* expected = std::getenv("DUOSTAT_TEST_EXPECTED_THREADS");
    if (expected == nullptr) GTEST_SKIP() << "run by ctest under taskset";
    const std::int32_t wanted = std::atoi(expected);
    EXPECT_EQ(duostat_engine::CoreCount(), wanted);
    EXPECT_EQ(DuostatEngineThreads(), wanted);
    // A default run starts the pool: the process then has the calling
    // thread and one worker for each further processor, no more.
    duostat_engine::ParallelFor(1000, 1, 0, [](std::int64_t, std::int64_t) {});
    EXPECT_EQ(ThreadsOfProcess(), wanted);
}

#endif

}  // namespace
