// A rolling run: the chosen cells at every window position, computed in
// chunks of consecutive positions, spread over threads, and handed on in
// the order of the positions, whatever the number of threads.
#ifndef DUOSTAT_CLI_ROLLING_H
#define DUOSTAT_CLI_ROLLING_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "measures.h"

namespace duostat_cli {

// What is rolled: the series, the cells, and the positions shape.shift,
// shape.shift + 1, ..., endShift - 1, each called with shape's period and
// flags, as a host indicator calls the library at every bar.
struct RollingRun {
    const Exports* exports = nullptr;
    const std::vector<Cell>* cells = nullptr;
    const double* x = nullptr;
    const double* y = nullptr;
    std::int32_t length = 0;
    CallShape shape;
    std::int32_t endShift = 0;
};

// The end of the positions: every shift up to the last row (length), or
// with `fullWindows` only those whose window holds `shape.period` pairs
// (length - period + 1; at most shape.shift when there is none).
std::int32_t RollingEnd(std::int32_t length, const CallShape& shape, bool fullWindows);

// The row whose label names the window at `shift`: the newest row of the
// x window, at its reference end (row shift when x is forward, row
// length - 1 - shift when it is backward).
inline std::int32_t LabelRow(std::int32_t length, const CallShape& shape, std::int32_t shift) {
    return shape.xForward ? shift : length - 1 - shift;
}

// Consecutive positions and their values: values[p * cells + c] is cell c
// at shift firstShift + p. `text` is for the chunk's own use (the CSV
// lines of its positions).
struct RollingChunk {
    std::int32_t firstShift = 0;
    std::int32_t count = 0;
    std::vector<double> values;
    std::string text;
};

// Positions per chunk: about the same work per chunk (calls times window
// size), enough chunks for the threads to share, few enough that handing
// them on costs nothing beside the calls.
std::int32_t ChunkPositions(std::int32_t period, std::size_t cellCount);

// Computes every chunk of `run`, `chunkPositions` positions each (the last
// one may hold fewer). With `jobs` 1 everything happens on the calling
// thread, one chunk after the other; with more, `jobs` threads compute the
// chunks and run `prepare` on each (it must be safe to call from several
// threads at once), while the calling thread hands them to `deliver` in
// order of their positions. Either way every value is the one call that
// the library returns for it, so `deliver` sees the same chunks for every
// `jobs`. `progress` is called on the calling thread now and then with the
// number of positions done. At most two chunks per thread (and two more)
// are held at once. An exception from any of the callbacks ends the run and is thrown
// here, after every thread has stopped.
void Roll(const RollingRun& run, int jobs, std::int32_t chunkPositions,
          const std::function<void(RollingChunk&)>& prepare, const std::function<void(const RollingChunk&)>& deliver,
          const std::function<void(std::int64_t)>& progress);

}  // namespace duostat_cli

#endif
