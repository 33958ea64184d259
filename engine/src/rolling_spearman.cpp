// Spearman's rolling windows from ranks kept as the window slides.
//
// Twice a midrank, 2 less + equal + 1 (equal counting itself), is an
// integer. When a value leaves, every member above it loses 2 of its twice
// rank and every equal one 1; when one enters, they gain as much, and the
// new member's own twice rank comes from the same comparisons. Each member
// keeps only the difference of its twice ranks, 2 rx - 2 ry, which is all
// that D needs. The tie sums change by the run that the value leaves or
// joins (a run of t to t + 1 adds 3t(t + 1) to the sum of t^3 - t), and
// 4 D = sum (2 rx - 2 ry)^2 is added up again over the updated members.
// Everything is an exact integer: for windows of at most
// RANK_SUMS_EXACT_MAX_WINDOW values the library's rank sums are exact in
// any order (spearman_ranks.h), so these are its values, and
// SpearmanFromRankSums gives the export's bits.
//
// A NaN compares false with everything, so it moves no rank and joins no
// run: the members' ranks stay those among the values that are not NaN. A
// window that holds a NaN has ranks that depend on where the library's
// sort leaves each NaN; under DUOSTAT_MISSING_LIBRARY such a window is
// ranked by the library's own routine instead, and the kept ranks are
// right again once the NaN has left.

#include "engine_seam.h"
#include "rolling_driver.h"

namespace duostat_engine {
namespace {

// One series' side of a slide: the tie sum and the NaN count updated for
// the leaving value `leaving` (when `leaves`) and the entering `entering`
// (when `enters`) from the counts over the m members that stay; returns
// the entering value's twice rank (0 for a NaN). Of the m' members whose
// value is not a NaN, `equal` lie at the value and the rise counts the
// others above it twice, so rise = 2 (m' - below - equal) + equal and the
// twice rank 2 below + equal + 2 is 2 m' - rise + 2.
std::int64_t UpdateSeries(const RankCounts& c, bool leaves, double leaving, bool enters, double entering,
                          std::int64_t m, std::int64_t& ties, std::int64_t& nans) {
    if (leaves) {
        if (leaving == leaving) {
            const std::int64_t equal = 2 * c.leavingNotAbove - c.leavingRise;
            ties -= 3 * equal * (equal + 1);
        } else {
            --nans;
        }
    }
    if (!enters) return 0;
    if (entering != entering) {
        ++nans;
        return 0;
    }
    const std::int64_t equal = 2 * c.enteringNotAbove - c.enteringRise;
    ties += 3 * equal * (equal + 1);
    return 2 * (m - nans) - c.enteringRise + 2;
}

// Spearman's measure for the driver (rolling_driver.h); STATISTIC for
// the statistic rules, under which a window whose x or y is one run of n
// equal values (a tie sum of n^3 - n) has no value.
template <bool STATISTIC>
struct SpearmanSteps {
    using Totals = SpearmanTotals;
    static constexpr bool RANK_DIFFERENCES = true;

    static void Slide(const Kernels& kernels, const StepRows& rows, WindowMembers& members, SpearmanTotals& totals) {
        const bool enters = rows.enters, leaves = rows.leaves;
        const double xe = rows.x, ye = rows.y;
        if (!enters && !leaves) return;
        // A pair of NaN stands for a value that is not there.
        const double none = LibraryNaN();
        const double xo = leaves ? members.X()[0] : none, yo = leaves ? members.Y()[0] : none;
        const std::int64_t first = leaves ? 1 : 0;
        const std::int64_t m = members.Size() - first;
        const RankSlide slide =
            kernels.rankSlide(members.X() + first, members.Y() + first, members.RankDifferences() + first, m, xo, yo,
                              enters ? xe : none, enters ? ye : none);
        if (leaves) members.DropOldest();
        // The NaN counts below are those of the members that stay once the
        // leaving value's is taken away.
        const std::int64_t xRank = UpdateSeries(slide.x, leaves, xo, enters, xe, m, totals.xTies, totals.xNaN);
        const std::int64_t yRank = UpdateSeries(slide.y, leaves, yo, enters, ye, m, totals.yTies, totals.yNaN);
        totals.quadrupleD = slide.quadrupleD;
        if (enters) {
            const std::int64_t difference = xRank - yRank;
            totals.quadrupleD += difference * difference;
            members.Push(xe, ye, difference);
        }
    }

    // The significance takes its log-gamma terms from the thread's
    // SignificanceTerm, formed once per window size.
    struct Now {
        duostat::RankSums sums;
        SignificanceTerm* significance;
        bool complete;  // no member is a NaN: the tie sums are those of all n values
        double Output(std::int32_t output, std::int32_t n) const {
            if (STATISTIC && complete) {
                const double all = (static_cast<double>(n) * n - 1.0) * n;
                if (sums.xTieSum == all || sums.yTieSum == all) return LibraryNaN();
            }
            if (output != Significance || significance == nullptr) {
                return duostat::SameNaN(duostat::SpearmanFromRankSums(sums, n, output));
            }
            const double term = significance->For(n, duostat::SpearmanSignificanceTerm);
            return duostat::SameNaN(duostat::SpearmanFromRankSums(sums, n, output, term));
        }
        // Spearman has no statistics of the engine's.
        bool Statistic(std::int32_t, std::int32_t, double&) const { return false; }
    };

    static Now ValuesOf(const SpearmanTotals& totals, const WindowMembers& members, RollingScratch& scratch) {
        if (totals.xNaN == 0 && totals.yNaN == 0) {
            return {{static_cast<double>(totals.xTies), static_cast<double>(totals.yTies),
                     0.25 * static_cast<double>(totals.quadrupleD)},
                    &scratch.spearmanSignificance,
                    true};
        }
        // The library's own ranking of the window, its members in window
        // order.
        const Pairs w = members.InWindowOrder();
        const std::int32_t n = static_cast<std::int32_t>(w.n);
        const duostat::Window window = {w.x, w.y, w.xStep, w.yStep, n};
        if (scratch.xRanks.size() < static_cast<std::size_t>(n)) {
            scratch.xRanks.resize(static_cast<std::size_t>(n));
            scratch.yRanks.resize(static_cast<std::size_t>(n));
        }
        return {duostat::ComputeRankSums(window, scratch.xRanks.data(), scratch.yRanks.data()),
                &scratch.spearmanSignificance, false};
    }
};

}  // namespace

void RollSpearman(const RollingJob& job, const Kernels& kernels, std::int64_t begin, std::int64_t end,
                  RollingScratch& scratch) {
    if (job.plan->rules == DUOSTAT_RULES_STATISTIC) {
        RollSliding<SpearmanSteps<true>>(job, kernels, begin, end, scratch, scratch.spearman);
    } else {
        RollSliding<SpearmanSteps<false>>(job, kernels, begin, end, scratch, scratch.spearman);
    }
}

}  // namespace duostat_engine
