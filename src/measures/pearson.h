// Pearson's coefficient and its outputs from the window's sums of squared
// deviations and of cross-products, the part of Pearson that follows the two
// passes. Whole-series code that forms the sums in the library's order (the
// means first, then the deviations added in window order) gets the export's
// bits from it.
//
// The arithmetic is inline here, the one definition that the export and the
// engine both compile: inside the export's own function the three sums stay
// in registers beside its loop, as separate running totals, where a call
// would first store them as one object (and the compiler, seeing that
// object, would pack two of the totals into one vector register inside the
// loop, which costs a shuffle per step).
#ifndef DUOSTAT_MEASURES_PEARSON_H
#define DUOSTAT_MEASURES_PEARSON_H

#include <cmath>
#include <cstdint>

#include "measures/window.h"
#include "numeric/incomplete_beta.h"

namespace duostat {

// Over a window of n pairs with means mx and my: sxx = sum (x_k - mx)^2,
// syy = sum (y_k - my)^2, sxy = sum (x_k - mx)(y_k - my), each one running
// total added in window order.
struct DeviationSums {
    double sxx;
    double syy;
    double sxy;
};

// sqrt(p * q) for finite positive p and q whose product overflows double,
// as in a wider exponent range (pearson.cpp); kept out of line, since only
// deviations beyond about 1e77 take it.
double RootOfOverflowingProduct(double p, double q);

// What Pearson returns for the clamped `output` (0 .. 2) of a window of n
// pairs with these sums, before its NaN is made the library's one (SameNaN):
//   0  r = sxy / (sqrt(sxx syy) + TINY), the root formed as in a wider
//      exponent range when sxx syy overflows; not clamped;
//   1  its Fisher transform;
//   2  IncompleteBeta(df / 2, 1/2, df / (df + t^2)) with df = n - 2 and
//      t = sqrt(df / (((1 + r) + TINY) ((1 - r) + TINY))) r.
inline double PearsonFromDeviationSums(const DeviationSums& sums, std::int32_t n, int output) {
    const double sxx = sums.sxx;
    const double syy = sums.syy;
    const double sxy = sums.sxy;
    const double product = sxx * syy;
    double root = std::sqrt(product);
    if (product == HUGE_VAL && sxx < HUGE_VAL && syy < HUGE_VAL) root = RootOfOverflowingProduct(sxx, syy);
    const double r = sxy / (root + TINY);

    switch (output) {
    case Coefficient:
        return r;
    case FisherZ:
        return FisherTransform(r);
    default: {
        const double df = n - 2;
        const double a = (1.0 + r) + TINY;
        const double b = (1.0 - r) + TINY;
        const double t = std::sqrt(df / (a * b)) * r;
        const double u = df / (df + t * t);
        return IncompleteBeta(0.5 * df, 0.5, u);
    }
    }
}

}  // namespace duostat

#endif  // DUOSTAT_MEASURES_PEARSON_H
