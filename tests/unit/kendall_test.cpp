// Kendall's tau-b, its Fisher transform, normal score and significance, and
// the pair counts behind them. tau and z use only + - * / and sqrt on the
// counts, so they are checked to the bit; the Fisher transform and the
// significance pass through a logarithm or an exponential and are checked
// to 2 ulps.
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "duostat.h"
#include "measures/kendall_counts.h"
#include "measures/window.h"
#include "kendall_support.h"
#include "test_support.h"

namespace {

using duostat::PairCounts;
using duostat::Window;
using namespace duostat_test;

const std::vector<double> ONE_TO_SIX = {1, 2, 3, 4, 5, 6};

// Marks an output that a case does not state.
const double UNSTATED = -12345.0;

struct KendallCase {
    const char* what;
    std::vector<double> x, y;
    int period, xForward, yForward;
    double tau, fisherZ, z, significance;
};

TEST(Kendall, Examples) {
    const KendallCase cases[] = {
        {"one pair, both differences non-zero",
         {1, 2, 9, 9, 9, 9},
         {5, 3, 0, 0, 0, 0},
         2,
         1,
         1,
         -1.0,
         -23.37242452022043,
         -1.0,
         0.3173105356672096},
        {"one pair, tied in y", {1, 2, 9, 9, 9, 9}, {5, 5, 0, 0, 0, 0}, 2, 1, 1, NaN, NaN, NaN, NaN},
        {"all x equal", {3, 3, 3, 3, 3, 3}, {1, 3, 2, 5, 4, 6}, 6, 1, 1, NaN, NaN, NaN, NaN},
        {"ordered, period 3", ONE_TO_SIX, ONE_TO_SIX, 3, 1, 1, 1.0000000000000002, NaN, UNSTATED, UNSTATED},
        {"ordered, period 4", ONE_TO_SIX, ONE_TO_SIX, 4, 1, 1, 1.0000000000000002, NaN, 2.038098661460273,
         0.041540068591264634},
        {"ordered, period 5", ONE_TO_SIX, ONE_TO_SIX, 5, 1, 1, 0.9999999999999998, 18.368377767347457, UNSTATED,
         UNSTATED},
        {"ordered, period 6", ONE_TO_SIX, ONE_TO_SIX, 6, 1, 1, 0.9999999999999999, 18.714928841150368, UNSTATED,
         UNSTATED},
        {"11 of 15",
         ONE_TO_SIX,
         {1, 3, 2, 5, 4, 6},
         6,
         1,
         1,
         0.7333333333333333,
         0.9359010884507957,
         2.066540160580993,
         0.038777505958475234},
        {"11 of 15, both backward",
         ONE_TO_SIX,
         {1, 3, 2, 5, 4, 6},
         6,
         0,
         0,
         0.7333333333333333,
         0.9359010884507957,
         2.066540160580993,
         0.038777505958475234},
        {"no association", ONE_TO_SIX, {2, 4, 1, 3, 5, 6}, 4, 1, 1, 0.0, 0.0, 0.0, 1.0000000300000005},
        {"ties",
         {1, 2, 2, 4, 5, 6},
         {1, 3, 2, 5, 5, 6},
         6,
         1,
         1,
         0.9285714285714286,
         1.6479184330021648,
         2.6167229306058033,
         0.008877838594778316},
        {"y backward", ONE_TO_SIX, ONE_TO_SIX, 6, 1, 0, -0.9999999999999999, -18.714928841150368, UNSTATED, UNSTATED},
        {"a NaN: 10 - 5 of 15",
         {1, NaN, 3, 4, 5, 6},
         ONE_TO_SIX,
         6,
         1,
         1,
         0.3333333333333333,
         UNSTATED,
         UNSTATED,
         UNSTATED},
        {"equal infinities: 6 - 9 of 15",
         {Inf, Inf, 3, 4, 5, 6},
         ONE_TO_SIX,
         6,
         1,
         1,
         -0.19999999999999998,
         UNSTATED,
         UNSTATED,
         UNSTATED},
    };
    for (const KendallCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int length = static_cast<int>(c.x.size());
        auto call = [&](int output) {
            return Kendall(c.x.data(), c.xForward, c.y.data(), c.yForward, length, 0, c.period, output);
        };
        EXPECT_TRUE(SameBits(call(Coefficient), c.tau));
        if (c.fisherZ != UNSTATED) EXPECT_TRUE(WithinUlps(call(FisherZ), c.fisherZ, 2));
        if (c.z != UNSTATED) EXPECT_TRUE(SameBits(call(NormalScore), c.z));
        if (c.significance != UNSTATED) EXPECT_TRUE(WithinUlps(call(Significance), c.significance, 2));
        // Below 0 the selector means the coefficient, above 3 the normal score.
        EXPECT_TRUE(SameBits(call(-7), call(Coefficient)));
        EXPECT_TRUE(SameBits(call(42), call(NormalScore)));
    }
}

// Every count routine that accepts the window, and the choice among them, with each series
// stored in the order in which its flag reads it, so that all four
// combinations of directions give the same window.
void ExpectCountsOfEveryRoutine(const std::vector<double>& x, const std::vector<double>& y,
                                const PairCounts& expected) {
    const std::vector<double> xReversed(x.rbegin(), x.rend());
    const std::vector<double> yReversed(y.rbegin(), y.rend());
    for (int flags = 0; flags < 4; ++flags) {
        const bool xForward = flags & 1, yForward = flags & 2;
        const Window w = WindowOf(xForward ? x : xReversed, xForward, yForward ? y : yReversed, yForward);
        SCOPED_TRACE(::testing::Message() << "flags " << flags);
        EXPECT_TRUE(SameCounts(duostat::CountPairs(w, duostat::HeapScratch()), expected));
        EXPECT_TRUE(SameCounts(duostat::CountPairsGeneral(w), expected));
#if defined(DUOSTAT_HAVE_SSE2)
        EXPECT_TRUE(SameCounts(duostat::CountPairsGeneralSse2(w), expected));
#endif
        if (duostat::WindowIsFinite(w)) {
            EXPECT_TRUE(SameCounts(duostat::CountPairsFiniteScalar(w), expected));
#if defined(DUOSTAT_HAVE_SSE2)
            EXPECT_TRUE(SameCounts(duostat::CountPairsFiniteSse2(w), expected));
#endif
        }
    }
}

const double BIG = 1.7e308;

// The pair rule at the ends of the double range: differences and products
// behave as if formed without overflow or underflow, and only NaN and
// infinite values give NaN products. A plain product of double differences
// gets every case marked * wrong.
TEST(KendallCounts, PairRule) {
    const struct {
        const char* what;
        std::vector<double> x, y;
        PairCounts expected;
    } cases[] = {
        {"differences of 1e-300 *", {1e-300, 2e-300}, {1e-300, 2e-300}, {1, 1, 1}},
        {"differences of 1e-300, opposite *", {1e-300, 2e-300}, {2e-300, 1e-300}, {-1, 1, 1}},
        {"smallest subnormals *", {5e-324, -5e-324}, {0.0, 5e-324}, {-1, 1, 1}},
        {"1.7e308 - (-1.7e308) against a zero difference *", {BIG, -BIG}, {3, 3}, {0, 1, 0}},
        {"a zero difference against -1.7e308 - 1.7e308 *", {-2, -2}, {-BIG, BIG}, {0, 0, 1}},
        {"both differences overflow", {BIG, -BIG}, {-BIG, BIG}, {-1, 1, 1}},
        {"overflowing against tiny", {-BIG, BIG}, {1e-300, 2e-300}, {1, 1, 1}},
        {"signed zeros are tied", {0.0, -0.0}, {1, 2}, {0, 0, 1}},
        {"tied in both", {4, 4}, {-0.0, 0.0}, {0, 0, 0}},
        {"the same infinity", {Inf, Inf}, {1, 2}, {-1, 1, 1}},
        {"the same negative infinity in y", {1, 2}, {-Inf, -Inf}, {-1, 1, 1}},
        {"the same infinity against a zero difference", {Inf, Inf}, {2, 2}, {-1, 1, 1}},
        {"infinite against zero difference", {Inf, 3}, {5, 5}, {-1, 1, 1}},
        {"infinite against signed zeros", {Inf, -Inf}, {0.0, -0.0}, {-1, 1, 1}},
        {"zero against infinite difference", {7, 7}, {-Inf, BIG}, {-1, 1, 1}},
        {"infinite against non-zero: by its sign", {-Inf, 3}, {4, 5}, {1, 1, 1}},
        {"opposite infinities", {Inf, -Inf}, {2, 1}, {1, 1, 1}},
        {"opposite infinities, discordant", {Inf, -Inf}, {1, 2}, {-1, 1, 1}},
        {"both infinite differences", {Inf, 0}, {-Inf, 0}, {-1, 1, 1}},
        {"a NaN", {NaN, 1}, {1, 2}, {-1, 1, 1}},
        {"a NaN in a tied series", {1, 1}, {2, NaN}, {-1, 1, 1}},
        {"two NaN", {NaN, NaN}, {NaN, NaN}, {-1, 1, 1}},
        {"a NaN among ordered values", {1, NaN, 3, 4, 5, 6}, ONE_TO_SIX, {5, 15, 15}},
        {"equal infinities window", {Inf, Inf, 3, 4, 5, 6}, ONE_TO_SIX, {-3, 15, 15}},
        {"11 of 15", ONE_TO_SIX, {1, 3, 2, 5, 4, 6}, {11, 15, 15}},
        {"ties", {1, 2, 2, 4, 5, 6}, {1, 3, 2, 5, 5, 6}, {13, 14, 14}},
        {"odd length, ties in both", {1, 1, 2, 2, 3, 3, 3}, {1, 2, 1, 2, 1, 2, 2}, {2, 16, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectCountsOfEveryRoutine(c.x, c.y, c.expected);
    }
}

// The rule as stated, pair by pair with ordinary branches: the reference
// for the differential tests below.
int SignOfDifference(double a, double b, bool& isNaN, bool& isInfinite) {
    isNaN = a != a || b != b || (a == b && std::isinf(a));
    isInfinite = !isNaN && (std::isinf(a) || std::isinf(b));
    return a > b ? 1 : a < b ? -1 : 0;
}

PairCounts ReferenceCounts(const Window& w) {
    PairCounts counts = {0, 0, 0};
    for (int i = 0; i + 1 < w.n; ++i) {
        for (int k = i + 1; k < w.n; ++k) {
            bool xNaN, xInfinite, yNaN, yInfinite;
            const int sx = SignOfDifference(duostat::WindowX(w, i), duostat::WindowX(w, k), xNaN, xInfinite);
            const int sy = SignOfDifference(duostat::WindowY(w, i), duostat::WindowY(w, k), yNaN, yInfinite);
            const bool productNaN = xNaN || yNaN || (xInfinite && sy == 0) || (yInfinite && sx == 0);
            if (productNaN || sx * sy != 0) {
                ++counts.xUntied;
                ++counts.yUntied;
                counts.concordance += !productNaN && sx * sy > 0 ? 1 : -1;
            } else {
                counts.xUntied += sx != 0;
                counts.yUntied += sy != 0;
            }
        }
    }
    return counts;
}

// Values drawn from a small pool so that ties, duplicates and both zeros
// are common, with magnitudes from subnormal to the largest finite.
double Draw(std::mt19937_64& random, bool withNonFinite) {
    static const double FINITE[] = {0.0,
                                    -0.0,
                                    5e-324,
                                    -5e-324,
                                    1e-300,
                                    2e-300,
                                    1,
                                    2,
                                    3,
                                    -1,
                                    0.5,
                                    BIG,
                                    -BIG,
                                    1.7976931348623157e308,
                                    -1.7976931348623157e308};
    static const double SPECIAL[] = {Inf, -Inf, NaN};
    const int finiteCount = sizeof FINITE / sizeof FINITE[0];
    std::uniform_int_distribution<int> pick(0, finiteCount + (withNonFinite ? 2 : -1));
    const int p = pick(random);
    return p < finiteCount ? FINITE[p] : SPECIAL[p - finiteCount];
}

TEST(KendallCounts, EveryRoutineMatchesTheRuleOnRandomWindows) {
    std::mt19937_64 random(20240611);
    for (int trial = 0; trial < 3012; ++trial) {
        // Mostly short windows; the last few are long enough for the vector
        // loops to empty their 32-bit lane counts several times.
        const int n = trial < 3000 ? 2 + trial % 41 : 1500 + 97 * (trial - 3000);
        const bool withNonFinite = trial % 3 == 0;
        std::vector<double> x(n), y(n);
        for (int k = 0; k < n; ++k) {
            x[k] = Draw(random, withNonFinite);
            y[k] = trial % 5 == 0 ? x[k] : Draw(random, withNonFinite);  // sometimes y duplicates x
        }
        const int flags = trial % 4;
        const Window w = WindowOf(x, flags & 1, y, flags & 2);
        const PairCounts expected = ReferenceCounts(w);
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " n " << n << " flags " << flags);
        EXPECT_TRUE(SameCounts(duostat::CountPairsGeneral(w), expected));
#if defined(DUOSTAT_HAVE_SSE2)
        EXPECT_TRUE(SameCounts(duostat::CountPairsGeneralSse2(w), expected));
#endif
        EXPECT_TRUE(SameCounts(duostat::CountPairs(w, duostat::HeapScratch()), expected));
        if (duostat::WindowIsFinite(w)) {
            EXPECT_TRUE(SameCounts(duostat::CountPairsFiniteScalar(w), expected));
#if defined(DUOSTAT_HAVE_SSE2)
            EXPECT_TRUE(SameCounts(duostat::CountPairsFiniteSse2(w), expected));
#endif
        }
    }
}

TEST(KendallCounts, WindowIsFiniteFindsEveryNonFiniteValue) {
    for (double bad : {NaN, Inf, -Inf}) {
        for (int position = 0; position < 7; ++position) {
            std::vector<double> x = {1, 2, 3, 4, 5, 6, 7}, y = x;
            EXPECT_TRUE(duostat::WindowIsFinite(WindowOf(x, true, y, true)));
            (position % 2 ? x : y)[position] = bad;
            EXPECT_FALSE(duostat::WindowIsFinite(WindowOf(x, true, y, false))) << bad << " at " << position;
        }
    }
    const std::vector<double> huge = {BIG, -BIG, 1.7976931348623157e308, 5e-324, -0.0, 0.0};
    EXPECT_TRUE(duostat::WindowIsFinite(WindowOf(huge, true, huge, false)));
}

// Beyond 65,536 values the counts pass 2^31: x ascending and y its image
// with every x value twice, so that n/2 pairs are tied in x only.
// Counts above 2^53 round to the nearest double (ties to even) by SSE2
// arithmetic alone: on 32-bit x86 also when the host has set the x87 to
// round toward zero, which would move a conversion through the x87.
TEST(KendallCounts, CountsBecomeTheNearestDoubleWhateverTheX87Rounding) {
    const std::int64_t two53 = std::int64_t{1} << 53;
    std::vector<std::int64_t> counts = {0,
                                        1,
                                        -1,
                                        2097151,
                                        2097152,
                                        -2097153,
                                        two53 - 1,
                                        two53,
                                        two53 + 1,
                                        two53 + 3,
                                        -(two53 + 1),
                                        -(two53 + 3),
                                        (std::int64_t{1} << 62) - 1,
                                        -((std::int64_t{1} << 62) - 1),
                                        (std::int64_t{1} << 61) + 4097};
    std::mt19937_64 random(20261223);
    for (int i = 0; i < 2000; ++i) counts.push_back(static_cast<std::int64_t>(random() >> 2) * (i % 2 ? 1 : -1));
    std::vector<double> nearest;
    for (std::int64_t count : counts) nearest.push_back(static_cast<double>(count));  // round to nearest
    // The exact ties of the list round to even.
    EXPECT_EQ(nearest[8], 9007199254740992.0);
    EXPECT_EQ(nearest[9], 9007199254740996.0);

    auto convertAll = [&counts] {
        std::vector<double> converted;
        for (volatile std::int64_t count : counts) converted.push_back(duostat::CountAsDouble(count));
        return converted;
    };
    const std::vector<double> converted = convertAll();
    for (std::size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(Bits(converted[i]), Bits(nearest[i])) << counts[i];
    }
#if defined(__GNUC__) && defined(__i386__)
    std::uint16_t original, towardZero;
    __asm__ volatile("fnstcw %0" : "=m"(original));
    towardZero = static_cast<std::uint16_t>(original | 0x0C00);  // rounding control, bits 10-11
    __asm__ volatile("fldcw %0" : : "m"(towardZero));
    const std::vector<double> underTruncation = convertAll();
    __asm__ volatile("fldcw %0" : : "m"(original));
    for (std::size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(Bits(underTruncation[i]), Bits(nearest[i])) << counts[i] << " with the x87 rounding toward zero";
    }
#endif
}

TEST(KendallCounts, LongWindowsCountBeyondThirtyTwoBits) {
    const int n = 70000;
    std::vector<double> x(n), y(n);
    for (int k = 0; k < n; ++k) {
        x[k] = k / 2;
        y[k] = -0.5 * k;
    }
    const std::int64_t pairs = static_cast<std::int64_t>(n) * (n - 1) / 2;  // 2,449,965,000
    const std::int64_t untied = pairs - n / 2;
    const PairCounts expected = {-untied, untied, pairs};
    // The finite pair loop, whose 32-bit lanes (where it has them) are
    // emptied many times over.
    EXPECT_TRUE(SameCounts(FinitePairLoop(WindowOf(x, true, y, true)), expected));
    // tau = -C / (sqrt(C) sqrt(P)) from those counts, as the export forms it.
    const double tau =
        -static_cast<double>(untied) / (std::sqrt(static_cast<double>(untied)) * std::sqrt(static_cast<double>(pairs)));
    EXPECT_TRUE(SameBits(Kendall(x.data(), 1, y.data(), 1, n, 0, n, Coefficient), tau));
}

}  // namespace
