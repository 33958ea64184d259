// Kendall's rolling windows from pair counts kept as the window slides.
//
// The three counts of a window (kendall_counts.h) are sums over its pairs
// of members, each pair counted by the library's pair rule, which is
// symmetric in the two members and depends on nothing else. So when a
// member leaves, the counts lose exactly its pairs with the members that
// stay, and when one enters they gain its pairs with them: two passes of
// one value against the window per step, in exact 64-bit integers, and the
// counts are those the library forms for the window, whatever its order
// and whichever of its routines the library would take. KendallFromCounts
// then gives the export's bits. While neither the window nor the two
// values hold a NaN or an infinity, both passes are the finite rule fused
// into one. The same passes count the members equal to each value, which
// keep the tie runs' sums of the engine's statistics (kendall_statistics.h).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "duostat_engine.h"
#include "engine_seam.h"
#include "kendall_statistics.h"
#include "rolling_driver.h"

namespace duostat_engine {
namespace {

inline bool Finite(double v) { return v - v == 0.0; }

inline void Add(duostat::PairCounts& totals, const duostat::PairCounts& c) {
    totals.concordance += c.concordance;
    totals.xUntied += c.xUntied;
    totals.yUntied += c.yUntied;
}

inline void TakeAway(duostat::PairCounts& totals, const duostat::PairCounts& c) {
    totals.concordance -= c.concordance;
    totals.xUntied -= c.xUntied;
    totals.yUntied -= c.yUntied;
}

// A finite value of one series joins (leaves) its run among the members
// that stay, `equal` of which hold the same value; a NaN or an infinity
// belongs to no run.
inline void Join(TieSums& sums, double v, std::int64_t equal) {
    if (Finite(v)) JoinRun(sums, equal);
}

inline void Leave(TieSums& sums, double v, std::int64_t equal) {
    if (Finite(v)) LeaveRun(sums, equal);
}

// Whether the job asks for one of the engine's statistics.
bool AsksStatistics(const RollingJob& job) {
    for (std::int32_t j = 0; j < job.outputCount; ++j) {
        if (IsKendallStatistic(job.outputs[j])) return true;
    }
    return false;
}

// Whether the job asks for the library's significance or normal score.
bool AsksScore(const RollingJob& job) {
    for (std::int32_t j = 0; j < job.outputCount; ++j) {
        if (job.outputs[j] == Significance || job.outputs[j] == NormalScore) return true;
    }
    return false;
}

// The pair (a, b) against the m members x, y: the finite pair rule when
// every value is finite (each member that differs from a counts as untied
// in x, so the others equal a), the general one otherwise.
inline MemberCounts CountAgainst(const Kernels& kernels, bool finite, const double* x, const double* y, std::int64_t m,
                                 double a, double b) {
    if (!finite) return kernels.pairCounts(x, y, m, a, b);
    const duostat::PairCounts c = kernels.finitePairCounts(x, y, m, a, b);
    return {c, m - c.xUntied, m - c.yUntied};
}

// The values of a window of a run that asks for none of the engine's
// statistics: its counts alone.
struct CountsNow {
    duostat::PairCounts counts;

    double Output(std::int32_t output, std::int32_t n) const {
        return duostat::SameNaN(duostat::KendallFromCounts(counts, n, output));
    }
    bool Statistic(std::int32_t, std::int32_t, double&) const { return false; }
};

// Kendall's measure for the driver (rolling_driver.h). With TIES, beside
// the pair counts it keeps each series' tie sums over its finite values: a
// window with no NaN or infinity then has the sums of its own tie runs,
// from which its statistics follow without a copy or a sort. A run that
// asks for none of the statistics keeps no tie sums and takes the slide
// without the equal counts, which is faster. With MEMO (always with TIES)
// short windows' outputs are remembered (ValuesWithStatistics).
template <bool TIES, bool MEMO = TIES>
struct KendallSteps {
    using Totals = KendallTotals;
    static constexpr bool RANK_DIFFERENCES = false;

    DUOSTAT_ENGINE_SLIDE static void Slide(const Kernels& kernels, const StepRows& rows, WindowMembers& members,
                                           KendallTotals& totals) {
        const bool enters = rows.enters, leaves = rows.leaves;
        const double xe = rows.x, ye = rows.y;
        const bool enteringFinite = Finite(xe) && Finite(ye);
        if (leaves) {
            const double xo = members.X()[0], yo = members.Y()[0];
            const double* x = members.X() + 1;
            const double* y = members.Y() + 1;
            const std::int64_t m = members.Size() - 1;
            const bool leavingFinite = Finite(xo) && Finite(yo);
            const bool restFinite = totals.nonFinite - !leavingFinite == 0;
            if (enters && enteringFinite && leavingFinite && restFinite && !TIES) {
                Add(totals.counts, kernels.finiteSlide(x, y, m, xo, yo, xe, ye));
            } else if (enters && enteringFinite && leavingFinite && restFinite) {
                const SlideCounts slide = kernels.finiteSlideCounting(x, y, m, xo, yo, xe, ye);
                Add(totals.counts, slide.change);
                LeaveRun(totals.x, slide.xLeavingEqual);
                LeaveRun(totals.y, slide.yLeavingEqual);
                JoinRun(totals.x, slide.xEnteringEqual);
                JoinRun(totals.y, slide.yEnteringEqual);
            } else {
                const MemberCounts leaving = CountAgainst(kernels, leavingFinite && restFinite, x, y, m, xo, yo);
                TakeAway(totals.counts, leaving.counts);
                if (TIES) {
                    Leave(totals.x, xo, leaving.xEqual);
                    Leave(totals.y, yo, leaving.yEqual);
                }
                if (enters) {
                    const MemberCounts entering = CountAgainst(kernels, enteringFinite && restFinite, x, y, m, xe, ye);
                    Add(totals.counts, entering.counts);
                    if (TIES) {
                        Join(totals.x, xe, entering.xEqual);
                        Join(totals.y, ye, entering.yEqual);
                    }
                }
            }
            totals.nonFinite -= !leavingFinite;
            members.DropOldest();
        } else if (enters) {
            const MemberCounts entering = CountAgainst(kernels, enteringFinite && totals.nonFinite == 0, members.X(),
                                                       members.Y(), members.Size(), xe, ye);
            Add(totals.counts, entering.counts);
            if (TIES) {
                Join(totals.x, xe, entering.xEqual);
                Join(totals.y, ye, entering.yEqual);
            }
        }
        if (enters) {
            members.Push(xe, ye, 0);
            totals.nonFinite += !enteringFinite;
        }
    }

    // The values of a window. Every output is a function of the counts, n
    // and, for the statistics, finiteness and the tie sums (while
    // RunsFromSums takes them), so a run that asks for the statistics
    // remembers the outputs of recent windows by those words: windows of
    // continuous values repeat their counts often (a window of n pairs
    // without ties has only n (n - 1) / 2 + 1 of them), and the statistics'
    // probability costs far more than a window's slide at short periods.
    struct StatisticsNow {
        duostat::PairCounts counts;
        bool finite;
        TieSums x, y;
        KendallMemo* memo;  // null when nothing is remembered

        double Output(std::int32_t output, std::int32_t n) const {
            if (memo != nullptr && (memo->known >> output & 1u) != 0) return memo->values[output];
            const double value = duostat::SameNaN(duostat::KendallFromCounts(counts, n, output));
            Remember(output, value);
            return value;
        }
        // A window with a NaN or an infinity has no statistics; a finite one
        // takes them from its kept sums, unless those are too large to be
        // the per-window definition's doubles (which then depend on more
        // than the sums, and are not remembered).
        bool Statistic(std::int32_t output, std::int32_t n, double& value) const {
            if (!TIES) return false;
            const int slot = STATISTICS_SLOT + (output - DUOSTAT_ENGINE_KENDALL_TIE_SCORE);
            if (memo != nullptr && (memo->known >> slot & 1u) != 0) {
                value = memo->values[slot];
                return true;
            }
            if (!finite) {
                value = LibraryNaN();
                return true;
            }
            TieRuns xRuns, yRuns;
            if (!RunsFromSums(x, n, xRuns) || !RunsFromSums(y, n, yRuns)) return false;
            // The p-value a user reads is one of the other probabilities,
            // and the tie-corrected probability is that of the score: each
            // is formed once a window, whichever outputs ask for it.
            const std::int32_t basis = KendallStatisticBasis(output, n, xRuns, yRuns);
            if (basis != output) {
                Statistic(basis, n, value);
            } else if (output == DUOSTAT_ENGINE_KENDALL_TIE_P) {
                double score;
                Statistic(DUOSTAT_ENGINE_KENDALL_TIE_SCORE, n, score);
                value = TieCorrectedProbability(score);
            } else {
                value = KendallStatistic(output, counts, n, xRuns, yRuns);
            }
            Remember(slot, value);
            return true;
        }

      private:
        void Remember(int slot, double value) const {
            if (memo == nullptr) return;
            memo->values[slot] = value;
            memo->known |= 1u << slot;
        }
    };

    // The slots of the memo: the library's outputs 0 .. 3, then 100 .. 103.
    static constexpr int STATISTICS_SLOT = DUOSTAT_KENDALL_LAST_OUTPUT + 1;
    static_assert(STATISTICS_SLOT + 4 <= KENDALL_MEMO_VALUES, "every output has a slot");
    // Remembered windows per thread (a power of two), and the longest
    // window remembered: a window of 128 pairs has 8,129 values of S, and
    // beyond it the counts take more values than the memo holds many times
    // over, so that it would rarely find one. At period 20 the memo takes
    // the run with every output from 174 to 13 ms over 200,000 points
    // (duostat_engine_bench, RollingKendallAll/20/1).
    static constexpr std::size_t MEMO_SIZE = 2048;
    static constexpr std::int64_t MEMO_MAX_WINDOW = 128;

    // A run that asks for neither the statistics nor the library's scores
    // carries the counts alone from the slide to the outputs: no tie sums,
    // no memo and no statistic hook.
    using Now = typename std::conditional<MEMO, StatisticsNow, CountsNow>::type;

    static Now ValuesOf(const KendallTotals& totals, const WindowMembers& members, RollingScratch& scratch) {
        if constexpr (MEMO) {
            return ValuesWithStatistics(totals, members, scratch);
        } else {
            return CountsNow{totals.counts};
        }
    }

    static StatisticsNow ValuesWithStatistics(const KendallTotals& totals, const WindowMembers& members,
                                              RollingScratch& scratch) {
        StatisticsNow now = {totals.counts, totals.nonFinite == 0, totals.x, totals.y, nullptr};
        // One entry past the memo's holds a longer window's values for that
        // window alone, so that its statistics still share their score.
        if (scratch.kendallMemo.empty()) scratch.kendallMemo.assign(MEMO_SIZE + 1, KendallMemo{});
        if (members.Size() > MEMO_MAX_WINDOW) {
            if (!TIES) return now;
            now.memo = &scratch.kendallMemo[MEMO_SIZE];
            now.memo->known = 0;
            return now;
        }
        const std::uint64_t key[KENDALL_MEMO_KEY_WORDS] = {static_cast<std::uint64_t>(totals.counts.concordance),
                                                           static_cast<std::uint64_t>(totals.counts.xUntied),
                                                           static_cast<std::uint64_t>(totals.counts.yUntied),
                                                           static_cast<std::uint64_t>(members.Size()),
                                                           static_cast<std::uint64_t>(now.finite),
                                                           TIES ? totals.x.first : 0,
                                                           TIES ? totals.x.second : 0,
                                                           TIES ? totals.x.spread : 0,
                                                           TIES ? totals.y.first : 0,
                                                           TIES ? totals.y.second : 0,
                                                           TIES ? totals.y.spread : 0};
        std::uint64_t hash = 0;
        for (std::uint64_t word : key) hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
        KendallMemo& entry = scratch.kendallMemo[static_cast<std::size_t>(hash >> 40) & (MEMO_SIZE - 1)];
        bool same = true;
        for (int w = 0; w < KENDALL_MEMO_KEY_WORDS; ++w) same &= entry.key[w] == key[w];
        if (!same) {
            for (int w = 0; w < KENDALL_MEMO_KEY_WORDS; ++w) entry.key[w] = key[w];
            entry.known = 0;
        }
        now.memo = &entry;
        return now;
    }
};

// Whether the grid takes the rows of steps first .. end - 1: when every
// complete row is finite and, unless the policy leaves a row with a NaN out
// of every count (omit, or propagate, whose windows with one are all NaN),
// every row is complete. The passes take the rest, with the pair rule's
// every case.
bool GridTakes(const RollingJob& job, std::int64_t first, std::int64_t end, bool skipsMissing) {
    for (std::int64_t step = first; step < end; ++step) {
        const std::int64_t row = PositionOfStep(job, step);
        const double x = job.x[row], y = job.y[row];
        if (x != x || y != y) {
            if (!skipsMissing) return false;
        } else if (!Finite(x) || !Finite(y)) {
            return false;
        }
    }
    return true;
}

// The run of steps begin .. end - 1 with the window's counts kept in a
// RankGrid: in segments of SEGMENT_PERIODS periods of steps, each with the
// rows it reaches sorted once. The grid holds the complete members; under
// propagate the members with a NaN are counted (window.missing), their
// windows written NaN and the totals left stale meanwhile, as the driver
// leaves them. A segment that the grid does not take goes through the
// sliding driver (rolling_driver.h), which goes on from the window this
// leaves and leaves one this goes on from. Longer segments sort less often
// but hold more rows, so larger groups: segments of 1, 2 and 4 periods
// took 182, 158 and 189 ms at period 10,000 over 200,000 points
// (duostat_engine_bench RollingPeriods/1/10000/2, one pinned core).
constexpr std::int64_t SEGMENT_PERIODS = 2;

template <bool TIES>
void RollByGrid(const RollingJob& job, const Kernels& kernels, std::int64_t begin, std::int64_t end,
                RollingScratch& scratch) {
    using Steps = KendallSteps<TIES>;
    SlidingWindow& window = scratch.sliding;
    KendallTotals& totals = scratch.kendall;
    RankGrid& grid = scratch.kendallGrid;
    const std::int64_t period = job.plan->period;
    const std::int64_t needed = NeededPairs(job);
    const bool omit = job.plan->missing == DUOSTAT_MISSING_OMIT;
    const bool propagate = job.plan->missing == DUOSTAT_MISSING_PROPAGATE;
    for (std::int64_t start = begin; start < end;) {
        const std::int64_t stop = std::min(end, start + SEGMENT_PERIODS * period);
        const bool goesOn = scratch.run == job.run && scratch.pair == job.pair && scratch.nextStep == start;
        const std::int64_t firstStep = goesOn ? window.firstStep : std::max<std::int64_t>(0, start - period + 1);
        // The segment's rows: the window before `start` and every step to `stop`.
        const std::int64_t first = std::max(firstStep, start - period);
        if (!GridTakes(job, first, stop, omit || propagate)) {
            RollSliding<Steps>(job, kernels, start, stop, scratch, totals);
            start = stop;
            continue;
        }
        const std::int64_t rows = stop - first;
        scratch.segmentX.resize(static_cast<std::size_t>(rows));
        scratch.segmentY.resize(static_cast<std::size_t>(rows));
        std::vector<unsigned char>& complete = scratch.segmentComplete;
        complete.resize(static_cast<std::size_t>(rows));
        for (std::int64_t r = 0; r < rows; ++r) {
            const std::int64_t row = PositionOfStep(job, first + r);
            const double x = job.x[row], y = job.y[row];
            const std::size_t at = static_cast<std::size_t>(r);
            complete[at] = x == x && y == y;
            // A row with a NaN is never in the grid: any value sorts it.
            scratch.segmentX[at] = complete[at] != 0 ? x : 0.0;
            scratch.segmentY[at] = complete[at] != 0 ? y : 0.0;
        }
        // The grid is built when first needed: a segment whose every window
        // holds a NaN under propagate never needs it.
        bool built = false;
        const auto ready = [&] {
            if (!built) grid.Build(scratch.segmentX.data(), scratch.segmentY.data(), rows);
            built = true;
        };
        // Row r of the segment joins the grid: its pairs with the members.
        const auto count = [&](std::int64_t r) {
            ready();
            const MemberCounts entering = grid.Against(r);
            Add(totals.counts, entering.counts);
            if (TIES) {
                JoinRun(totals.x, entering.xEqual);
                JoinRun(totals.y, entering.yEqual);
            }
            grid.Add(r);
        };
        // Row r enters the window: a member unless omitted. Under propagate
        // the totals wait while a member has a NaN (window.stale), as the
        // driver's do, and are counted again when the last one leaves.
        const auto enter = [&](std::int64_t r) {
            const std::size_t at = static_cast<std::size_t>(r);
            const std::int64_t row = PositionOfStep(job, first + r);
            if (complete[at] != 0) {
                if (!window.stale) count(r);
            } else if (omit) {
                return;
            } else {
                ++window.missing;
                window.stale = true;
            }
            window.members.Push(job.x[row], job.y[row], 0);
        };
        if (goesOn) {
            // The members before `start` (every row under propagate, the
            // complete ones under omit) join the grid, unless the totals
            // wait for a NaN to leave.
            if (!window.stale) {
                ready();
                for (std::int64_t r = 0; r < start - first; ++r) {
                    if (complete[static_cast<std::size_t>(r)] != 0) grid.Add(r);
                }
            }
        } else {
            window.members.Reset(LargestWindow(job), Steps::RANK_DIFFERENCES);
            window.missing = 0;
            window.stale = false;
            window.firstStep = firstStep;
            totals = KendallTotals{};
            for (std::int64_t step = firstStep; step < start; ++step) enter(step - first);
        }
        for (std::int64_t step = start; step < stop; ++step) {
            const std::int64_t leaving = step - period - first;
            if (step - period >= window.firstStep && (!omit || complete[static_cast<std::size_t>(leaving)] != 0)) {
                if (complete[static_cast<std::size_t>(leaving)] == 0) {
                    --window.missing;
                } else if (!window.stale) {
                    grid.Remove(leaving);
                    const MemberCounts counts = grid.Against(leaving);
                    TakeAway(totals.counts, counts.counts);
                    if (TIES) {
                        LeaveRun(totals.x, counts.xEqual);
                        LeaveRun(totals.y, counts.yEqual);
                    }
                }
                window.members.DropOldest();
            }
            enter(step - first);
            if (window.stale && window.missing == 0) {
                if (built) grid.Clear();
                totals = KendallTotals{};
                window.stale = false;
                for (std::int64_t s = std::max(window.firstStep, step - period + 1); s <= step; ++s) count(s - first);
            }
            const std::int64_t n = window.members.Size();
            const bool none = n < needed || window.missing > 0;
            const typename Steps::Now now =
                none ? typename Steps::Now{} : Steps::ValuesOf(totals, window.members, scratch);
            const std::int32_t size = static_cast<std::int32_t>(n);
            WriteOutputs(
                job, PositionOfStep(job, step), none, window.members.InWindowOrder(),
                [&](std::int32_t output) { return now.Output(output, size); }, scratch,
                [&](std::int32_t output, double& value) { return now.Statistic(output, size, value); });
        }
        scratch.run = job.run;
        scratch.pair = job.pair;
        scratch.nextStep = stop;
        start = stop;
    }
}

template <bool TIES, bool MEMO>
void RollWith(const RollingJob& job, const Kernels& kernels, std::int64_t begin, std::int64_t end,
              RollingScratch& scratch, KendallCounting counting) {
    // A segment's rows are numbered in 32 bits: SEGMENT_PERIODS + 1 periods
    // of them at most.
    static_assert((SEGMENT_PERIODS + 1) * KENDALL_GRID_MAX_WINDOW < (std::int64_t{1} << 31), "rows in 32 bits");
    const std::int64_t window = LargestWindow(job);
    const bool grid =
        counting == KendallCounting::GRID ||
        (counting == KendallCounting::CHOSEN && window >= KENDALL_GRID_MIN_WINDOW && window <= KENDALL_GRID_MAX_WINDOW);
    if (grid) {
        RollByGrid<TIES>(job, kernels, begin, end, scratch);
    } else {
        RollSliding<KendallSteps<TIES, MEMO>>(job, kernels, begin, end, scratch, scratch.kendall);
    }
}

}  // namespace

void RollKendall(const RollingJob& job, const Kernels& kernels, std::int64_t begin, std::int64_t end,
                 RollingScratch& scratch, KendallCounting counting) {
    // The same run always asks for the same outputs, so a thread's kept
    // window goes on with the totals of the same form.
    // The library's significance and normal score cost far more than a
    // short window's slide, so a run that asks for either remembers them
    // too; the coefficient and Fisher's z alone cost less than the memo.
    if (AsksStatistics(job)) {
        RollWith<true, true>(job, kernels, begin, end, scratch, counting);
    } else if (AsksScore(job)) {
        RollWith<false, true>(job, kernels, begin, end, scratch, counting);
    } else {
        RollWith<false, false>(job, kernels, begin, end, scratch, counting);
    }
}

}  // namespace duostat_engine
