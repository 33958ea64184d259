// Pearson's product-moment correlation over the window, by two passes in
// window order (the means, then the sums of squared deviations and of
// cross-products), with its Fisher transform and its two-sided Student-t
// significance with n - 2 degrees of freedom.

#include <cmath>
#include <cstdint>

#include "measures/pearson.h"
#include "measures/window.h"
#include "numeric/incomplete_beta.h"
#include "support/double_bits.h"

namespace duostat {
namespace {

// sqrt(p * q) for finite positive p and q whose product overflows double.
// Each factor is scaled by an even power of two into [1, 4), exactly; the
// scaled product is rounded once and its root once, as p * q and its root
// would be in a format with a wider exponent range; the root is then scaled
// back, exactly, and is finite because p * q < 2^2048.
double RootOfOverflowingProduct(double p, double q) {
    const int ep = BiasedExponent(p) - 1023;  // p and q are normal and positive
    const int eq = BiasedExponent(q) - 1023;
    const int hp = (ep - (ep & 1)) / 2;  // floor(ep / 2)
    const int hq = (eq - (eq & 1)) / 2;
    const double scaled = (p * TwoTo(-2 * hp)) * (q * TwoTo(-2 * hq));
    return std::sqrt(scaled) * TwoTo(hp + hq);
}

// PearsonFromDeviationSums of the sums given one by one (pearson.h), the one
// definition of that arithmetic. The export's own function inlines it, so
// that its loop keeps the three running totals in separate registers up to
// the root, as the two passes alone compile. Passed as one object, the
// totals were stored first, and the compiler, seeing that object, packed two
// of them into one vector register inside the loop, with shuffles at every
// step and a call after it. significanceTerm is PearsonSignificanceTerm(n),
// or null for the incomplete beta to form it.
inline double PearsonFromSums(double sxx, double syy, double sxy, std::int32_t n, int output,
                              const double* significanceTerm) {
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
        if (significanceTerm != nullptr) return IncompleteBetaGiven(0.5 * df, 0.5, u, *significanceTerm);
        return IncompleteBeta(0.5 * df, 0.5, u);
    }
    }
}

// r = sxy / (sqrt(sxx * syy) + TINY), not clamped to [-1, 1]. A series
// without spread gives r = 0 through TINY. When sxx * syy overflows (deviations
// beyond about 1e77) the root is formed as in a wider exponent range; every
// other window gets the plain formula's bits.
double PearsonOf(const Window& w, int output) {
    const std::int32_t n = w.n;
    double sumX = 0.0;
    double sumY = 0.0;
    for (std::int32_t k = 0; k < n; ++k) {
        sumX = sumX + WindowX(w, k);
        sumY = sumY + WindowY(w, k);
    }
    const double meanX = sumX / n;
    const double meanY = sumY / n;

    double sxx = 0.0;
    double syy = 0.0;
    double sxy = 0.0;
    for (std::int32_t k = 0; k < n; ++k) {
        const double dx = WindowX(w, k) - meanX;
        const double dy = WindowY(w, k) - meanY;
        sxx = sxx + dx * dx;
        syy = syy + dy * dy;
        sxy = sxy + dx * dy;
    }

    return PearsonFromSums(sxx, syy, sxy, n, output, nullptr);
}

}  // namespace

double PearsonFromDeviationSums(const DeviationSums& sums, std::int32_t n, int output) {
    return PearsonFromSums(sums.sxx, sums.syy, sums.sxy, n, output, nullptr);
}

double PearsonSignificanceTerm(std::int32_t n) {
    const double df = n - 2;
    return LogBetaReciprocal(0.5 * df, 0.5);
}

double PearsonFromDeviationSums(const DeviationSums& sums, std::int32_t n, int output, double significanceTerm) {
    return PearsonFromSums(sums.sxx, sums.syy, sums.sxy, n, output, &significanceTerm);
}

}  // namespace duostat

extern "C" DUOSTAT_EXPORT double DUOSTAT_CALL Pearson(const double* x, std::int32_t xForward, const double* y,
                                                      std::int32_t yForward, std::int32_t length, std::int32_t shift,
                                                      std::int32_t period, std::int32_t output) {
    duostat::Window window;
    if (!duostat::TakeWindow(x, xForward, y, yForward, length, shift, period, window)) return DUOSTAT_PEARSON_GUARD;
    return duostat::SameNaN(duostat::PearsonOf(window, duostat::ClampOutput(output, DUOSTAT_PEARSON_LAST_OUTPUT)));
}
