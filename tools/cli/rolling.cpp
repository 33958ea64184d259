/*
 * Calls the library's functions for every cell at every position of a run and hands the results on
 * in order. Roll cuts the positions into chunks and, with one thread, computes, prepares and
 * delivers them in a plain loop. Otherwise workers claim chunks by number and fill a ring of
 * slots, while the calling thread waits for each chunk in turn, delivers it and so frees its slot.
 * One mutex guards the counters, the slot marks, the stop flag and the first error; the chunks
 * themselves are filled and delivered outside it.
 */
#include "rolling.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace duostat_cli {

std::int32_t RollingEnd(std::int32_t length, const CallShape& shape, bool fullWindows) {
    if (!fullWindows) return length;
    // As a 64-bit difference: period may be anything up to INT32_MAX.
    const std::int64_t end = static_cast<std::int64_t>(length) - shape.period + 1;
    // Length 10 and period 4 give end 7, so shifts 0 to 6 hold full windows. Period 20 gives -9,
    // which is raised to the first shift and so leaves no positions.
    return static_cast<std::int32_t>(std::max<std::int64_t>(end, shape.shift));
}

std::int32_t ChunkPositions(std::int32_t period, std::size_t cellCount) {
    constexpr double WORK = 1 << 16;  // calls times window size
    // Period 100 with 5 cells costs 500 per position, which gives chunks of 65536 / 500, cut to
    // 131 positions. Raising small periods to 8 and the cell count to 1 keeps the divisor
    // positive.
    const double perPosition = static_cast<double>(std::max<std::size_t>(cellCount, 1)) *
                               static_cast<double>(std::max<std::int32_t>(period, 8));
    return static_cast<std::int32_t>(std::min(16384.0, std::max(16.0, WORK / perPosition)));
}

namespace {

void Compute(const RollingRun& run, std::int32_t firstShift, std::int32_t count, RollingChunk& chunk) {
    const std::vector<Cell>& cells = *run.cells;
    chunk.firstShift = firstShift;
    chunk.count = count;
    chunk.values.resize(static_cast<std::size_t>(count) * cells.size());
    chunk.text.clear();
    const std::int32_t xForward = run.shape.xForward ? 1 : 0;
    const std::int32_t yForward = run.shape.yForward ? 1 : 0;
    double* out = chunk.values.data();
    for (std::int32_t p = 0; p < count; ++p) {
        for (const Cell& cell : cells) {
            *out++ = run.exports->functions[cell.measure](run.x, xForward, run.y, yForward, run.length, firstShift + p,
                                                          run.shape.period, OUTPUT_KINDS[cell.kind].number);
        }
    }
}

}  // namespace

void Roll(const RollingRun& run, int jobs, std::int32_t chunkPositions,
          const std::function<void(RollingChunk&)>& prepare, const std::function<void(const RollingChunk&)>& deliver,
          const std::function<void(std::int64_t)>& progress) {
    // It is used as a divisor below, so it must be at least 1.
    chunkPositions = std::max<std::int32_t>(chunkPositions, 1);
    const std::int32_t first = run.shape.shift;
    const std::int64_t positions = std::max<std::int64_t>(0, static_cast<std::int64_t>(run.endShift) - first);
    // Rounds up: 1000 positions in chunks of 300 make 4 chunks, the last with 100.
    const std::int64_t chunkCount = (positions + chunkPositions - 1) / chunkPositions;
    auto shiftOf = [&](std::int64_t chunk) { return static_cast<std::int32_t>(first + chunk * chunkPositions); };
    auto countOf = [&](std::int64_t chunk) {
        return static_cast<std::int32_t>(std::min<std::int64_t>(chunkPositions, positions - chunk * chunkPositions));
    };

    const int threads =
        static_cast<int>(std::min<std::int64_t>(std::max(jobs, 1), std::max<std::int64_t>(chunkCount, 1)));
    if (threads <= 1) {
        RollingChunk chunk;
        std::int64_t done = 0;
        for (std::int64_t c = 0; c < chunkCount; ++c) {
            Compute(run, shiftOf(c), countOf(c), chunk);
            prepare(chunk);
            deliver(chunk);
            done += chunk.count;
            progress(done);
        }
        return;
    }

    // Chunk c is computed into slot c % slots.size(), and may be started
    // only once chunk c - slots.size() has been handed on.
    std::vector<RollingChunk> slots(static_cast<std::size_t>(threads) * 2 + 2);
    const std::int64_t slotCount = static_cast<std::int64_t>(slots.size());
    std::vector<std::int64_t> readyChunk(slots.size(), -1);
    std::mutex mutex;
    std::condition_variable ready, space;
    std::int64_t next = 0, delivered = 0;
    std::atomic<std::int64_t> done{0};
    bool stop = false;
    std::exception_ptr error;

    auto work = [&]() {
        for (;;) {
            std::int64_t c;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // With 2 threads there are 6 slots, so chunk 6 waits until chunk 0, which uses the
                // same slot, has been delivered.
                space.wait(lock, [&] { return stop || next >= chunkCount || next < delivered + slotCount; });
                if (stop || next >= chunkCount) return;
                c = next++;
            }
            RollingChunk& chunk = slots[static_cast<std::size_t>(c % slotCount)];
            try {
                Compute(run, shiftOf(c), countOf(c), chunk);
                prepare(chunk);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                // Only the first error is kept. Both conditions are notified, since the caller may
                // be waiting for a chunk and other workers for room.
                if (!error) error = std::current_exception();
                stop = true;
                ready.notify_all();
                space.notify_all();
                return;
            }
            done += chunk.count;
            std::lock_guard<std::mutex> lock(mutex);
            // Marking the slot under the mutex, after it is filled, makes its contents visible to
            // the calling thread.
            readyChunk[static_cast<std::size_t>(c % slotCount)] = c;
            ready.notify_all();
        }
    };

    std::vector<std::thread> pool;
    // Whatever happens here, the threads are stopped and joined before the
    // slots they write go away.
    struct Joiner {
        // Declared after the pool and the slots, this is destroyed before them, also when a
        // callback throws.
        std::vector<std::thread>& pool;
        std::mutex& mutex;
        bool& stop;
        std::condition_variable& space;
        ~Joiner() {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stop = true;
            }
            space.notify_all();
            for (std::thread& t : pool) t.join();
        }
    } joiner{pool, mutex, stop, space};
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);

    for (std::int64_t c = 0; c < chunkCount; ++c) {
        const std::size_t slot = static_cast<std::size_t>(c % slotCount);
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (readyChunk[slot] != c && !error) {
                // The wait is cut into 100 ms steps so that progress is still reported during a
                // slow chunk, with the mutex released so that workers are not held up.
                if (!ready.wait_for(lock, std::chrono::milliseconds(100),
                                    [&] { return readyChunk[slot] == c || error; })) {
                    lock.unlock();
                    progress(done.load());
                    lock.lock();
                }
            }
            if (error) break;
        }
        // No lock is needed: the slot cannot be claimed again until `delivered` moves on below.
        deliver(slots[slot]);
        progress(done.load());
        {
            std::lock_guard<std::mutex> lock(mutex);
            readyChunk[slot] = -1;
            delivered = c + 1;
        }
        space.notify_all();
    }
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> lock(mutex);
        failure = error;
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace duostat_cli
