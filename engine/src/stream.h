// A stream: the rolling run of one pair of series that is given its rows a
// few at a time, each row answered as it comes (DuostatStreamPush).
//
// The stream is the sliding driver's own state carried from push to push:
// a RollingScratch (the window's members, the measure's totals and the
// copies the per-window paths use) and a buffer of the rows that the next
// steps read, whose start is the run's step 0 until the stream holds more
// than that, and is moved on as old rows are dropped. Each push hands its
// rows to RollSteps as the next steps of one run over the buffer, so that
// every value is the one the rolling run computes at that row, by the same
// functions, and a push costs what those steps cost in DuostatRolling.
// Pearson's run computes every window afresh, and a stream of Pearson
// computes each row's window with the run's own function for one window
// (PearsonWindow), keeping the window's count of missing rows, or its
// complete rows, from row to row.
//
// The buffer keeps the last `period` rows (the oldest is the one the next
// step takes out of the window) and room for up to max(period, MIN_SLACK)
// more, so that dropping the old rows, a copy of `period` rows, happens
// once per that many rows pushed: memory stays bounded by the period and
// the copy costs at most one row per row pushed.
#ifndef DUOSTAT_ENGINE_STREAM_H
#define DUOSTAT_ENGINE_STREAM_H

#include <cstdint>
#include <vector>

#include "duostat_engine.h"
#include "rolling.h"

namespace duostat_engine {

// The least room for rows beyond the period's.
constexpr std::int64_t STREAM_MIN_SLACK = 256;

// The snapshot (DuostatStreamSave), all little-endian:
//   magic "DSTR", version (uint32);
//   measure, missing, period, minPeriods, rules, mode, outputCount (int32);
//   the outputs (int32 each);
//   rows pushed, rows held (int64): held = min(rows, period - 1), the rows
//   the next window still needs, which a loaded stream steps through again
//   to form its window, as a thread of DuostatRolling does at the start of
//   its chunk;
//   x of the rows held, then y (the doubles' bits, uint64 each);
//   FNV-1a (64 bits) of every byte before it.
constexpr std::uint32_t STREAM_SNAPSHOT_VERSION = 1;
constexpr char STREAM_SNAPSHOT_MAGIC[4] = {'D', 'S', 'T', 'R'};

}  // namespace duostat_engine

namespace duostat_engine {

// What a stream of Pearson keeps to compute each row's window on its own
// (PearsonWindow, as the rolling run computes a window that it does not
// batch), where the run would count the window's missing rows, or copy its
// complete rows, afresh for every call.
struct StreamPearson {
    // Rows with a NaN among the buffer's last `period` (not under omit).
    std::int64_t missing = 0;
    // Under omit, the complete rows, oldest first, with each one's number in
    // the stream; first .. end - 1 are those of the window so far. The room
    // is compacted and grown as the stream's buffer is.
    std::vector<double> x, y;
    std::vector<std::int64_t> row;
    std::int64_t first = 0, end = 0;
    SignificanceTerm significance;
};

}  // namespace duostat_engine

struct DuostatStream {
    DuostatPlan plan;                   // newestFirst 0, threads 1, no progress
    std::vector<std::int32_t> outputs;  // as DuostatRolling's
    std::int64_t rows = 0;              // rows pushed
    // Rows rows - held .. rows - 1 at 0 .. held - 1; x.size() is the room.
    std::vector<double> x, y;
    std::int64_t held = 0;
    // Output j of the buffer's row i at values[j * x.size() + i].
    std::vector<double> values;
    duostat_engine::RollingScratch scratch;
    duostat_engine::StreamPearson pearson;
};

#endif  // DUOSTAT_ENGINE_STREAM_H
