// Sixteen threads call every export for every output on the same arrays at
// once, for about two seconds. Each result must be the bits that the same
// call gives when made alone, and the arrays must be unchanged afterwards.
// Under ThreadSanitizer any write to the shared arrays, or to any data shared
// between calls, is reported as a race with the other threads' reads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "duostat.h"
#include "exports.h"
#include "test_support.h"

namespace {

using namespace duostat_test;

constexpr int THREADS = 16;
constexpr int LENGTH = 720;
constexpr auto RUN_TIME = std::chrono::seconds(2);

// Arrays that every thread reads: continuous values at the start, heavy
// ties in the middle, NaN, infinities and signed zeros near the end.
void FillShared(std::vector<double>& x, std::vector<double>& y) {
    std::mt19937_64 random(2024);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> small(0, 4);
    x.resize(LENGTH);
    y.resize(LENGTH);
    for (int i = 0; i < LENGTH; ++i) {
        if (i < 400) {
            x[i] = normal(random);
            y[i] = 0.5 * x[i] + normal(random);
        } else {
            x[i] = small(random);
            y[i] = small(random) - 0.25 * x[i];
        }
    }
    x[650] = NaN;
    y[655] = Inf;
    x[660] = -Inf;
    x[670] = -0.0;
    y[671] = 0.0;
}

struct Window {
    int xForward, yForward, shift, period;
};
// Windows of 6 to 720 pairs over the shared arrays, both directions and
// mixed; the last ones include the NaN, the infinities and the zeros.
const Window WINDOWS[] = {
    {1, 1, 0, LENGTH}, {0, 1, 13, 250}, {1, 0, 100, 40}, {0, 0, 3, 6},    {7, -1, 400, 90},
    {1, 1, 600, 200},  {0, 0, 0, 75},   {1, 0, 640, 30}, {-1, 1, 2, 333},
};

struct Call {
    const Export* e;
    Window w;
    int output;
    std::uint64_t expected;
};

TEST(Concurrency, SixteenThreadsGetTheBitsOfASingleThread) {
    std::vector<double> x, y;
    FillShared(x, y);
    const std::vector<double> xBefore = x, yBefore = y;

    std::vector<Call> calls;
    for (const Export& e : EXPORTS) {
        for (const Window& w : WINDOWS) {
            for (int output = 0; output <= e.lastOutput; ++output) {
                const double alone =
                    e.function(x.data(), w.xForward, y.data(), w.yForward, LENGTH, w.shift, w.period, output);
                calls.push_back({&e, w, output, Bits(alone)});
            }
        }
    }

    // Every thread starts when all are ready, then goes round the calls from
    // its own starting point until the time is up, at least once round.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<long> callsMade(THREADS, 0);
    std::vector<long> mismatches(THREADS, 0);
    std::vector<std::string> firstMismatch(THREADS);
    const double* const xShared = x.data();
    const double* const yShared = y.data();
    auto work = [&](int thread) {
        ready.fetch_add(1);
        while (!go.load()) std::this_thread::yield();
        const auto deadline = std::chrono::steady_clock::now() + RUN_TIME;
        const std::size_t count = calls.size();
        std::size_t next = (static_cast<std::size_t>(thread) * 7) % count;
        long made = 0;
        while (made < static_cast<long>(count) || std::chrono::steady_clock::now() < deadline) {
            for (int burst = 0; burst < 16; ++burst, ++made) {
                const Call& c = calls[next];
                next = next + 1 == count ? 0 : next + 1;
                const double result = c.e->function(xShared, c.w.xForward, yShared, c.w.yForward, LENGTH, c.w.shift,
                                                    c.w.period, c.output);
                if (Bits(result) != c.expected) {
                    if (mismatches[thread]++ == 0) {
                        firstMismatch[thread] = std::string(c.e->name) + " shift " + std::to_string(c.w.shift) +
                                                " period " + std::to_string(c.w.period) + " output " +
                                                std::to_string(c.output) + ": " + Show(result);
                    }
                }
            }
        }
        callsMade[thread] = made;
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) threads.emplace_back(work, t);
    while (ready.load() < THREADS) std::this_thread::yield();
    go.store(true);
    for (std::thread& t : threads) t.join();

    long total = 0;
    for (int t = 0; t < THREADS; ++t) {
        total += callsMade[t];
        EXPECT_EQ(mismatches[t], 0) << "thread " << t << ", first: " << firstMismatch[t];
    }
    EXPECT_EQ(std::memcmp(x.data(), xBefore.data(), LENGTH * sizeof(double)), 0) << "x was written";
    EXPECT_EQ(std::memcmp(y.data(), yBefore.data(), LENGTH * sizeof(double)), 0) << "y was written";
    std::printf("%ld calls on %d threads\n", total, THREADS);
}

}  // namespace
