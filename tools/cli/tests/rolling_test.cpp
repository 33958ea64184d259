// A rolling run's positions, chunks and threads, observed through a
// stand-in for the library's functions whose value encodes the call: every
// number of threads and every chunk size must hand on the same chunks in
// the same order.
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "report.h"
#include "rolling.h"
#include "test_support.h"

namespace {

using namespace duostat_cli;
using duostat_test::SameBits;

std::atomic<int> callCount{0};

// Depends on every argument, so that any call made with another one shows.
template <int MEASURE>
double DUOSTAT_CALL Encoding(const double* x, std::int32_t xForward, const double* y, std::int32_t yForward,
                             std::int32_t length, std::int32_t shift, std::int32_t period, std::int32_t output) {
    ++callCount;
    return MEASURE * 1e9 + shift * 1e3 + output * 10.0 + period * 1e-3 + length * 1e-7 + (xForward ? 0.25 : 0) +
           (yForward ? 0.125 : 0) + x[0] + y[0] * 2;
}

struct Collected {
    std::vector<std::int32_t> firstShifts;
    std::vector<double> values;
    std::string text;
};

Collected Collect(const RollingRun& run, int jobs, std::int32_t chunkPositions) {
    Collected collected;
    RollingLayout layout;
    layout.cells = run.cells;
    layout.length = run.length;
    layout.shape = run.shape;
    Roll(
        run, jobs, chunkPositions, [&](RollingChunk& chunk) { AppendRollingRows(layout, chunk, chunk.text); },
        [&](const RollingChunk& chunk) {
            collected.firstShifts.push_back(chunk.firstShift);
            EXPECT_EQ(chunk.values.size(), static_cast<std::size_t>(chunk.count) * run.cells->size());
            collected.values.insert(collected.values.end(), chunk.values.begin(), chunk.values.end());
            collected.text += chunk.text;
        },
        [](std::int64_t) {});
    return collected;
}

TEST(Roll, EveryPositionOnceInOrderForEveryNumberOfThreadsAndChunkSize) {
    Exports exports;
    exports.functions[0] = Encoding<0>;
    exports.functions[2] = Encoding<2>;
    const std::vector<Cell> cells = {{0, 1}, {2, 5}};  // Pearson.FisherZ, Spearman.ExpectedSquaredRankDiffSum
    const std::vector<double> x(1000, 0.5), y(1000, 0.75);
    RollingRun run;
    run.exports = &exports;
    run.cells = &cells;
    run.x = x.data();
    run.y = y.data();
    run.length = 1000;
    run.shape = CallShape{3, 40, true, false};
    run.endShift = 1000;

    callCount = 0;
    const Collected plain = Collect(run, 1, 1000);
    EXPECT_EQ(callCount.load(), 997 * 2);
    ASSERT_EQ(plain.values.size(), 997u * 2);
    for (std::int32_t p = 0; p < 997; ++p) {
        const std::int32_t shift = 3 + p;
        EXPECT_TRUE(SameBits(plain.values[2 * p], Encoding<0>(x.data(), 1, y.data(), 0, 1000, shift, 40, 1)));
        EXPECT_TRUE(SameBits(plain.values[2 * p + 1], Encoding<2>(x.data(), 1, y.data(), 0, 1000, shift, 40, 4)));
    }
    EXPECT_EQ(plain.firstShifts, std::vector<std::int32_t>{3});

    for (int jobs : {1, 2, 3, 8, 33}) {
        for (std::int32_t chunk : {1, 7, 64, 996, 997, 5000}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs) + ", chunks of " + std::to_string(chunk));
            callCount = 0;
            const Collected c = Collect(run, jobs, chunk);
            EXPECT_EQ(callCount.load(), 997 * 2);
            EXPECT_EQ(c.text, plain.text);
            ASSERT_EQ(c.values.size(), plain.values.size());
            for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_TRUE(SameBits(c.values[i], plain.values[i])) << i;
            std::vector<std::int32_t> shifts;
            for (std::int32_t s = 3; s < 1000; s += chunk) shifts.push_back(s);
            EXPECT_EQ(c.firstShifts, shifts);
        }
    }
}

TEST(Roll, NoPositionsNoCalls) {
    Exports exports;
    exports.functions[0] = Encoding<0>;
    const std::vector<Cell> cells = {{0, 0}};
    const std::vector<double> x(10, 1.0);
    RollingRun run;
    run.exports = &exports;
    run.cells = &cells;
    run.x = x.data();
    run.y = x.data();
    run.length = 10;
    run.shape = CallShape{4, 8, true, true};
    run.endShift = 4;
    callCount = 0;
    for (int jobs : {1, 4}) {
        const Collected c = Collect(run, jobs, 3);
        EXPECT_TRUE(c.firstShifts.empty());
    }
    EXPECT_EQ(callCount.load(), 0);
}

// An exception in a callback, on a worker or on the calling thread, ends
// the run: it reaches the caller, and no chunk after the failing one is
// handed on.
TEST(Roll, AnExceptionInACallbackEndsTheRun) {
    Exports exports;
    exports.functions[0] = Encoding<0>;
    const std::vector<Cell> cells = {{0, 0}};
    const std::vector<double> x(500, 1.0);
    RollingRun run;
    run.exports = &exports;
    run.cells = &cells;
    run.x = x.data();
    run.y = x.data();
    run.length = 500;
    run.shape = CallShape{0, 8, true, true};
    run.endShift = 500;
    for (int jobs : {1, 2, 6}) {
        for (bool inPrepare : {true, false}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs) + (inPrepare ? ", prepare" : ", deliver"));
            std::vector<std::int32_t> delivered;
            auto fail = [](const RollingChunk& chunk) {
                if (chunk.firstShift == 200) throw std::runtime_error("chunk 200");
            };
            try {
                Roll(
                    run, jobs, 10,
                    [&](RollingChunk& chunk) {
                        if (inPrepare) fail(chunk);
                    },
                    [&](const RollingChunk& chunk) {
                        if (!inPrepare) fail(chunk);
                        delivered.push_back(chunk.firstShift);
                    },
                    [](std::int64_t) {});
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "chunk 200");
            }
            // The chunks before the failing one, in order: all of them when
            // the failure is on the calling thread or in a run without
            // threads; with threads perhaps fewer, as the run stops at once.
            if (jobs == 1 || !inPrepare) {
                EXPECT_EQ(delivered.size(), 20u);
            }
            EXPECT_LE(delivered.size(), 20u);
            for (std::size_t i = 0; i < delivered.size(); ++i)
                EXPECT_EQ(delivered[i], static_cast<std::int32_t>(10 * i));
        }
    }
}

TEST(RollingEnd, EveryRowOrOnlyFullWindows) {
    EXPECT_EQ(RollingEnd(100, CallShape{0, 20, true, true}, false), 100);
    EXPECT_EQ(RollingEnd(100, CallShape{0, 20, true, true}, true), 81);    // shift 80 holds rows 80..99
    EXPECT_EQ(RollingEnd(100, CallShape{5, 100, false, false}, true), 5);  // none from shift 5
    EXPECT_EQ(RollingEnd(100, CallShape{0, 100, true, true}, true), 1);
    EXPECT_EQ(RollingEnd(100, CallShape{3, 2147483647, true, true}, true), 3);
}

TEST(ChunkPositions, StaysWithinBoundsForAnyWindow) {
    EXPECT_EQ(ChunkPositions(20, 3), 1092);
    EXPECT_EQ(ChunkPositions(2, 1), 8192);  // windows count as 8 at least
    EXPECT_EQ(ChunkPositions(500, 1), 131);
    EXPECT_EQ(ChunkPositions(2147483647, 13), 16);
    EXPECT_EQ(ChunkPositions(20, 0), 3276);
}

}  // namespace
