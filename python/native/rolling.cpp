// The native loop behind duostat.rolling: one export of the duostat library
// called at every shift 0 .. length - 1 of two series, the shifts spread over
// threads.
//
// The helper does not link the library: the Python module passes the address
// of the export that it has loaded itself, so that a rolling run and single
// calls always go through the same library. The library keeps no state and
// may be called from any number of threads at once, so each result is the
// bits of the same call made alone, whatever the number of threads.
//
// No Python C API is used: the module loads this file with ctypes, which
// releases the interpreter's lock for the duration of the call.
#include "rolling.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A thread is worth starting for about this many window values (a few
// hundred microseconds of Pearson); fewer are done by fewer threads.
constexpr int64_t MIN_VALUES_PER_THREAD = int64_t{1} << 16;
// Shifts are handed out in chunks, several per thread so that threads that
// finish early take over from slower ones; no chunk is larger than this.
constexpr int32_t MAX_CHUNK = 4096;
constexpr int32_t CHUNKS_PER_THREAD = 8;
constexpr int32_t MAX_THREADS = 1024;

struct Run {
    DuostatMeasure measure;
    const double* x;
    int32_t xForward;
    const double* y;
    int32_t yForward;
    int32_t length;
    int32_t period;
    int32_t output;
    double* results;
    int32_t chunk;
    std::atomic<int64_t> next{0};  // 64 bits: claims past the end cannot wrap
};

void Work(Run& run) {
    for (;;) {
        // Relaxed is enough: the claim only has to be unique; the results
        // reach the caller through the joins.
        const int64_t claimed = run.next.fetch_add(run.chunk, std::memory_order_relaxed);
        if (claimed >= run.length) {
            return;
        }
        const int32_t first = static_cast<int32_t>(claimed);
        const int32_t end = first + std::min(run.chunk, run.length - first);
        for (int32_t shift = first; shift < end; ++shift) {
            run.results[shift] =
                run.measure(run.x, run.xForward, run.y, run.yForward, run.length, shift, run.period, run.output);
        }
    }
}

int32_t ThreadCount(int32_t length, int32_t period, int32_t jobs) {
    const int64_t window = std::max<int64_t>(1, std::min<int64_t>(period, length));
    const int64_t worthwhile = 1 + int64_t{length} * window / MIN_VALUES_PER_THREAD;
    return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>({jobs, worthwhile, length, MAX_THREADS})));
}

}  // namespace

void DuostatRolling(DuostatMeasure measure, const double* x, int32_t xForward, const double* y, int32_t yForward,
                    int32_t length, int32_t period, int32_t output, double* results, int32_t jobs) {
    if (measure == nullptr || results == nullptr || length < 1) {
        return;
    }
    const int32_t threads = ThreadCount(length, period, jobs);
    Run run{measure, x, xForward, y, yForward, length, period, output, results, 1};
    const int32_t chunks = threads * CHUNKS_PER_THREAD;
    run.chunk = std::max<int32_t>(1, std::min<int32_t>(MAX_CHUNK, length / chunks + (length % chunks != 0)));

    std::vector<std::thread> helpers;
    try {
        helpers.reserve(static_cast<size_t>(threads - 1));
        for (int32_t i = 1; i < threads; ++i) {
            helpers.emplace_back(Work, std::ref(run));
        }
    } catch (const std::system_error&) {
        // Fewer threads: the ones running take the remaining chunks.
    } catch (const std::bad_alloc&) {
    }
    Work(run);
    for (std::thread& helper : helpers) {
        helper.join();
    }
}
