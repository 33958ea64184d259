// The complementary error function's fixed formula. Reference values are the
// formula's own in double arithmetic; they are met to 2 ulps, as the last
// place follows the exponential in use. Ends fixed by underflow, the
// reflection and the infinities are exact.
#include <cfloat>
#include <cmath>

#include "numeric/erfc.h"
#include "test_support.h"

namespace {

using duostat::Erfc;
using namespace duostat_test;

TEST(Erfc, ReferenceValues) {
    const struct {
        double z, expected;
    } cases[] = {
        {0.0, 1.0000000300000005},      // not 1: the formula's value at zero
        {-0.0, 1.0000000300000005},     // -0 is not reflected
        {-1e-300, 0.9999999699999995},  // any negative argument is: 2 - Erfc(0)
        {0.5, 0.47950009227675744},
        {1.0, 0.15729921223999332},
        {2.0, 0.004677734989334044},
        {-1.0, 1.8427007877600068},
        {0.7071067623730956, 0.3173105356672096},  // 1 / 1.4142136: a normal score of 1
    };
    for (const auto& c : cases) EXPECT_TRUE(WithinUlps(Erfc(c.z), c.expected, 2)) << "Erfc(" << c.z << ")";
}

TEST(Erfc, EndsAndSpecialArguments) {
    const struct {
        double z, expected;
    } cases[] = {
        {28.0, 0.0},   // exp underflows to 0
        {-30.0, 2.0},  // 2 - 0
        {-6.0, 2.0},   // 2 - r rounds to 2 below about -5.9
        {Inf, 0.0},   {-Inf, 2.0}, {NaN, NaN}, {-NaN, NaN},
    };
    for (const auto& c : cases) EXPECT_TRUE(SameBits(Erfc(c.z), c.expected)) << "Erfc(" << c.z << ")";

    // Between about 26.5 and 27.2 the result is subnormal, not yet 0.
    const double tail = Erfc(27.0);
    EXPECT_GT(tail, 0.0);
    EXPECT_LT(tail, DBL_MIN);
}

// Negative arguments give 2 minus the value at |z|, bit for bit.
TEST(Erfc, ReflectionIsExact) {
    for (double z : {1e-300, 0.25, 0.7071067623730956, 1.5, 3.0, 5.0, 26.0})
        EXPECT_TRUE(SameBits(Erfc(-z), 2.0 - Erfc(z))) << "z = " << z;
}

// The approximation stays within a relative 1.1e-7 of the exact function
// on 0 .. 26, which a wrong constant or a wrong step would break.
TEST(Erfc, CloseToTheExactFunction) {
    for (int i = 0; i <= 2600; ++i) {
        const double z = i / 100.0;
        EXPECT_TRUE(WithinRelative(Erfc(z), std::erfc(z), 1.1e-7)) << "z = " << z;
    }
}

}  // namespace
