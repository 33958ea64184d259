#include "numeric/elementary.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "bits.h"

namespace {

using duostat_test::Bits;
using duostat_test::FromBits;

// Integers that are consecutive for adjacent doubles, in the doubles' order
// (+0 and -0 both map to 0).
std::int64_t OrderedKey(double v) {
    const std::uint64_t u = Bits(v);
    const std::int64_t mag = static_cast<std::int64_t>(u & 0x7FFFFFFFFFFFFFFFULL);
    return (u >> 63) ? -mag : mag;
}

double FromOrderedKey(std::int64_t k) {
    return k < 0 ? FromBits(static_cast<std::uint64_t>(-k) | 0x8000000000000000ULL)
                 : FromBits(static_cast<std::uint64_t>(k));
}

// Distance in ulps between two non-NaN doubles (adjacent doubles are 1
// apart, +0 and -0 are 0 apart, DBL_MAX and +inf are 1 apart).
std::int64_t UlpDistance(double a, double b) {
    const std::int64_t d = OrderedKey(a) - OrderedKey(b);
    return d < 0 ? -d : d;
}

const double kInf = HUGE_VAL;
const double kNaN = FromBits(0x7FF8000000000000ULL);
const double kMinSubnormal = FromBits(1);  // 2^-1074

struct Case {
    const char* name;
    double (*fn)(double);
    double arg;
    double expected;
};

// Special values and the exact overflow/underflow thresholds: these must be
// bit-exact (including the sign of zero). 709.782712893384 is the largest
// double whose exponential is below DBL_MAX + ulp/2, -745.1332191019411 the
// smallest whose exponential is above 2^-1075 (exp of it is 0.50000000000005
// times 2^-1074); their neighbours lie on the other side.
TEST(ElementaryTest, SpecialValuesAndThresholdsAreExact) {
    const Case cases[] = {
        {"Log(+inf)", duostat::Log, kInf, kInf},
        {"Log(NaN)", duostat::Log, kNaN, kNaN},
        {"Log(+0)", duostat::Log, 0.0, -kInf},
        {"Log(-0)", duostat::Log, -0.0, -kInf},
        {"Log(-1)", duostat::Log, -1.0, kNaN},
        {"Log(-2^-1074)", duostat::Log, -kMinSubnormal, kNaN},
        {"Log(-inf)", duostat::Log, -kInf, kNaN},
        {"Log(1)", duostat::Log, 1.0, 0.0},
        {"Exp(-inf)", duostat::Exp, -kInf, 0.0},
        {"Exp(+inf)", duostat::Exp, kInf, kInf},
        {"Exp(NaN)", duostat::Exp, kNaN, kNaN},
        {"Exp(+0)", duostat::Exp, 0.0, 1.0},
        {"Exp(-0)", duostat::Exp, -0.0, 1.0},
        {"Exp(2^-1074)", duostat::Exp, kMinSubnormal, 1.0},
        {"Exp(709.7827128933841)", duostat::Exp, 709.7827128933841, kInf},
        {"Exp(DBL_MAX)", duostat::Exp, DBL_MAX, kInf},
        {"Exp(-745.1332191019411)", duostat::Exp, -745.1332191019411, kMinSubnormal},
        {"Exp(-745.1332191019412)", duostat::Exp, -745.1332191019412, 0.0},
        {"Exp(-DBL_MAX)", duostat::Exp, -DBL_MAX, 0.0},
    };
    for (const Case& c : cases) {
        const double got = c.fn(c.arg);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.name << " = " << got;
        } else {
            EXPECT_EQ(Bits(got), Bits(c.expected)) << c.name << " = " << got;
        }
    }
    const double near_max = duostat::Exp(709.782712893384);
    EXPECT_TRUE(near_max < kInf && near_max > 1.797e308) << near_max;
}

// Correctly rounded values of the exact functions, worked out in 300-bit
// arithmetic from the definitions (not from this code). The contract is an
// error below 1 ulp, so each result may be the correctly rounded value or a
// neighbour.
TEST(ElementaryTest, MatchesIndependentReferenceValuesWithin1Ulp) {
    const Case cases[] = {
        {"Log(2)", duostat::Log, 2.0, 0.6931471805599453},
        {"Log(0.5)", duostat::Log, 0.5, -0.6931471805599453},
        {"Log(10)", duostat::Log, 10.0, 2.302585092994046},
        {"Log(3)", duostat::Log, 3.0, 1.0986122886681098},
        {"Log(1024)", duostat::Log, 1024.0, 6.931471805599453},
        {"Log(e)", duostat::Log, 2.718281828459045, 1.0},
        {"Log(1+2^-52)", duostat::Log, 1.0 + 0x1p-52, 2.2204460492503128e-16},
        {"Log(1-2^-53)", duostat::Log, 1.0 - 0x1p-53, -1.1102230246251565e-16},
        {"Log(sqrt2)", duostat::Log, 1.4142135623730951, 0.3465735902799727},
        {"Log(sqrt2/2)", duostat::Log, 0.7071067811865476, -0.3465735902799726},
        {"Log(1e-300)", duostat::Log, 1e-300, -690.7755278982137},
        {"Log(DBL_MAX)", duostat::Log, DBL_MAX, 709.782712893384},
        {"Log(DBL_MIN)", duostat::Log, DBL_MIN, -708.3964185322641},
        {"Log(3*2^-1074)", duostat::Log, 3 * kMinSubnormal, -743.3414596327132},
        {"Log(2^-1074)", duostat::Log, kMinSubnormal, -744.4400719213812},
        {"Exp(1)", duostat::Exp, 1.0, 2.718281828459045},
        {"Exp(-1)", duostat::Exp, -1.0, 0.36787944117144233},
        {"Exp(ln2)", duostat::Exp, 0.6931471805599453, 2.0},
        {"Exp(0.5)", duostat::Exp, 0.5, 1.6487212707001282},
        {"Exp(ln2/2)", duostat::Exp, 0.3465735902799727, 1.4142135623730951},
        {"Exp(-ln2/2)", duostat::Exp, -0.3465735902799727, 0.7071067811865475},
        {"Exp(2^-30)", duostat::Exp, 0x1p-30, 1.0000000009313226},
        {"Exp(-2^-30)", duostat::Exp, -0x1p-30, 0.9999999990686774},
        {"Exp(10)", duostat::Exp, 10.0, 22026.465794806718},
        {"Exp(-10)", duostat::Exp, -10.0, 4.5399929762484854e-05},
        {"Exp(100)", duostat::Exp, 100.0, 2.6881171418161356e+43},
        {"Exp(709.782712893384)", duostat::Exp, 709.782712893384, 1.7976931348622732e+308},
        {"Exp(-708.3964185322641)", duostat::Exp, -708.3964185322641, 2.2250738585072626e-308},
        {"Exp(-720) (subnormal)", duostat::Exp, -720.0, 2.0322308024e-313},
    };
    for (const Case& c : cases) {
        const double got = c.fn(c.arg);
        EXPECT_LE(UlpDistance(got, c.expected), 1) << c.name << " = " << got << ", expected " << c.expected;
    }
}

// Every binary exponent, subnormal ones included: Log(2^k) = k ln2. The
// reference uses its own split of ln2 (a 40-bit head, so k * head is exact,
// plus the rest), so it is within 0.5 ulp plus a hair of the true value.
TEST(ElementaryTest, LogOfEveryPowerOfTwoIsKTimesLn2) {
    const double ln2_head = 0x1.62e42fefa4p-1;
    const double ln2_tail = -0x1.8432a1b0e2634p-43;
    for (int k = -1074; k <= 1023; ++k) {
        const double x = std::ldexp(1.0, k);
        const double expected = k * ln2_head + k * ln2_tail;
        EXPECT_LE(UlpDistance(duostat::Log(x), expected), 1) << "k = " << k;
    }
}

// Round trips, on every target: Exp(Log(x)) == x within 2 ulp for x in
// [0.5, 2) (|Log x| < 0.7, so Log's error is not amplified), and
// Log(Exp(y)) == y within 2 ulp for 1 <= |y| <= 708 (normal results).
TEST(ElementaryTest, RoundTripsStayWithin2Ulp) {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> near_one(0.5, 2.0);
    std::uniform_real_distribution<double> magnitude(1.0, 708.0);
    for (int i = 0; i < 200000; ++i) {
        const double x = near_one(rng);
        ASSERT_LE(UlpDistance(duostat::Exp(duostat::Log(x)), x), 2) << "x = " << x;
        const double y = (i & 1) ? magnitude(rng) : -magnitude(rng);
        ASSERT_LE(UlpDistance(duostat::Log(duostat::Exp(y)), y), 2) << "y = " << y;
    }
}

// Both functions are increasing, so over runs of adjacent doubles the
// results must never decrease; the runs straddle the places where the
// argument reduction switches branch (1 and sqrt2 for Log, 0 and
// (j + 1/2) ln2 for Exp) and where results become subnormal.
TEST(ElementaryTest, NonDecreasingOverAdjacentDoubles) {
    struct Run {
        double (*fn)(double);
        double centre;
    };
    const Run runs[] = {
        {duostat::Log, 1.0},
        {duostat::Log, 1.4142135623730951},
        {duostat::Log, 0.7071067811865476},
        {duostat::Log, 2.0},
        {duostat::Log, DBL_MIN},
        {duostat::Exp, 0.0},
        {duostat::Exp, 0.34657359027997264},  // ln2 / 2
        {duostat::Exp, -0.34657359027997264},
        {duostat::Exp, 1.0397207708399179},   // 3 ln2 / 2
        {duostat::Exp, -708.3964185322641},   // results cross DBL_MIN
        {duostat::Exp, -744.78664551166117},  // (-1074.5) ln2
    };
    const std::int64_t half_width = 20000;
    for (const Run& r : runs) {
        const std::int64_t centre = OrderedKey(r.centre);
        double prev = r.fn(FromOrderedKey(centre - half_width));
        for (std::int64_t i = -half_width + 1; i <= half_width; ++i) {
            const double x = FromOrderedKey(centre + i);
            const double cur = r.fn(x);
            ASSERT_LE(prev, cur) << "at x = " << x;
            prev = cur;
        }
    }
}

#if !defined(_WIN32)
// Error of `got` in ulps of the exact value, approximated by `exact` (long
// double, where it is wider than double).
double ErrorInUlps(double got, long double exact) {
    int e = 0;
    std::frexp(exact, &e);  // |exact| = f * 2^e with f in [0.5, 1)
    const long double ulp = std::ldexp(1.0L, e - 53 < -1074 ? -1074 : e - 53);
    return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / ulp);
}

// Native only: the 32-bit Windows runtime's x87 log/exp are not accurate
// enough to be a reference. The native C library's log/exp are within about
// half an ulp, so ours must be at most 1 ulp from them; where long double is
// wider than double, its log/exp show the error itself, which must stay
// below 1 ulp (a bound that 1 ulp from the C library alone would not give).
TEST(ElementaryTest, Within1UlpOfNativeCLibrary) {
    constexpr bool kWideLongDouble = LDBL_MANT_DIG > DBL_MANT_DIG;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> exp_range(-746.0, 710.0);
    std::uniform_real_distribution<double> near_one(0.5, 2.0);
    for (int i = 0; i < 400000; ++i) {
        std::uint64_t b;
        do b = rng() >> 1;
        while (b >= 0x7FF0000000000000ULL);  // positive finite
        const double xl = (i & 1) ? FromBits(b) : near_one(rng);
        const double log_x = duostat::Log(xl);
        ASSERT_LE(UlpDistance(log_x, std::log(xl)), 1) << "Log x = " << xl;
        if (kWideLongDouble) {
            ASSERT_LT(ErrorInUlps(log_x, std::log(static_cast<long double>(xl))), 1.0) << "Log x = " << xl;
        }

        // Odd i: uniform over the whole range; even i: random sign and
        // significand with |x| in [2^-80, 1).
        const std::uint64_t small = (rng() & 0x800FFFFFFFFFFFFFULL) | static_cast<std::uint64_t>(0x3FE - rng() % 80)
                                                                          << 52;
        const double xe = (i & 1) ? exp_range(rng) : FromBits(small);
        const double exp_x = duostat::Exp(xe);
        ASSERT_LE(UlpDistance(exp_x, std::exp(xe)), 1) << "Exp x = " << xe;
        if (kWideLongDouble && exp_x < HUGE_VAL) {
            ASSERT_LT(ErrorInUlps(exp_x, std::exp(static_cast<long double>(xe))), 1.0) << "Exp x = " << xe;
        }
    }
}
#endif

}  // namespace
