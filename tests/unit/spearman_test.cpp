// Spearman's rs with its five further outputs, and how it takes and gives
// back its two scratch arrays.
//
// rs, D, E and z involve only + - * / and sqrt: they are checked to the bit
// against the formulas evaluated by hand from the ranks (rational values
// such as 1 - 48/990 and -157/55, or the same double operations in the same
// order). FisherZ is checked to 1e-14 against the exact transform of that
// rs; Significance against the exact Student-t probability to 1e-12, which
// allows for the log-gamma series behind the incomplete beta function, and
// to the bit against the incomplete beta function of the t statistic formed
// from the returned rs, which fixes how that statistic is formed.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "duostat.h"
#include "guarded_memory.h"
#include "measures/spearman.h"
#include "numeric/incomplete_beta.h"
#include "scratch_support.h"
#include "test_support.h"

namespace {

using namespace duostat_test;

const std::vector<double> ONE_TO_TEN = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const std::vector<double> NEAR_ORDER = {1, 3, 2, 5, 4, 7, 6, 9, 8, 10};
const std::vector<double> ONE_TO_SIX = {1, 2, 3, 4, 5, 6};

struct SpearmanCase {
    const char* what;
    std::vector<double> x, y;
    int xForward, shift, period;
    double rs, fisherZ, significance, d, e, z;
    double significanceTolerance;  // 0: the same bits
};

TEST(Spearman, AllSixOutputs) {
    const double SQRT5 = 35 / std::sqrt(245.0);  // (D - E) / sqrt(V) with V = 245
    const SpearmanCase cases[] = {
        {"rs = 1 - 48/990", ONE_TO_TEN, NEAR_ORDER, 1, 0, 10, 0.9515151515151515, 1.847555001932286409,
         2.2798549206416691e-05, 8, 165, -157.0 / 55, 1e-12},
        {"x read backward", ONE_TO_TEN, NEAR_ORDER, 0, 0, 10, 1 - (6.0 / 990) * 322, -1.8475550019322852356,
         2.2798549206416897e-05, 322, 165, 157.0 / 55, 1e-12},
        {"shift 2, period 5", ONE_TO_TEN, NEAR_ORDER, 1, 2, 5, 0.8, 1.0986122886681098148, 0.1040880386618278247, 4, 20,
         -1.6, 1e-12},
        {"identical", ONE_TO_SIX, ONE_TO_SIX, 1, 0, 6, 1, 23.37242452022043, 0, 0, 35, -SQRT5, 0},
        {"reversed", ONE_TO_SIX, {6, 5, 4, 3, 2, 1}, 1, 0, 6, -1, -23.37242452022043, 0, 70, 35, SQRT5, 0},
        {"three pairs",
         ONE_TO_SIX,
         {1, 3, 2, 5, 4, 6},
         1,
         0,
         3,
         0.5,
         0.5493061443340548457,
         2.0 / 3,
         2,
         4,
         -2 / std::sqrt(8.0),
         1e-13},
        {"x without spread: F = 0",
         std::vector<double>(8, 4.0),
         {0, 1, 2, 3, 4, 5, 6, 7},
         1,
         0,
         8,
         0,
         0,
         1,
         42,
         42,
         NaN,
         0},
        {"two pairs, same order",
         {0, 0, 0, 0, 1, 2},
         {9, 9, 9, 9, 1, 2},
         1,
         4,
         6,
         1,
         23.37242452022043,
         0,
         0,
         1,
         -1,
         0},
        {"two pairs, opposite order",
         {0, 0, 0, 0, 1, 2},
         {9, 9, 9, 9, 2, 1},
         1,
         4,
         6,
         -1,
         -23.37242452022043,
         0,
         2,
         1,
         1,
         0},
        // rs = 0 with f = 1 and df = 0: t = 0 and the incomplete beta of 0/0.
        {"two pairs, y tied", {0, 0, 0, 0, 1, 2}, {9, 9, 9, 9, 5, 5}, 1, 4, 6, 0, 0, NaN, 0.5, 0.5, NaN, 0},
        // Ranks 1, 2.5, 2.5, 4, 5, 6 and 1, 3, 2, 4.5, 4.5, 6: tie sums 6 and 6,
        // D = 1, T = 1, E = 34, F = (204/210)^2, rs = 198/204 rounded through
        // the formula's operations.
        {"ties in both",
         {1, 2, 2, 4, 5, 6},
         {1, 3, 2, 5, 5, 6},
         1,
         0,
         6,
         0.9705882352941176,
         2.1023463096954829172,
         0.0012848565031548957,
         1,
         34,
         -2.1703012722792074,
         1e-12},
        // The NaN sorts first, so the x ranks are 2, 1, 3, 4, 5, 6: D = 2.
        {"NaN in x",
         {1, NaN, 3, 4, 5, 6},
         ONE_TO_SIX,
         1,
         0,
         6,
         1 - (6.0 / 210) * 2,
         1.7631802623080805234,
         0.0048046647230320731,
         2,
         35,
         -33 / std::sqrt(245.0),
         1e-12},
        // The rows below were worked through independently from the ranks, in
        // doubles, each statistic's operations in the order the measure takes
        // them; FisherZ and Significance are the exact transform and Student-t
        // probability of that rs, to more digits than a double holds.
        // Ranks 2, 5, 3.5, 1, 7, 6, 3.5 (tie sum 6) and 7, 5, 6, 2, 2, 2, 4
        // (tie sum 24): D = 73.5, T = 2.5, C = 336. 6 / C first gives these
        // bits of rs; 6 (D + T) / C would give others.
        {"6 / C taken first",
         {2, 4, 3, 1, 7, 5, 3},
         {7, 3, 4, 1, 1, 1, 2},
         1,
         0,
         7,
         -0.3739787960033827,
         -0.39304089881287450252,
         0.4085639098400929957,
         73.5,
         53.5,
         0.9160572248286889,
         1e-12},
        // Tie sums 36 and 54, D = 137.5, E = 157.5, F = 2756/3025: the five
        // factors over 36 give 3025 exactly, which is then multiplied by F;
        // multiplying by F before the division rounds to other bits of z.
        {"V divided by 36 before F",
         {4, 1, 10, 6, 6, 10, 8, 3, 10, 8},
         {10, 3, 7, 3, 3, 5, 4, 10, 4, 4},
         1,
         0,
         10,
         0.12698988629324323,
         0.12767919960861537454,
         0.72664621196459949968,
         137.5,
         157.5,
         -0.38096965887972967,
         1e-12},
        // Tie sums 12 and 6, C = 504, D = 94.5: F as the product of the two
        // factors 1 - tieSum / C; (C - 12)(C - 6) / C^2 gives other bits of rs.
        {"F from the two factors",
         {5, 1, 6, 2, 1, 8, 6, 7},
         {5, 8, 1, 4, 2, 7, 1, 3},
         1,
         0,
         8,
         -0.14545721686965263,
         -0.14649629149774722705,
         0.73109024423883079283,
         94.5,
         82.5,
         0.3848436222366901,
         1e-12},
        // Ranks 2.5, 6, 2.5, 5, 4, 1 and 4.5, 6, 2.5, 2.5, 4.5, 1 (tie sums 6
        // and 12): D = 10.5, E = 33.5, F = 1122/1225, V = 1225 F. z takes the
        // square root of V itself: sqrt(1225) * sqrt(F), or dividing by each
        // root in turn, gives other bits.
        {"one square root of V",
         {2, 6, 2, 4, 3, 1},
         {3, 4, 2, 2, 3, 1},
         1,
         0,
         6,
         0.686643649130512,
         0.84157739132003877468,
         0.13190372879533756319,
         10.5,
         33.5,
         -1.535381875774339,
         1e-12},
        // Eight values, so x is partitioned: it comes out as 1, 2, 3, 4, 5,
        // NaN, 6, 7 (the sort test's "NaN met by the upward scan") and the NaN
        // ranks 6, where straight insertion would have ranked it 1. x ranks
        // 5, 6, 3, 8, 1, 7, 2, 4 against y's: D = 30, rs = 1 - 180/504 = 9/14,
        // z = -54 / sqrt(1008).
        {"NaN in x, partitioned",
         {5, NaN, 3, 7, 1, 6, 2, 4},
         {2, 8, 1, 6, 3, 7, 4, 5},
         1,
         0,
         8,
         0.6428571428571429,
         0.7630281517475247392,
         0.085558891012673260178,
         30,
         84,
         -1.7008401285415224,
         1e-12},
    };
    for (const SpearmanCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int length = static_cast<int>(c.x.size());
        auto call = [&](int output) {
            return Spearman(c.x.data(), c.xForward, c.y.data(), 1, length, c.shift, c.period, output);
        };
        EXPECT_TRUE(SameBits(call(Coefficient), c.rs));
        EXPECT_TRUE(WithinRelative(call(FisherZ), c.fisherZ, 1e-14));
        if (c.significanceTolerance == 0) {
            EXPECT_TRUE(SameBits(call(Significance), c.significance));
        } else {
            EXPECT_TRUE(WithinRelative(call(Significance), c.significance, c.significanceTolerance));
        }
        // And to the bit, the probability is the incomplete beta function of
        // the t statistic formed from the returned rs in this way.
        const double rs = call(Coefficient);
        const double f = (1 + rs) * (1 - rs);
        if (f > 0) {
            const double df = static_cast<double>(std::min(c.period, length - c.shift)) - 2;
            const double t = std::sqrt(df / f) * rs;
            EXPECT_TRUE(SameBits(call(Significance), duostat::IncompleteBeta(0.5 * df, 0.5, df / (t * t + df))));
        }
        EXPECT_TRUE(SameBits(call(SquaredRankDiffSum), c.d));
        EXPECT_TRUE(SameBits(call(ExpectedSquaredRankDiffSum), c.e));
        EXPECT_TRUE(SameBits(call(SquaredRankDiffZ), c.z));
        EXPECT_TRUE(SameBits(call(-2), c.rs));
        EXPECT_TRUE(SameBits(call(7), c.z));
    }
}

TEST(Spearman, NaNValuesGiveFiniteResults) {
    const std::vector<double> x = {NaN, 2, NaN, 7, -1, NaN, 3, 0, 5, NaN, 8, 1};
    const std::vector<double> y = {4, NaN, 1, 9, NaN, 2, 6, 3, NaN, 0, 5, 7};
    for (int output = 0; output <= DUOSTAT_SPEARMAN_LAST_OUTPUT; ++output)
        EXPECT_TRUE(std::isfinite(Spearman(x.data(), 1, y.data(), 0, 12, 0, 12, output))) << "output " << output;
}

TEST(Spearman, GuardTakesNoMemoryAndReadsNothing) {
    GuardedPage page;
    ASSERT_NE(page.region, nullptr);
    const double* nowhere = page.Inaccessible();
    const struct { int length, shift, period; } calls[] = {{5, 0, 5}, {10, 0, 1}, {6, 5, 9}, {10, 0, INT_MIN}};
    for (const auto& c : calls) {
        RecordingScratch heap;
        EXPECT_TRUE(SameBits(duostat::SpearmanUsing(heap.Interface(), nowhere, 1, nowhere, 1, c.length, c.shift,
                                                    c.period, SquaredRankDiffZ),
                             0.0));
        EXPECT_TRUE(heap.requested.empty()) << "length " << c.length << " period " << c.period;
    }
}

// A refused request returns 0.0 before the window is read (the arrays
// fault when touched); the first array goes back exactly when the second
// was refused.
TEST(Spearman, FailedAllocationReleasesWhatWasTaken) {
    GuardedPage page;
    ASSERT_NE(page.region, nullptr);
    const double* nowhere = page.Inaccessible();
    for (int refused : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "request " << refused << " refused");
        RecordingScratch heap;
        heap.refuse = refused;
        EXPECT_TRUE(
            SameBits(duostat::SpearmanUsing(heap.Interface(), nowhere, 1, nowhere, 0, 40, 3, 30, Coefficient), 0.0));
        ASSERT_EQ(heap.requested.size(), static_cast<std::size_t>(refused + 1));
        for (std::size_t bytes : heap.requested) EXPECT_EQ(bytes, 30 * sizeof(double));
        EXPECT_EQ(heap.released, heap.handedOut);
        EXPECT_EQ(heap.foreignReleases, 0);
    }
}

TEST(Spearman, TakesTwoArraysOfNDoublesAndReleasesThemInOrder) {
    RecordingScratch heap;
    const double direct = Spearman(ONE_TO_TEN.data(), 1, NEAR_ORDER.data(), 1, 10, 1, 8, FisherZ);
    const double injected =
        duostat::SpearmanUsing(heap.Interface(), ONE_TO_TEN.data(), 1, NEAR_ORDER.data(), 1, 10, 1, 8, FisherZ);
    EXPECT_TRUE(SameBits(injected, direct));
    EXPECT_EQ(heap.requested, (std::vector<std::size_t>{8 * sizeof(double), 8 * sizeof(double)}));
    ASSERT_EQ(heap.handedOut.size(), 2u);
    EXPECT_EQ(heap.released, heap.handedOut);  // xRanks first, then yRanks
    EXPECT_EQ(heap.foreignReleases, 0);
}

// The byte size of the largest windows: on a 32-bit size_t, n * 8 wraps from
// n = 2^29 on, which must fail without asking the heap for a smaller block;
// one value less still asks for the whole size. With a wider size_t every
// int32 window is asked for in full. Refused, so nothing is read.
TEST(Spearman, ByteSizeIsNeverTruncated) {
    GuardedPage page;
    ASSERT_NE(page.region, nullptr);
    const double* nowhere = page.Inaccessible();
    const struct {
        std::int32_t n;
        bool asked;
    } windows[] = {
#if SIZE_MAX <= 0xFFFFFFFFu
        {536870911, true},
        {536870912, false},
        {INT_MAX, false},
#else
        {536870912, true},
        {INT_MAX, true},
#endif
    };
    for (const auto& w : windows) {
        RecordingScratch heap;
        heap.refuse = RecordingScratch::REFUSE_ALL;
        EXPECT_TRUE(
            SameBits(duostat::SpearmanUsing(heap.Interface(), nowhere, 1, nowhere, 1, w.n, 0, w.n, Coefficient), 0.0));
        if (w.asked) {
            ASSERT_EQ(heap.requested.size(), 1u) << "n " << w.n;
            EXPECT_EQ(heap.requested[0] / sizeof(double), static_cast<std::size_t>(w.n));
            EXPECT_EQ(heap.requested[0] % sizeof(double), 0u);
        } else {
            EXPECT_TRUE(heap.requested.empty()) << "n " << w.n;
        }
    }
}

// Over many calls on every path (guard, either request refused, full
// computation) each block handed out is given back exactly once.
TEST(Spearman, EveryBlockIsReleased) {
    RecordingScratch heap;
    int computed = 0;
    for (int call = 0; call < 600; ++call) {
        const int next = static_cast<int>(heap.requested.size());
        heap.refuse = call % 5 == 0 ? next + call % 2 : RecordingScratch::REFUSE_NONE;
        const int period = call % 12;  // 0 and 1 meet the guard
        duostat::SpearmanUsing(heap.Interface(), ONE_TO_TEN.data(), call & 1, NEAR_ORDER.data(), 1, 10, call % 3,
                               period, call % 6);
        if (period > 1 && heap.refuse < 0) ++computed;
    }
    EXPECT_GE(heap.handedOut.size(), 2u * computed);
    EXPECT_TRUE(heap.live.empty()) << heap.live.size() << " blocks not released";
    EXPECT_EQ(heap.released.size(), heap.handedOut.size());
    EXPECT_EQ(heap.foreignReleases, 0);
}

}  // namespace
