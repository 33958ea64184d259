// The rolling runs behind DuostatRolling and DuostatRollingPairs: the plain
// definition (every window handed to the library's export) and the fast
// runs (one pass per window, incremental where the bits allow), which give
// the same bits.
//
// A fast run works in steps: step s adds the row of position s in time
// order, and of position count - 1 - s with newestFirst, so that in both
// orders the window of a step is the rows of the last `period` steps, and
// its values in window order are the steps read from the newest back.
#ifndef DUOSTAT_ENGINE_ROLLING_H
#define DUOSTAT_ENGINE_ROLLING_H

#include <cstdint>
#include <vector>

#include "duostat_engine.h"
#include "kendall_rank_grid.h"
#include "kendall_statistics.h"
#include "rolling_kernels.h"
#include "window_value.h"

namespace duostat_engine {

// Where a run writes: output j of position i goes to
// base[j * outputStride + i * positionStride].
struct Destination {
    double* base;
    std::int64_t outputStride;
    std::int64_t positionStride;
};

// One pair's rolling run, its arguments checked; no missing value remains
// to be raised. `run` and `pair` name it among every run of the process (a
// thread that goes on with the next steps of the same run keeps its state).
struct RollingJob {
    const DuostatPlan* plan;
    const double* x;
    const double* y;
    std::int64_t count;
    const std::int32_t* outputs;
    std::int32_t outputCount;
    Destination to;
    std::uint64_t run;
    std::int64_t pair;
};

// The shortest window (min(period, count)) from which Kendall's rolling
// run counts the pairs in the rank grid rather than by passes over the
// members. Evidence (duostat_engine_bench RollingPeriods/1/<period>/<1, 2>,
// the passes against the grid, 200,000 points on one pinned core, median
// of three interleaved rounds): period 500 72 against 106 ms, 700 98
// against 112 ms, 1,000 134 against 114 ms, 2,000 256 against 124 ms.
constexpr std::int64_t KENDALL_GRID_MIN_WINDOW = 800;
// The longest window that the grid counts: its segments' rows are numbered
// in 32 bits.
constexpr std::int64_t KENDALL_GRID_MAX_WINDOW = std::int64_t{1} << 28;

// The steps per chunk of a rolling run of `total` steps (jobs x `rows`)
// over the plan's threads: about four chunks per thread, so that threads
// that finish early take over from slower ones, and no chunk smaller than
// MIN_CHUNK_STEPS nor than MIN_CHUNK_WORK members visited (steps times the
// window; a Kendall or Spearman step counts twice, being about twice as
// slow per member as Pearson's), below which waking a thread costs more
// than it saves, so that a small run stays on the calling thread. A chunk
// that a thread does not go on from fills its window first (about a period
// of steps for Kendall and Spearman), so a chunk is kept to eight periods
// or more, but never so long that fewer chunks than threads remain: a long
// period splits into one piece per thread, each filling its window once.
// Evidence (python/bench/threads_speed.py, period 20, 5 threads): with
// chunks of 4,096 steps alone, 10,000 points took 1.19 times one thread
// (Pearson); at period 10,000 over 200,000 points, pieces of eight periods
// left three pieces and five threads gave 1.9 times one thread.
constexpr std::int64_t MIN_CHUNK_STEPS = 4096;
constexpr std::int64_t MIN_CHUNK_WORK = std::int64_t{1} << 18;
std::int64_t ChunkSteps(const DuostatPlan& plan, std::int64_t total, std::int64_t rows);

// The plain definition: positions first .. end - 1.
void RollPlain(const RollingJob& job, std::int64_t first, std::int64_t end);

// The window of a fast run in step order (the oldest step first), contiguous
// in memory: each row's pair (only the complete ones under
// DUOSTAT_MISSING_OMIT) and, for Spearman, the difference of the twice
// ranks of its two values.
// Space is reserved once for a window size and kept: pushing and dropping
// never allocate.
class WindowMembers {
  public:
    // Empties the window and makes room for `largest` members, with their
    // rank differences when `ranks`.
    void Reset(std::int64_t largest, bool ranks);
    std::int64_t Size() const { return tail_ - head_; }
    const double* X() const { return x_.data() + head_; }
    const double* Y() const { return y_.data() + head_; }
    std::int64_t* RankDifferences() { return rankDifference_.data() + head_; }
    // The window in window order: the newest member first.
    Pairs InWindowOrder() const { return {x_.data() + tail_ - 1, y_.data() + tail_ - 1, -1, -1, Size()}; }
    // Adds the newest member (its rank difference ignored unless kept).
    void Push(double x, double y, std::int64_t rankDifference);
    void DropOldest() { ++head_; }

  private:
    std::vector<double> x_, y_;
    std::vector<std::int64_t> rankDifference_;
    std::int64_t head_ = 0, tail_ = 0;
    std::int64_t capacity_ = 0;
    bool ranks_ = false;
};

// What the sliding runs keep of a window besides its members: the members
// with a NaN in either series (for the missing-value policy), where the
// members began, and whether the measure's totals were left behind while
// a NaN made every output NaN (rolling_driver.h).
struct SlidingWindow {
    WindowMembers members;
    std::int64_t missing = 0;    // members with a NaN in either series
    std::int64_t firstStep = 0;  // the first step added since the window was emptied
    bool stale = false;          // the totals are not those of the members
};

// Kendall's running totals (rolling_kendall.cpp).
struct KendallTotals {
    duostat::PairCounts counts;  // the three counts of the window's pairs
    std::int64_t nonFinite;      // members with a NaN or an infinity
    TieSums x, y;                // each series' tie runs over its finite values, in runs
                                 // that ask for the statistics
};

// One window's Kendall outputs, remembered by what they are functions of
// (rolling_kendall.cpp): the key, the outputs known, and their values.
constexpr int KENDALL_MEMO_KEY_WORDS = 11;
constexpr int KENDALL_MEMO_VALUES = 8;
struct KendallMemo {
    std::uint64_t key[KENDALL_MEMO_KEY_WORDS];
    std::uint32_t known;  // bit j: values[j] holds a value
    double values[KENDALL_MEMO_VALUES];
};

// Spearman's running totals (rolling_spearman.cpp): the NaN counts, and the
// tie sums and 4 D of the ranks among the values that are not NaN; each
// member's rank difference is kept beside it (WindowMembers).
struct SpearmanTotals {
    std::int64_t xNaN, yNaN;    // members whose x (y) is a NaN
    std::int64_t xTies, yTies;  // sum of t^3 - t over the runs of equal values
    std::int64_t quadrupleD;    // 4 D, the sum of the squared twice rank differences
};

// The log-gamma terms of a significance for windows of n pairs (the
// measure's SignificanceTerm), formed for the first window of that size and
// kept for the next: the full windows of a run all share one n. They depend
// on n alone, so a kept value stays right from run to run.
struct SignificanceTerm {
    std::int32_t n = 0;  // 0: none formed (a written window has two pairs or more)
    double value = 0.0;

    template <class Form>
    double For(std::int32_t size, Form form) {
        if (n != size) {
            value = form(size);
            n = size;
        }
        return value;
    }
};

// What a thread keeps from run to run: the sliding window and each
// measure's totals, which run and step they stand at, and the copies that
// the per-window paths use.
struct RollingScratch {
    SlidingWindow sliding;
    KendallTotals kendall{};
    SpearmanTotals spearman{};
    std::uint64_t run = 0;  // 0: no state to go on from
    std::int64_t pair = 0;
    std::int64_t nextStep = 0;  // the step after the last one done
    Gathered window, complete;
    std::vector<double> xRanks, yRanks;
    std::vector<duostat::DeviationSums> sums;
    std::vector<KendallMemo> kendallMemo;
    SignificanceTerm spearmanSignificance;
    RankGrid kendallGrid;                        // long Kendall windows (rolling_kendall.cpp)
    std::vector<double> segmentX, segmentY;      // the rows of the grid's segment
    std::vector<unsigned char> segmentComplete;  // 1 for a row without a NaN
};

// The calling thread's scratch.
RollingScratch& ThreadScratch();

// The fast run of steps begin .. end - 1 with `kernels`.
void RollSteps(const RollingJob& job, const Kernels& kernels, std::int64_t begin, std::int64_t end,
               RollingScratch& scratch);

// The measures' fast runs (RollSteps chooses); Kendall's and Spearman's
// are the sliding driver's (rolling_driver.h).
void RollPearson(const RollingJob& job, const Kernels& kernels, std::int64_t begin, std::int64_t end,
                 RollingScratch& scratch);
// How Kendall's run counts each window's pairs: CHOSEN by the window's
// length (KENDALL_GRID_MIN_WINDOW), or by PASSES of each leaving and entering
// pair over the members, or in a GRID over the ranks (kendall_rank_grid.h)
// at any length; the same counts, so the same bits, every way (the tests
// and benchmarks set them side by side).
enum class KendallCounting { CHOSEN, PASSES, GRID };
void RollKendall(const RollingJob& job, const Kernels& kernels, std::int64_t begin, std::int64_t end,
                 RollingScratch& scratch, KendallCounting counting = KendallCounting::CHOSEN);
void RollSpearman(const RollingJob& job, const Kernels& kernels, std::int64_t begin, std::int64_t end,
                  RollingScratch& scratch);

// One Pearson window on its own, its pairs `window` in window order (the
// steps of x and y alike), written at `position` of `job`: NaN for every
// output when `none`. The fast run's windows that do not go side by side,
// and each row of a stream.
void PearsonWindow(const RollingJob& job, const Kernels& kernels, std::int64_t position, bool none, const Pairs& window,
                   SignificanceTerm& significance, RollingScratch& scratch);

// Helpers of the fast runs.

// The position of step s, and so the row that it adds.
inline std::int64_t PositionOfStep(const RollingJob& job, std::int64_t step) {
    return job.plan->newestFirst != 0 ? job.count - 1 - step : step;
}

// The window of `position` in the caller's arrays, in window order.
Pairs WindowAt(const RollingJob& job, std::int64_t position);

// The fewest usable pairs a window needs: max(minPeriods, 2).
inline std::int64_t NeededPairs(const RollingJob& job) { return job.plan->minPeriods < 2 ? 2 : job.plan->minPeriods; }

// The largest window of the run: min(period, count).
inline std::int64_t LargestWindow(const RollingJob& job) {
    return job.plan->period < job.count ? job.plan->period : job.count;
}

// True when a row holds a NaN in either series.
inline bool RowMissing(const RollingJob& job, std::int64_t row) {
    return job.x[row] != job.x[row] || job.y[row] != job.y[row];
}

// What a run that keeps nothing for the engine's own statistics gives them.
struct NoStatistics {
    bool operator()(std::int32_t, double&) const { return false; }
};

// Writes every output of `position`: NaN for all when `none`; otherwise
// libraryValue(output) for the library's outputs (the caller's tail, its NaN
// made the library's) and, for the engine's own statistics, what
// statistic(output, value) sets when it returns true, else the per-window
// definition on `window`.
template <class LibraryValue, class Statistic = NoStatistics>
void WriteOutputs(const RollingJob& job, std::int64_t position, bool none, const Pairs& window,
                  LibraryValue libraryValue, RollingScratch& scratch, Statistic statistic = {}) {
    const std::int32_t last = LastOutputOf(job.plan->measure);
    double* at = job.to.base + position * job.to.positionStride;
    for (std::int32_t j = 0; j < job.outputCount; ++j) {
        const std::int32_t output = job.outputs[j];
        double value;
        if (none) {
            value = LibraryNaN();
        } else if (output <= last) {
            value = libraryValue(output);
        } else if (!statistic(output, value)) {
            value = WindowValue(job.plan->measure, output, window, scratch.window);
        }
        at[j * job.to.outputStride] = value;
    }
}

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_ROLLING_H
