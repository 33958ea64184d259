// Pearson's coefficient and its outputs from the window's sums of squared
// deviations and of cross-products, the part of Pearson that follows the two
// passes. Whole-series code that forms the sums in the library's order (the
// means first, then the deviations added in window order) gets the export's
// bits from it.
#ifndef DUOSTAT_MEASURES_PEARSON_H
#define DUOSTAT_MEASURES_PEARSON_H

#include <cstdint>

namespace duostat {

// Over a window of n pairs with means mx and my: sxx = sum (x_k - mx)^2,
// syy = sum (y_k - my)^2, sxy = sum (x_k - mx)(y_k - my), each one running
// total added in window order.
struct DeviationSums {
    double sxx;
    double syy;
    double sxy;
};

// What Pearson returns for the clamped `output` (0 .. 2) of a window of n
// pairs with these sums, before its NaN is made the library's one (SameNaN):
//   0  r = sxy / (sqrt(sxx syy) + TINY), the root formed as in a wider
//      exponent range when sxx syy overflows; not clamped;
//   1  its Fisher transform;
//   2  IncompleteBeta(df / 2, 1/2, df / (df + t^2)) with df = n - 2 and
//      t = sqrt(df / (((1 + r) + TINY) ((1 - r) + TINY))) r.
double PearsonFromDeviationSums(const DeviationSums& sums, std::int32_t n, int output);

// The log-gamma terms of output 2's incomplete beta for windows of n pairs,
// LogBetaReciprocal(df / 2, 1/2) with df = n - 2: they depend on n alone,
// so code that writes many windows of one size forms them once.
double PearsonSignificanceTerm(std::int32_t n);

// PearsonFromDeviationSums given significanceTerm = PearsonSignificanceTerm(n)
// (read by output 2 only): the same bits for every output.
double PearsonFromDeviationSums(const DeviationSums& sums, std::int32_t n, int output, double significanceTerm);

}  // namespace duostat

#endif  // DUOSTAT_MEASURES_PEARSON_H
