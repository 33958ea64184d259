// The incomplete beta function, its continued fraction and log-gamma.
// Reference values are those of the fixed procedure in double arithmetic
// (close to, but not, the exact function: e.g. I_0.75(1.5, 0.5) is
// 0.391002218955794 against the exact 2/3 - sqrt(3)/(2 pi)); they are
// reproduced to 1e-14 relative for a, b below 10, as the last digits follow
// the logarithm and exponential in use.
#include "numeric/incomplete_beta.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "measures/pearson.h"
#include "measures/spearman_ranks.h"
#include "numeric/elementary.h"
#include "test_support.h"

namespace {

using duostat::BetaContinuedFraction;
using duostat::IncompleteBeta;
using duostat::IncompleteBetaGiven;
using duostat::LogBetaReciprocal;
using duostat::LogGamma;
using namespace duostat_test;

// I_x(a, b) written in one piece, its log-gamma terms formed inside: the
// arithmetic that IncompleteBetaGiven and LogBetaReciprocal split in two.
double WholeIncompleteBeta(double a, double b, double x) {
    if (x < 0.0) return 0.0;
    if (x > 1.0) return 0.0;
    double front = 0.0;
    if (!(x == 0.0 || x == 1.0)) {
        double g = LogGamma(a + b) - LogGamma(a);
        g = g - LogGamma(b);
        g = a * duostat::Log(x) + g;
        g = b * duostat::Log(1.0 - x) + g;
        front = duostat::Exp(g);
    }
    const double threshold = (a + 1.0) / ((a + b) + 2.0);
    if (x < threshold) return (BetaContinuedFraction(a, b, x) * front) / a;
    return 1.0 - (BetaContinuedFraction(b, a, 1.0 - x) * front) / b;
}

// The window sizes the significance is tested at: every n up to 10,000 and
// a table of larger ones up to the largest window.
std::vector<std::int32_t> WindowSizes() {
    std::vector<std::int32_t> sizes;
    for (std::int32_t n = 2; n <= 10000; ++n) sizes.push_back(n);
    for (std::int32_t n : {10001, 16384, 65537, 100000, 999999, 1000000, 12345678, 100000000, 1073741825,
                           std::numeric_limits<std::int32_t>::max()}) {
        sizes.push_back(n);
    }
    return sizes;
}

// Arguments across [0, 1] and beyond for a = df / 2, b = 1/2: the edges,
// NaN, the smallest and the largest below 1, the threshold between the
// direct and the mirrored form and its neighbours, and a few spread by a
// fixed generator so that every n sees different ones.
std::vector<double> Arguments(double a, double b, std::uint64_t& state) {
    const double threshold = (a + 1.0) / ((a + b) + 2.0);
    std::vector<double> u = {NaN,
                             -Inf,
                             -0.5,
                             -0.0,
                             0.0,
                             4.9406564584124654e-324,
                             1e-300,
                             1e-20,
                             1e-6,
                             0.05,
                             0.5,
                             0.8,
                             0.95,
                             1.0 - 1e-9,
                             0x1.fffffffffffffp-1,
                             1.0,
                             0x1.0000000000001p+0,
                             Inf,
                             threshold,
                             std::nextafter(threshold, 0.0),
                             std::nextafter(threshold, 1.0)};
    for (int k = 0; k < 4; ++k) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        u.push_back(static_cast<double>(state >> 11) * 0x1p-53);
    }
    return u;
}

// The split gives the whole routine's bits on every window size and every
// argument, and IncompleteBeta, which forms the terms in place, gives them too.
TEST(IncompleteBetaGiven, SameBitsAsTheWholeRoutine) {
    std::uint64_t state = 1;
    for (std::int32_t n : WindowSizes()) {
        const double df = n - 2;
        const double a = 0.5 * df, b = 0.5;
        const double term = LogBetaReciprocal(a, b);
        for (double u : Arguments(a, b, state)) {
            const double whole = WholeIncompleteBeta(a, b, u);
            ASSERT_TRUE(SameBits(IncompleteBetaGiven(a, b, u, term), whole)) << "n = " << n << ", u = " << Show(u);
            ASSERT_TRUE(SameBits(IncompleteBeta(a, b, u), whole)) << "n = " << n << ", u = " << Show(u);
        }
    }
    // Other shapes, a = 0 among them, where the term is infinite.
    const struct {
        double a, b;
    } shapes[] = {{1.5, 0.5}, {2, 3}, {0.5, 0.5}, {1, 1}, {5000, 5000}, {0, 0.5}, {20000, 20000}, {3, 1e-3}};
    for (const auto& shape : shapes) {
        const double term = LogBetaReciprocal(shape.a, shape.b);
        for (double u : Arguments(shape.a, shape.b, state)) {
            const double whole = WholeIncompleteBeta(shape.a, shape.b, u);
            EXPECT_TRUE(SameBits(IncompleteBetaGiven(shape.a, shape.b, u, term), whole))
                << "I(" << shape.a << ", " << shape.b << ", " << Show(u) << ")";
            EXPECT_TRUE(SameBits(IncompleteBeta(shape.a, shape.b, u), whole))
                << "I(" << shape.a << ", " << shape.b << ", " << Show(u) << ")";
        }
    }
}

// Pearson's and Spearman's outputs given their significance term are the
// bits of the outputs that form it, for every output and window size, over
// sums that give coefficients across [-1, 1], none, perfect ones, and NaN.
TEST(IncompleteBetaGiven, MeasuresGivenTheirTerm) {
    const duostat::DeviationSums deviations[] = {{1.0, 1.0, 0.0},   {2.0, 3.0, 1.5},  {4.0, 9.0, -5.9},
                                                 {1.0, 1.0, 1.0},   {1.0, 1.0, -1.0}, {0.0, 0.0, 0.0},
                                                 {2.5, 1e-3, 3e-2}, {NaN, 1.0, 0.5},  {1e300, 1e300, 3e299}};
    for (std::int32_t n : WindowSizes()) {
        const double cube = static_cast<double>(n) * n * n - n;
        const duostat::RankSums ranks[] = {{0.0, 0.0, cube / 6.0}, {0.0, 0.0, cube / 7.0}, {0.0, 0.0, cube / 3.01},
                                           {0.0, 0.0, 0.0},        {6.0, 0.0, cube / 5.5}, {cube, cube, 0.0},
                                           {0.0, 0.0, NaN}};
        const double pearsonTerm = duostat::PearsonSignificanceTerm(n);
        const double spearmanTerm = duostat::SpearmanSignificanceTerm(n);
        for (int output = 0; output <= 2; ++output) {
            for (const duostat::DeviationSums& sums : deviations) {
                ASSERT_TRUE(SameBits(duostat::PearsonFromDeviationSums(sums, n, output, pearsonTerm),
                                     duostat::PearsonFromDeviationSums(sums, n, output)))
                    << "Pearson, n = " << n << ", output " << output << ", sxy = " << sums.sxy;
            }
        }
        for (int output = 0; output <= 5; ++output) {
            for (const duostat::RankSums& sums : ranks) {
                ASSERT_TRUE(SameBits(duostat::SpearmanFromRankSums(sums, n, output, spearmanTerm),
                                     duostat::SpearmanFromRankSums(sums, n, output)))
                    << "Spearman, n = " << n << ", output " << output << ", D = " << sums.squaredDiffSum;
            }
        }
    }
}

TEST(IncompleteBeta, ReferenceValues) {
    const struct {
        double a, b, x, expected, tolerance;
    } cases[] = {
        {1.5, 0.5, 0.75, 0.391002218955794, 1e-14},  // t = 1 with 3 degrees of freedom
        {2, 3, 0.4, 0.5248000000000007, 1e-14},      // exactly 0.5248
        {3, 0.5, 0.75, 0.20703125000003375, 1e-14},  // exactly 53/256
        {0.5, 0.5, 0.5, 0.5000000000000431, 1e-14},
        {1, 1, 0.25, 0.2499999999999999, 1e-14},
        {0.5, 0.5, 2e-20, 9.0032e-11, 1e-4},     // a perfect coefficient, df = 1
        {1, 0.5, 2e-20, 1.0e-20, 1e-3},          // and df = 2
        {5000, 5000, 0.5, 0.5000000001, 1e-10},  // settles after 93 iterations
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(WithinRelative(IncompleteBeta(c.a, c.b, c.x), c.expected, c.tolerance))
            << "I(" << c.a << ", " << c.b << ", " << c.x << ")";
    }
}

// Answers fixed at and beyond the edges of the domain, to the bit.
TEST(IncompleteBeta, EdgesOfTheDomain) {
    const struct {
        double a, b, x, expected;
    } cases[] = {
        {2, 3, -1e-300, 0.0},
        {2, 3, 1.0000000000000002, 0.0},
        {0.5, 0.5, -Inf, 0.0},
        {7, 0.5, Inf, 0.0},
        {0.5, 0.5, 0.0, 0.0},
        {40, 0.5, 0.0, 0.0},
        {3, 0.5, -0.0, 0.0},
        {0.5, 0.5, 1.0, 1.0},
        {1e4, 0.5, 1.0, 1.0},
        {0, 0.5, 1.0, 1.0},  // a = 0: front factor 0, mirrored form
        {0, 0.5, 0.5, 1.0},
        {0, 0.5, 0.4, 1.0},  // exactly on the threshold (0 + 1) / (0 + 0.5 + 2)
        {0, 0.5, 0.0, NaN},  // direct form divides 0 by a = 0
        {0, 0.5, 0.3, NaN},
        {0, 0.5, NaN, NaN},  // a window of two pairs
        {1.5, 0.5, NaN, NaN},
        {20000, 20000, 0.5, 1.0},       // on the threshold, mirrored, capped: 1 - 0
        {100000, 100000, 0.4999, 0.0},  // direct, capped: 0
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(SameBits(IncompleteBeta(c.a, c.b, c.x), c.expected))
            << "I(" << c.a << ", " << c.b << ", " << c.x << ")";
    }
}

TEST(IncompleteBeta, ContinuedFraction) {
    // At x = 0 every term vanishes and the first iteration settles on 1.
    EXPECT_TRUE(SameBits(BetaContinuedFraction(2.5, 0.5, 0.0), 1.0));
    EXPECT_TRUE(SameBits(BetaContinuedFraction(1e6, -3, 0.0), 1.0));
    // A NaN never settles: all iterations run and the result is 0, not NaN.
    EXPECT_TRUE(SameBits(BetaContinuedFraction(2, 0.5, NaN), 0.0));
    // a = b = x = 1: the starting D is 1 - 2 * 1 / 2 = 0, floored to 2^-970
    // and inverted, so f = 2^970; the even term is 0, the odd one -1/2 makes
    // C = 1/2 and D = 1 / (1/2) = 2, so Delta = 1 and f stays 2^970 exactly.
    EXPECT_TRUE(SameBits(BetaContinuedFraction(1, 1, 1), 0x1p+970));
    // Not settled within the cap: 0.0 rather than the partial value.
    EXPECT_TRUE(SameBits(BetaContinuedFraction(20000, 20000, 0.5), 0.0));
    // Settled: the fraction times the front factor over a is I_x(a, b).
    // For a = 1, b = 1 the fraction is 1 / (1 - x): I_x(1, 1) = x.
    EXPECT_TRUE(WithinRelative(BetaContinuedFraction(1, 1, 0.25), 4.0 / 3.0, 1e-15));
}

TEST(LogGamma, SeriesValues) {
    // The series, not the exact function: ln Gamma(1/2) is 0.5723649429247001
    // and ln Gamma(100) is 359.13420536958.
    EXPECT_TRUE(WithinRelative(LogGamma(0.5), 0.572364942924743, 1e-14));
    EXPECT_TRUE(WithinRelative(LogGamma(100), 359.13420536968, 1e-13));
    EXPECT_LT(std::fabs(LogGamma(1)), 3e-15);
    EXPECT_LT(std::fabs(LogGamma(2)), 3e-15);
    EXPECT_TRUE(SameBits(LogGamma(0), Inf));
}

}  // namespace
