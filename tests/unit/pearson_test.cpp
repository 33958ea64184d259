// Pearson's r, its Fisher transform and its Student-t significance.
// Expected coefficients are exact rationals or their correctly rounded
// doubles (31/35, 1/2, ...), reproduced to the bit; outputs that pass through
// a logarithm or the incomplete beta function are checked to 1e-14.
#include <vector>

#include "duostat.h"
#include "test_support.h"

namespace {

using namespace duostat_test;

const std::vector<double> ONE_TO_SIX = {1, 2, 3, 4, 5, 6};
const std::vector<double> SHUFFLED = {1, 3, 2, 5, 4, 6};

struct PearsonCase {
    const char* what;
    std::vector<double> x, y;
    int period, xForward, yForward;
    double r, fisherZ, significance;
};

TEST(Pearson, Examples) {
    const PearsonCase cases[] = {
        {"r = 31/35", ONE_TO_SIX, SHUFFLED, 6, 1, 1, 0.8857142857142857, 1.4016801904532672, 0.018845481049561883},
        {"both backward", ONE_TO_SIX, SHUFFLED, 6, 0, 0, 0.8857142857142857, 1.4016801904532672, 0.018845481049561883},
        {"y backward", ONE_TO_SIX, SHUFFLED, 6, 1, 0, -0.8857142857142857, -1.4016801904532672, 0.018845481049561883},
        {"first three pairs", ONE_TO_SIX, SHUFFLED, 3, 1, 1, 0.5, 0.5493061443340549, 0.6666666666666954},
        {"y = 3x + 1", ONE_TO_SIX, {4, 7, 10, 13, 16, 19}, 6, 1, 1, 1.0, 23.37242452022043, 1.4999999999999302e-40},
        {"y = -x", ONE_TO_SIX, {-1, -2, -3, -4, -5, -6}, 6, 1, 1, -1.0, -23.37242452022043, 1.4999999999999302e-40},
        {"no spread in x", {3, 3, 3, 3, 3, 3}, SHUFFLED, 6, 1, 1, 0.0, 0.0, 1.0},
        {"six 0.1: the rounded mean leaves equal tiny deviations, sxy = 0",
         {0.1, 0.1, 0.1, 0.1, 0.1, 0.1},
         ONE_TO_SIX,
         6,
         1,
         1,
         0.0,
         0.0,
         1.0},
        {"two pairs", {1, 2, 9, 9, 9, 9}, {1, 2, 0, 0, 0, 0}, 2, 1, 1, 1.0, 23.37242452022043, NaN},
        {"two pairs, tied y", {1, 2, 9, 9, 9, 9}, {5, 5, 0, 0, 0, 0}, 2, 1, 1, 0.0, 0.0, NaN},
    };
    for (const PearsonCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int length = static_cast<int>(c.x.size());
        auto call = [&](int output) {
            return Pearson(c.x.data(), c.xForward, c.y.data(), c.yForward, length, 0, c.period, output);
        };
        EXPECT_TRUE(SameBits(call(Coefficient), c.r));
        EXPECT_TRUE(WithinRelative(call(FisherZ), c.fisherZ, 1e-14));
        EXPECT_TRUE(WithinRelative(call(Significance), c.significance, 1e-14));
    }
}

// Rounding can leave a window that is linear in decimal notation just short
// of, or just beyond, 1; nothing clamps r, so beyond 1 the transform and the
// significance are NaN.
TEST(Pearson, InexactlyLinearWindows) {
    const std::vector<double> below = {1.1, 1.2, 1.3, 1.4, 1.5, 1.6};
    EXPECT_TRUE(SameBits(Pearson(ONE_TO_SIX.data(), 1, below.data(), 1, 6, 0, 6, Coefficient), 0.9999999999999999));
    EXPECT_TRUE(
        WithinRelative(Pearson(ONE_TO_SIX.data(), 1, below.data(), 1, 6, 0, 6, FisherZ), 18.714928841150368, 1e-14));

    const std::vector<double> beyond = {0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
    EXPECT_TRUE(SameBits(Pearson(ONE_TO_SIX.data(), 1, beyond.data(), 1, 6, 0, 6, Coefficient), 1.0000000000000002));
    EXPECT_TRUE(std::isnan(Pearson(ONE_TO_SIX.data(), 1, beyond.data(), 1, 6, 0, 6, FisherZ)));
    EXPECT_TRUE(std::isnan(Pearson(ONE_TO_SIX.data(), 1, beyond.data(), 1, 6, 0, 6, Significance)));

    const double x2[6] = {0.1, 0.2, 0, 0, 0, 0}, y2[6] = {0.2, 1.1, 0, 0, 0, 0};
    EXPECT_TRUE(SameBits(Pearson(x2, 1, y2, 1, 6, 0, 2, Coefficient), 1.0000000000000002));
    EXPECT_TRUE(std::isnan(Pearson(x2, 1, y2, 1, 6, 0, 2, FisherZ)));
    EXPECT_TRUE(std::isnan(Pearson(x2, 1, y2, 1, 6, 0, 2, Significance)));
}

// A series whose rounded mean differs from its common value has tiny
// deviations; TINY then outweighs the root and r is tiny but not zero.
TEST(Pearson, NearlyConstantSeries) {
    const double x[6] = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
    const double y[6] = {0.7, 0.7, 0.7, 0.7, 0.7, 0.7};
    const double r = Pearson(x, 1, y, 1, 6, 0, 6, Coefficient);
    // The two passes worked through in double arithmetic: mean 0.09999999999999999
    // and 0.7000000000000001, deviations of about 1.4e-17 and -1.1e-16.
    EXPECT_TRUE(SameBits(r, -9.244463733050186e-13));
}

TEST(Pearson, NonFiniteValueInTheWindowGivesNaN) {
    for (double bad : {NaN, Inf, -Inf}) {
        std::vector<double> x = ONE_TO_SIX;
        x[1] = bad;
        for (int output = 0; output <= 2; ++output)
            EXPECT_TRUE(std::isnan(Pearson(x.data(), 1, SHUFFLED.data(), 1, 6, 0, 6, output)))
                << "value " << bad << " output " << output;
    }
}

// Deviations beyond about 1e77 make sxx * syy overflow while each sum is
// finite; the root is then formed as in a wider exponent range, so r equals
// that of the same window scaled down by powers of two, which changes no bit.
TEST(Pearson, HugeDeviationsKeepAMeaningfulCoefficient) {
    const double xs[8] = {1.5, -2, 3.25, 4, -5, 6.5, 0.125, 7};
    const double ys[8] = {2, -1, 4.5, 3, -7, 5, 1, 6.75};
    const double r = Pearson(xs, 1, ys, 1, 8, 0, 8, Coefficient);
    ASSERT_GT(r, 0.9);
    const struct {
        double xScale, yScale;
    } scales[] = {
        {0x1p+300, 0x1p+300},  // both sums near 1e182
        {0x1p+500, 0x1p+100},  // one near 1e303, the other near 1e62
    };
    for (const auto& s : scales) {
        double x[8], y[8];
        for (int i = 0; i < 8; ++i) {
            x[i] = xs[i] * s.xScale;
            y[i] = ys[i] * s.yScale;
        }
        for (int output = 0; output <= 2; ++output)
            EXPECT_TRUE(SameBits(Pearson(x, 1, y, 1, 8, 0, 8, output), Pearson(xs, 1, ys, 1, 8, 0, 8, output)))
                << "scales " << s.xScale << ", " << s.yScale << " output " << output;
    }
}

}  // namespace
