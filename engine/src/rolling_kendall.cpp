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
// into one.

#include "engine_seam.h"
#include "rolling.h"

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

// Step s: the row of s enters (when it is a member), the row of s - period
// leaves (when it was one).
void Slide(const RollingJob& job, const Kernels& kernels, std::int64_t step, RollingScratch& scratch) {
    WindowMembers& members = scratch.members;
    WindowTotals& totals = scratch.totals;
    const StepRows rows = RowsOfStep(job, step, scratch);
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
        if (enters && enteringFinite && leavingFinite && restFinite) {
            Add(totals.counts, kernels.finiteSlide(x, y, m, xo, yo, xe, ye));
        } else {
            TakeAway(totals.counts, leavingFinite && restFinite ? kernels.finitePairCounts(x, y, m, xo, yo)
                                                                : kernels.pairCounts(x, y, m, xo, yo));
            if (enters) {
                Add(totals.counts, enteringFinite && restFinite ? kernels.finitePairCounts(x, y, m, xe, ye)
                                                                : kernels.pairCounts(x, y, m, xe, ye));
            }
        }
        totals.nonFinite -= !leavingFinite;
        totals.missing -= (xo != xo) || (yo != yo);
        members.DropOldest();
    } else if (enters) {
        const std::int64_t m = members.Size();
        Add(totals.counts, enteringFinite && totals.nonFinite == 0
                               ? kernels.finitePairCounts(members.X(), members.Y(), m, xe, ye)
                               : kernels.pairCounts(members.X(), members.Y(), m, xe, ye));
    }
    if (enters) {
        members.Push(xe, ye, 0);
        totals.nonFinite += !enteringFinite;
        totals.missing += (xe != xe) || (ye != ye);
    }
}

}  // namespace

void RollKendall(const RollingJob& job, const Kernels& kernels, std::int64_t begin, std::int64_t end,
                 RollingScratch& scratch) {
    for (std::int64_t step = ResumeOrReset(job, begin, scratch); step < begin; ++step) {
        Slide(job, kernels, step, scratch);
    }
    const std::int64_t needed = NeededPairs(job);
    const bool propagate = job.plan->missing == DUOSTAT_MISSING_PROPAGATE;
    for (std::int64_t step = begin; step < end; ++step) {
        Slide(job, kernels, step, scratch);
        const std::int64_t n = scratch.members.Size();
        const bool none = n < needed || (propagate && scratch.totals.missing > 0);
        const duostat::PairCounts counts = scratch.totals.counts;
        const std::int32_t size = static_cast<std::int32_t>(n);
        WriteOutputs(
            job, PositionOfStep(job, step), none, scratch.members.InWindowOrder(),
            [&](std::int32_t output) { return duostat::SameNaN(duostat::KendallFromCounts(counts, size, output)); },
            scratch);
    }
    Suspend(job, end, scratch);
}

}  // namespace duostat_engine
