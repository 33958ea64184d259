// The incomplete beta function, its continued fraction and log-gamma.
// Reference values are those of the fixed procedure in double arithmetic
// (close to, but not, the exact function: e.g. I_0.75(1.5, 0.5) is
// 0.391002218955794 against the exact 2/3 - sqrt(3)/(2 pi)); they are
// reproduced to 1e-14 relative for a, b below 10, as the last digits follow
// the logarithm and exponential in use.
#include "numeric/incomplete_beta.h"
#include "test_support.h"

namespace {

using duostat::BetaContinuedFraction;
using duostat::IncompleteBeta;
using duostat::LogGamma;
using namespace duostat_test;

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
