#include "numeric/elementary.h"

#include <cstdint>

#include "support/double_bits.h"

// Everything below is ordinary double arithmetic (+ - * /), integer
// operations, int<->double conversions of values already made safe, and bit
// access (support/double_bits.h: SSE2 logic and shifts, or std::memcpy). No
// libm call, no long double, no mutable state: with SSE2 arithmetic and no
// contraction into FMA the results are the same bits on every target.

namespace duostat {
namespace {

constexpr std::uint64_t QUIET_NAN_BITS = 0x7FF8000000000000ULL;
constexpr std::uint64_t NEG_INF_BITS = 0xFFF0000000000000ULL;
constexpr std::uint64_t POS_INF_BITS = 0x7FF0000000000000ULL;
// Positive doubles are ordered as their bit patterns, so for x > 0 these
// comparisons stand for tests on the exponent field.
constexpr double LARGEST_FINITE = 0x1.fffffffffffffp+1023;  // DBL_MAX
constexpr double SMALLEST_NORMAL = 0x1p-1022;               // DBL_MIN

// ln 2 = 0.6931471805599453094172321214581765680755001343602552541...
// LN2_HI is ln 2 rounded to a multiple of 2^-32; it has 29 significant bits,
// so n * LN2_HI is exact for every |n| < 2^24 (we need |n| <= 1076).
// LN2_LO = ln 2 - LN2_HI rounded to double (about -4.2e-11).
constexpr double LN2_HI = 0x1.62e42ffp-1;          // 0.6931471806019545
constexpr double LN2_LO = -0x1.718432a1b0e26p-35;  // -4.2009150726810846e-11
// 1 / ln 2 rounded to double; only used to pick the reduction integer.
constexpr double INV_LN2 = 0x1.71547652b82fep+0;  // 1.4426950408889634

// The double nearest sqrt(2) (1.4142135623730951, slightly above sqrt(2);
// mantissa field 0x6A09E667F3BCD). Significands 1.m at or above it are
// halved so that the reduced argument of Log lies in [sqrt(2)/2, sqrt(2)).
constexpr double SQRT2_ROUNDED = 0x1.6a09e667f3bcdp+0;

// Taylor coefficients of exp: 1/n! for n = 14 down to 3 (every n! here is
// below 2^53, so each quotient is the correctly rounded 1/n!). With
// |r| <= ln2/2 the first omitted term r^15/15! is below 1e-19.
constexpr double EXP_TAYLOR[] = {
    1.0 / 87178291200.0,  // 1/14!
    1.0 / 6227020800.0,   // 1/13!
    1.0 / 479001600.0,    // 1/12!
    1.0 / 39916800.0,     // 1/11!
    1.0 / 3628800.0,      // 1/10!
    1.0 / 362880.0,       // 1/9!
    1.0 / 40320.0,        // 1/8!
    1.0 / 5040.0,         // 1/7!
    1.0 / 720.0,          // 1/6!
    1.0 / 120.0,          // 1/5!
    1.0 / 24.0,           // 1/4!
    1.0 / 6.0,            // 1/3!
};

// Series of atanh: log((1+s)/(1-s)) = 2s + 2s^3/3 + 2s^5/5 + ...; these are
// the coefficients 2/(2n+1) for n = 10 down to 1, multiplying z^n, z = s^2.
// With |s| <= 3 - 2*sqrt(2) < 0.1716 the first omitted term s*2z^11/23 is
// below 3e-19.
constexpr double ATANH_SERIES[] = {
    2.0 / 21.0, 2.0 / 19.0, 2.0 / 17.0, 2.0 / 15.0, 2.0 / 13.0, 2.0 / 11.0, 2.0 / 9.0, 2.0 / 7.0, 2.0 / 5.0, 2.0 / 3.0,
};

}  // namespace

// Log(x): natural logarithm, defined for every double.
//   Log(+inf) = +inf, Log(NaN) = NaN, Log(+-0) = -inf, Log(x < 0) = NaN,
//   Log(1) = +0 exactly. Subnormal x is first scaled by 2^54.
// Method: x = 2^e * m with m in [sqrt(2)/2, sqrt(2)), f = m - 1 (exact),
//   s = f / (2 + f), so that log(1+f) = 2 atanh(s) and, exactly,
//   log(1+f) = f - f^2/2 + s * (f^2/2 + R(s^2)) with
//   R(z) = 2z/3 + 2z^2/5 + 2z^3/7 + ... (the atanh series less its first
//   term, here truncated after 2z^10/21).
//   The result is assembled from e*ln2hi (exact), f and -f^2/2 (f^2/2 split
//   exactly into a 26-bit square plus a tiny remainder) with each addition's
//   exact rounding error kept, so the only rounding at the size of the result
//   is the last addition; the small remainder carries s*(f^2/2 + R), e*ln2lo
//   and those errors; its own error was measured below 0.17 ulp of the
//   result.
// Measured accuracy: max error 0.665 ulp of the true value (80-bit logl as
//   reference) and never more than 1 ulp from glibc's log, which it matches
//   bit for bit on 99.996% of random bit patterns (99.06% on [0.5, 2)), over
//   1.56e8 arguments: random bit patterns over all positive doubles and the
//   subnormals, dense around 1, around 2^k*sqrt(2) and near DBL_MAX and
//   DBL_MIN (tests/tools/elementary_diff.cpp).
// Bits: the range and exponent tests are double comparisons and m is built
//   by masking within one register, never by reassembling a 64-bit integer,
//   which 32-bit x86 does through memory at the cost of a forwarding stall.
double Log(double x) {
    if (x != x) return x + x;                      // NaN stays NaN
    if (x < 0.0) return FromBits(QUIET_NAN_BITS);  // includes -inf
    if (x == 0.0) return FromBits(NEG_INF_BITS);   // +0 and -0
    if (x > LARGEST_FINITE) return x;              // +inf

    int e = 0;
    if (x < SMALLEST_NORMAL) {  // subnormal: scale up
        x *= 0x1p54;            // exact
        e = -54;
    }
    e += BiasedExponent(x) - 1023;
    double m = WithExponentOf(x, 1.0);  // 1.m in [1, 2)
    if (m >= SQRT2_ROUNDED) {           // mantissa field test
        m = WithExponentOf(x, 0.5);     // m in [sqrt2/2, 1)
        e += 1;
    }

    const double f = m - 1.0;  // exact: m is within a factor 2 of 1
    const double s = f / (2.0 + f);
    const double z = s * s;
    double r = 0.0;
    for (double c : ATANH_SERIES) r = z * (c + r);  // r = R(z)
    const double hfsq = 0.5 * f * f;
    const double correction = s * (hfsq + r);  // log(1+f) - (f - f^2/2)

    // f^2/2 == hh + hl, hh exact and hl with negligible error.
    const double fh = HighHalf(f);
    const double fl = f - fh;  // exact
    const double hh = 0.5 * (fh * fh);
    const double hl = 0.5 * (fl * (f + fh));

    const double dk = static_cast<double>(e);
    const double a = dk * LN2_HI;         // exact
    const double hi = a + f;              // |a| >= |f| or a == 0, so ...
    const double err1 = (a - hi) + f;     // ... this is the exact error
    const double hi2 = hi - hh;           // |hi| >= hh
    const double err2 = (hi - hi2) - hh;  // exact error
    const double small = ((correction + dk * LN2_LO) - hl) + (err1 + err2);
    return hi2 + small;
}

// Exp(x): exponential, defined for every double.
//   Exp(-inf) = +0, Exp(+inf) = +inf, Exp(NaN) = NaN, Exp(+-0) = 1 exactly.
//   Results that round past DBL_MAX (x > 709.782712893384) are +inf, those
//   below half the smallest subnormal (x < -745.1332191019411) are +0, and
//   subnormal results in between are rounded once from the reduced result.
// Method: k = nearest integer to x/ln2, r = x - k*ln2 where x - k*ln2hi is
//   exact and the subtraction of k*ln2lo is kept as r + rt exactly, so
//   |r| <= ln2/2 (plus a hair). exp(r) = 1 + r + r^2/2 + r^3 * Q(r) with Q the
//   Taylor series 1/3! + r/4! + ... + r^11/14!; r^2/2 is split exactly into a
//   26-bit square and a tiny remainder, 1 + r + r^2/2 is summed keeping each
//   addition's exact error, and exp(r + rt) ~ exp(r) + rt*(1 + r). The result
//   y in [0.70, 1.42] is scaled by 2^k through the exponent bits, in two
//   steps (an exact one, then one that rounds) when 2^k or the result is not
//   a normal double; that second rounding is why subnormal results can be
//   off by up to 0.76 ulp instead of 0.54.
// Measured accuracy: max error 0.536 ulp of the true value for normal
//   results and 0.755 ulp for subnormal ones (80-bit expl as reference),
//   never more than 1 ulp from glibc's exp, which it matches bit for bit on
//   99.75% of [-746, 710] and 99.998% of random bit patterns, over 1.6e8
//   arguments: random bit patterns, uniform over [-746, 710] and [-1, 1],
//   dense around the overflow and underflow thresholds, DBL_MIN and the
//   reduction boundaries (k+1/2)*ln2 (tests/tools/elementary_diff.cpp).
// Bits: 2^k is shifted into place within one register, for the same reason
//   as in Log.
double Exp(double x) {
    if (x != x) return x + x;                       // NaN stays NaN
    if (x > 709.79) return FromBits(POS_INF_BITS);  // exp(709.79) > 2^1024
    if (x < -746.0) return 0.0;                     // exp(-746) < 2^-1075

    // |t| < 1077, so the truncating conversion is safe; it rounds half away.
    const double t = x * INV_LN2;
    const int k = static_cast<int>(t < 0.0 ? t - 0.5 : t + 0.5);
    const double dk = static_cast<double>(k);

    const double hi = x - dk * LN2_HI;  // exact (both terms are close)
    const double lo = dk * LN2_LO;      // tiny; its rounding is negligible
    // r + rt == hi - lo exactly (two-sum).
    const double r = hi - lo;
    const double bv = r - hi;
    const double rt = (hi - (r - bv)) + (-lo - bv);

    double q = 0.0;
    for (double c : EXP_TAYLOR) q = c + r * q;  // q = Q(r)
    const double cube = (r * r) * (r * q);      // exp(r) - 1 - r - r^2/2

    // r^2/2 == sq + sql, sq exact and sql with negligible error.
    const double rh = HighHalf(r);
    const double rl = r - rh;  // exact
    const double sq = 0.5 * (rh * rh);
    const double sql = 0.5 * (rl * (r + rh));

    const double h = 1.0 + r;
    const double ht = (1.0 - h) + r;  // exact error of 1 + r
    const double h2 = h + sq;
    const double ht2 = (h - h2) + sq;  // exact error of h + sq
    // exp(r + rt) ~ exp(r) + rt * (1 + r).
    const double y = h2 + ((ht + ht2) + ((sql + cube) + (rt + r * rt)));

    if (k > 1023) return (y * TwoTo(1023)) * 2.0;                // k == 1024: may overflow
    if (k < -1021) return (y * TwoTo(k + 1000)) * TwoTo(-1000);  // subnormal
    return y * TwoTo(k);
}

}  // namespace duostat
