// The engine's Kendall statistics (outputs 100 to 102) against values found
// independently: the permutation distribution of S enumerated in full for
// small windows, and reference values computed with mpmath and with exact
// rational arithmetic (Python's integers) as noted at each table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "duostat_engine.h"
#include "kendall_statistics.h"
#include "test_support.h"

namespace {

using duostat_test::Inf;
using duostat_test::NaN;
using duostat_test::SameBits;
using duostat_test::WithinRelative;

// S = concordant - discordant pairs, by the signs of the differences.
long long BruteS(const std::vector<double>& x, const std::vector<double>& y) {
    long long s = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        for (std::size_t k = i + 1; k < x.size(); ++k) {
            const int dx = (x[i] > x[k]) - (x[i] < x[k]);
            const int dy = (y[i] > y[k]) - (y[i] < y[k]);
            s += dx * dy;
        }
    }
    return s;
}

double Statistic(int32_t output, const std::vector<double>& x, const std::vector<double>& y,
                 int32_t missing = DUOSTAT_MISSING_PROPAGATE) {
    double r = -7;
    const int32_t status = DuostatWindow(DUOSTAT_ENGINE_KENDALL, output, missing, x.data(), 1, y.data(), 1,
                                         static_cast<int64_t>(x.size()), 0, -1, &r, nullptr);
    EXPECT_EQ(status, DUOSTAT_ENGINE_OK);
    return r;
}

// Every permutation of y against x: the variance of S under no association
// is the mean of S^2 over them (S has mean 0), whatever the ties; the score
// and its probability follow from it.
TEST(KendallStatistics, TieCorrectedVarianceIsThePermutationVariance) {
    struct Case {
        std::vector<double> x, y;
    };
    const Case cases[] = {
        {{1, 1, 2, 3, 3, 3, 4}, {1, 2, 2, 3, 4, 4, 5}},
        {{0, 0, 0, 1, 1, 1, 2, 2}, {5, 4, 4, 3, 3, 3, 2, 1}},
        {{1, 2, 3, 4, 5, 6}, {1, 1, 2, 2, 3, 3}},
        {{-0.0, 0.0, 1, 2, 3}, {3, 1, 2, 5, 4}},  // -0 and +0 are one tie
        {{1, 2}, {3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<double> y = c.y;
        std::sort(y.begin(), y.end());
        double sumSquares = 0;
        double permutations = 0;
        do {
            const double s = static_cast<double>(BruteS(c.x, y));
            sumSquares += s * s;
            permutations += 1;
        } while (std::next_permutation(y.begin(), y.end()));
        const double variance = sumSquares / permutations;
        const double z = static_cast<double>(BruteS(c.x, c.y)) / std::sqrt(variance);
        EXPECT_TRUE(WithinRelative(Statistic(DUOSTAT_ENGINE_KENDALL_TIE_SCORE, c.x, c.y), z, 4e-16));
        EXPECT_TRUE(WithinRelative(Statistic(DUOSTAT_ENGINE_KENDALL_TIE_P, c.x, c.y),
                                   std::erfc(std::fabs(z) / std::sqrt(2.0)), 1e-14));
    }
}

// Heavily tied windows, where a variance rounded step by step loses digits
// to cancellation (827 zeros and one 2 against its negative: z was off by
// 1.3e-10 as doubles formed it). References: S from the contingency table,
// the variance as an exact fraction of Python's integers, z and its erfc by
// mpmath at 50 digits. The claims of docs/accuracy.csv hold: 7.6e-16 for z,
// 8.8e-13 for p from 1e-300.
TEST(KendallStatistics, TiedWindowsMatchExactArithmetic) {
    struct Case {
        const char* what;
        std::vector<double> x, y;
        double z, p;  // p 0: below the double range
    };
    std::vector<Case> cases;
    {
        std::vector<double> x(828, 0.0);
        x[827] = 2;
        std::vector<double> y(828);
        for (int k = 0; k < 828; ++k) y[k] = -x[k];
        cases.push_back(
            {"827 zeros and a 2 against its negative", x, y, -28.757607689096810544, 7.2760466247023783121e-182});
    }
    {
        std::vector<double> x(1000), y(1000);
        for (int k = 0; k < 1000; ++k) {
            x[k] = k % 3;
            y[k] = (k * 7) % 5 + (k / 100) % 2;
        }
        cases.push_back({"three levels against six", x, y, 0.014018371389349976691, 0.98881532422763865734});
    }
    {
        std::vector<double> x(999, 0.0), y(999);
        x[998] = 1;
        for (int k = 0; k < 999; ++k) y[k] = k % 3;
        cases.push_back({"one value apart against three levels", x, y, 1.2247448713915890491, 0.2206713619198467926});
    }
    cases.push_back(
        {"six pairs", {0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 1, 1}, 1.4142135623730950488, 0.15729920705028513066});
    {
        std::vector<double> x(100000), y(100000);
        for (int k = 0; k < 100000; ++k) {
            x[k] = k % 2;
            y[k] = (k / 3) % 4;
        }
        cases.push_back({"100,000 pairs of two and four levels", x, y, 47.14115930503158764, 0});
    }
    {
        std::vector<double> x(5000), y(5000);
        for (int k = 0; k < 5000; ++k) {
            x[k] = k % 1000 == 0 ? 1 : 0;
            y[k] = k % 1000 <= 1 ? 1 : 0;
        }
        cases.push_back({"rare ones", x, y, 49.969970962549077691, 0});
    }
    for (const Case& c : cases) {
        EXPECT_TRUE(WithinRelative(Statistic(DUOSTAT_ENGINE_KENDALL_TIE_SCORE, c.x, c.y), c.z, 7.6e-16)) << c.what;
        const double p = Statistic(DUOSTAT_ENGINE_KENDALL_TIE_P, c.x, c.y);
        if (c.p == 0) {
            EXPECT_EQ(p, 0.0) << c.what;
        } else {
            EXPECT_TRUE(WithinRelative(p, c.p, 8.8e-13)) << c.what;
        }
        EXPECT_TRUE(SameBits(Statistic(DUOSTAT_ENGINE_KENDALL_P_VALUE, c.x, c.y), p)) << c.what;
    }
}

// The variance is formed in integers of 32-bit limbs: at the largest sums
// (one run of all n values in one series, none in the other) it is the
// exact (v0 - vx) / 18 = 0, and with runs of 2 only it is the formula's
// value rounded once.
TEST(KendallStatistics, TieCorrectedVarianceAtLargeWindows) {
    for (int64_t n : {int64_t{3}, int64_t{1000}, int64_t{2097152}, int64_t{100000000}}) {
        duostat_engine::TieRuns all = duostat_engine::NO_TIES;
        duostat_engine::AddTieRun(all, n);
        EXPECT_EQ(duostat_engine::TieCorrectedVariance(n, all, duostat_engine::NO_TIES), 0.0) << n;
    }
    // n even, x in n / 2 runs of 2, y untied: v1 = v2 = 0 and the variance
    // is (n (n - 1) (2n + 5) - 18 (n / 2)) / 18, whose numerator is exact in
    // a double here: one IEEE division rounds it once.
    for (int64_t n : {int64_t{6}, int64_t{600}, int64_t{60000}}) {
        duostat_engine::TieRuns pairs = duostat_engine::NO_TIES;
        for (int64_t r = 0; r < n / 2; ++r) duostat_engine::AddTieRun(pairs, 2);
        const int64_t numerator = n * (n - 1) * (2 * n + 5) - 18 * (n / 2);
        EXPECT_EQ(duostat_engine::TieCorrectedVariance(n, pairs, duostat_engine::NO_TIES),
                  static_cast<double>(numerator) / 18.0)
            << n;
    }
}

// The machine-word variance against the limbs' on random tie runs of both
// series, bit for bit, from 3 values to the bound of the machine words and
// past it (where both are the limbs'), few and many runs, long ones.
TEST(KendallStatistics, MachineWordVarianceIsTheLimbs) {
    std::mt19937_64 random(27);
    const auto runsOf = [&](int64_t n, int64_t longest) {
        duostat_engine::TieRuns runs = duostat_engine::NO_TIES;
        std::uniform_int_distribution<int64_t> length(1, longest);
        for (int64_t left = n; left > 0;) {
            const int64_t t = std::min(left, length(random));
            duostat_engine::AddTieRun(runs, t);
            left -= t;
        }
        return runs;
    };
    for (int64_t n : {3, 4, 7, 20, 100, 333, 400, 500, 620, 621, 622}) {
        for (int64_t longest : {int64_t{1}, int64_t{2}, int64_t{5}, n / 2 + 1, n}) {
            for (int trial = 0; trial < 40; ++trial) {
                const duostat_engine::TieRuns x = runsOf(n, longest), y = runsOf(n, std::max<int64_t>(1, longest / 2));
                const double fast = duostat_engine::TieCorrectedVariance(n, x, y);
                ASSERT_TRUE(SameBits(fast, duostat_engine::TieCorrectedVarianceInLimbs(n, x, y)))
                    << n << " " << longest << " " << fast;
            }
        }
    }
}

// R's two-sided exact probability, counted over all n! orderings of y:
// with T the concordant pairs, twice the share of orderings with at most T
// (T <= P / 2) or at least T (T > P / 2) concordant pairs, at most 1.
TEST(KendallStatistics, ExactProbabilityIsTheEnumeratedOne) {
    for (int n = 2; n <= 7; ++n) {
        const long long pairs = n * (n - 1) / 2;
        std::vector<double> x(n);
        std::iota(x.begin(), x.end(), 0.0);
        std::vector<long long> concordantCount(pairs + 1, 0);
        std::vector<double> y = x;
        do {
            ++concordantCount[(BruteS(x, y) + pairs) / 2];
        } while (std::next_permutation(y.begin(), y.end()));
        const double total = std::accumulate(concordantCount.begin(), concordantCount.end(), 0.0);
        std::vector<double> yRandom = x;
        do {
            const long long t = (BruteS(x, yRandom) + pairs) / 2;
            long long tail = 0;
            if (2 * t > pairs) {
                for (long long k = t; k <= pairs; ++k) tail += concordantCount[k];
            } else {
                for (long long k = 0; k <= t; ++k) tail += concordantCount[k];
            }
            const double p = std::min(1.0, 2.0 * static_cast<double>(tail) / total);
            ASSERT_TRUE(WithinRelative(Statistic(DUOSTAT_ENGINE_KENDALL_EXACT_P, x, yRandom), p, 1e-14)) << "n " << n;
        } while (std::next_permutation(yRandom.begin(), yRandom.end()));
    }
}

// Larger windows against the exact rational values (Mahonian numbers summed
// in Python's integers, divided by n!, then rounded).
TEST(KendallStatistics, ExactProbabilityMatchesExactRationals) {
    struct Case {
        int n;
        long long concordant;
        double p;
    };
    const Case cases[] = {
        {10, 10, 0.028609457671957671958},
        {20, 50, 0.0029943591168169763809},
        {30, 100, 1.1179885768397605157e-5},
        {49, 0, 3.287949416633158067e-63},
        {49, 100, 1.3320133896822423105e-24},
        {49, 400, 0.0010394006185132643084},
        {49, 588, 1.0},
        {49, 1000, 1.5612683248898728433e-15},
        {7, 10, 1.0},
        {7, 11, 1.0},
    };
    for (const Case& c : cases) {
        const long long pairs = static_cast<long long>(c.n) * (c.n - 1) / 2;
        EXPECT_TRUE(WithinRelative(duostat_engine::ExactKendallProbability(c.n, 2 * c.concordant - pairs), c.p, 1e-13))
            << c.n << " " << c.concordant;
    }
}

// The two-sided normal probability against erfc(|z| / sqrt(2)) computed by
// mpmath at 50 digits for the double z.
TEST(KendallStatistics, NormalProbabilityMatchesMpmath) {
    struct Case {
        double z, p;
    };
    const Case cases[] = {
        {0.0, 1.0},
        {1e-08, 0.99999999202115439197},
        {0.5, 0.61707507745197379272},
        {0.9999999999999999, 0.31731050786291415656},
        {1.0, 0.31731050786291410283},
        {1.959963984540054, 0.050000000000000021752},
        {3.0, 0.0026997960632601890533},
        {5.5, 3.7979124931775438768e-8},
        {10.0, 1.5239706048321052132e-23},
        {20.0, 5.5072482372124673902e-89},
        {37.5, 9.2107060191639096877e-308},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(WithinRelative(duostat_engine::NormalTwoSidedProbability(c.z), c.p, 1.5e-15)) << c.z;
        EXPECT_TRUE(
            SameBits(duostat_engine::NormalTwoSidedProbability(-c.z), duostat_engine::NormalTwoSidedProbability(c.z)));
    }
    EXPECT_EQ(duostat_engine::NormalTwoSidedProbability(40.0), 0.0);
    EXPECT_EQ(duostat_engine::NormalTwoSidedProbability(-Inf), 0.0);
    EXPECT_TRUE(std::isnan(duostat_engine::NormalTwoSidedProbability(NaN)));
}

// Where a statistic does not exist: a tie or 50 pairs for the exact
// probability, a series without spread, a NaN or an infinity in the window.
TEST(KendallStatistics, UndefinedCasesAreNaN) {
    std::vector<double> x(50), y(50);
    for (int k = 0; k < 50; ++k) {
        x[k] = k;
        y[k] = (k * 17) % 50;
    }
    EXPECT_TRUE(std::isnan(Statistic(DUOSTAT_ENGINE_KENDALL_EXACT_P, x, y)));
    x.pop_back();
    y.pop_back();
    EXPECT_FALSE(std::isnan(Statistic(DUOSTAT_ENGINE_KENDALL_EXACT_P, x, y)));
    const std::vector<double> tied = {1, 2, 2, 3, 4, 5}, plain = {6, 1, 5, 2, 4, 3};
    EXPECT_TRUE(std::isnan(Statistic(DUOSTAT_ENGINE_KENDALL_EXACT_P, tied, plain)));
    EXPECT_TRUE(std::isnan(Statistic(DUOSTAT_ENGINE_KENDALL_EXACT_P, plain, tied)));
    EXPECT_FALSE(std::isnan(Statistic(DUOSTAT_ENGINE_KENDALL_TIE_P, tied, plain)));
    const std::vector<double> flat = {2, 2, 2, 2, 2, 2};
    for (int32_t output : {DUOSTAT_ENGINE_KENDALL_TIE_SCORE, DUOSTAT_ENGINE_KENDALL_TIE_P}) {
        EXPECT_TRUE(std::isnan(Statistic(output, flat, plain)));
    }
    const std::vector<double> infinite = {1, Inf, 3, 4, 5, 6}, missing = {1, NaN, 3, 4, 5, 6};
    for (int32_t output :
         {DUOSTAT_ENGINE_KENDALL_TIE_SCORE, DUOSTAT_ENGINE_KENDALL_TIE_P, DUOSTAT_ENGINE_KENDALL_EXACT_P}) {
        EXPECT_TRUE(std::isnan(Statistic(output, infinite, plain)));
        EXPECT_TRUE(std::isnan(Statistic(output, missing, plain, DUOSTAT_MISSING_LIBRARY)));
        EXPECT_TRUE(SameBits(Statistic(output, missing, plain, DUOSTAT_MISSING_OMIT),
                             Statistic(output, {1, 3, 4, 5, 6}, {6, 5, 2, 4, 3})));
    }
    double r;
    EXPECT_EQ(DuostatWindow(DUOSTAT_ENGINE_PEARSON, DUOSTAT_ENGINE_KENDALL_TIE_P, DUOSTAT_MISSING_PROPAGATE,
                            plain.data(), 1, plain.data(), 1, 6, 0, -1, &r, nullptr),
              DUOSTAT_ENGINE_BAD_ARGUMENT);
}

// Rolling windows give each window's statistic, in both orders, whichever
// statistic a window is asked for first (the others reuse its score and
// probability): short windows, remembered by their counts, and windows past
// the memo's longest (period 150, a third of the values tied), with and
// without exact probabilities and windows with no spread in x.
TEST(KendallStatistics, RollingGivesEachWindowsValue) {
    constexpr int32_t TIE_SCORE = DUOSTAT_ENGINE_KENDALL_TIE_SCORE, TIE_P = DUOSTAT_ENGINE_KENDALL_TIE_P,
                      EXACT_P = DUOSTAT_ENGINE_KENDALL_EXACT_P, P_VALUE = DUOSTAT_ENGINE_KENDALL_P_VALUE;
    const std::vector<std::vector<int32_t>> outputLists = {
        {TIE_SCORE, TIE_P, EXACT_P, 0}, {P_VALUE, TIE_P, TIE_SCORE, 3}, {TIE_P, P_VALUE}, {P_VALUE}};
    struct Case {
        const char* what;
        int32_t period, length;
        bool tied, flat;
    } cases[] = {{"period 8, ties", 8, 30, true, false},
                 {"period 12, no ties", 12, 40, false, false},
                 {"period 12, flat x", 12, 40, false, true},
                 {"period 150, ties", 150, 200, true, false},
                 {"period 150, no ties", 150, 200, false, false}};
    for (const Case& c : cases) {
        std::vector<double> x(c.length), y(c.length);
        for (int k = 0; k < c.length; ++k) {
            x[k] = c.tied ? (k * 7) % 11 : (k * 37) % 211 + 0.25 * k;
            y[k] = (k * 13) % 29 + (k % 3 == 0 ? 0.5 : 0.0) + (c.tied ? 0.0 : 0.001 * k);
            // A stretch of equal x gives windows without spread at the short period.
            if (c.flat && k >= 10 && k < 30) x[k] = 4.0;
        }
        for (const std::vector<int32_t>& outputs : outputLists) {
            const int32_t count = static_cast<int32_t>(outputs.size());
            for (int32_t newestFirst : {0, 1}) {
                const DuostatPlan plan = {DUOSTAT_ENGINE_KENDALL,
                                          DUOSTAT_MISSING_PROPAGATE,
                                          c.period,
                                          2,
                                          newestFirst,
                                          1,
                                          0,
                                          0,
                                          nullptr,
                                          nullptr};
                std::vector<double> results(count * c.length);
                ASSERT_EQ(
                    DuostatRolling(&plan, x.data(), y.data(), c.length, outputs.data(), count, results.data(), nullptr),
                    DUOSTAT_ENGINE_OK);
                for (int i = 0; i < c.length; ++i) {
                    for (int j = 0; j < count; ++j) {
                        double expected;
                        const int32_t status =
                            newestFirst != 0
                                ? DuostatWindow(DUOSTAT_ENGINE_KENDALL, outputs[j], DUOSTAT_MISSING_PROPAGATE, x.data(),
                                                1, y.data(), 1, c.length, i, c.period, &expected, nullptr)
                                : DuostatWindow(DUOSTAT_ENGINE_KENDALL, outputs[j], DUOSTAT_MISSING_PROPAGATE, x.data(),
                                                0, y.data(), 0, i + 1, 0, c.period, &expected, nullptr);
                        if (status == DUOSTAT_ENGINE_TOO_FEW) expected = NaN;
                        EXPECT_TRUE(SameBits(results[j * c.length + i], expected))
                            << c.what << ", output " << outputs[j] << " of " << count << ", row " << i;
                    }
                }
            }
        }
    }
}

// Swapping the two series changes no bit of any statistic.
TEST(KendallStatistics, SymmetricInTheTwoSeries) {
    std::vector<double> x(40), y(40);
    for (int k = 0; k < 40; ++k) {
        x[k] = (k * 7) % 9;
        y[k] = (k * 11) % 23 * 0.1;
    }
    for (int32_t output :
         {DUOSTAT_ENGINE_KENDALL_TIE_SCORE, DUOSTAT_ENGINE_KENDALL_TIE_P, DUOSTAT_ENGINE_KENDALL_EXACT_P}) {
        EXPECT_TRUE(SameBits(Statistic(output, x, y), Statistic(output, y, x)));
    }
}

}  // namespace

namespace {

// The tie sums that values joining their runs one by one build (each run of
// t values joined as runs of 0, 1, .. t - 1 equal ones) against the runs
// added whole, by AddTieRun in ascending order as the sorted copy adds them:
// the same integers wherever RunsFromSums takes the sums, and refused exactly
// where a sum passes 2^64 (a window of all equal values one longer than the
// bound) or the window reaches the sort's limit. Each row: the window, its
// run lengths (each repeated `times`), and whether the sums are taken.
TEST(KendallStatistics, KeptTieSumsAreTheSortedRuns) {
    struct Case {
        int64_t n;
        std::vector<int64_t> runs;
        int64_t times;
        bool taken;
    };
    const int64_t bound = duostat_engine::TIE_SUMS_ALWAYS_EXACT_WINDOW;
    const Case cases[] = {
        {10, {2, 3, 1, 4}, 1, true},
        {bound, {bound}, 1, true},
        {bound + 1, {bound + 1}, 1, false},
        {1000000, {100}, 10000, true},
        {1000000, {3, 1, 7, 500}, 1, true},
        {4000000, {1}, 4000000, true},
        {duostat_engine::FULL_SORT_LIMIT, {1}, 1, false},
    };
    for (const Case& c : cases) {
        duostat_engine::TieSums sums = {0, 0, 0};
        duostat_engine::TieRuns whole = duostat_engine::NO_TIES;
        for (int64_t r = 0; r < c.times; ++r) {
            for (int64_t t : c.runs) {
                for (int64_t joined = 0; joined < t; ++joined) duostat_engine::JoinRun(sums, joined);
                duostat_engine::AddTieRun(whole, t);
            }
        }
        duostat_engine::TieRuns kept = {-1, {1, 1}, 1, {1, 1}};
        ASSERT_EQ(duostat_engine::RunsFromSums(sums, c.n, kept), c.taken) << c.n;
        if (c.taken) {
            EXPECT_EQ(kept.pairs, whole.pairs) << c.n;
            EXPECT_TRUE(kept.spread == whole.spread) << c.n;
            EXPECT_EQ(kept.first, whole.first) << c.n;
            EXPECT_TRUE(kept.second == whole.second) << c.n;
        }
        // Leaving in the reverse order empties every sum.
        for (int64_t r = 0; r < c.times; ++r) {
            for (int64_t t : c.runs) {
                for (int64_t staying = t - 1; staying >= 0; --staying) duostat_engine::LeaveRun(sums, staying);
            }
        }
        EXPECT_EQ(sums.first, 0u);
        EXPECT_EQ(sums.second, 0u);
        EXPECT_EQ(sums.spread, 0u);
    }
}

}  // namespace
