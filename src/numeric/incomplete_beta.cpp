#include "numeric/incomplete_beta.h"

#include "numeric/elementary.h"

namespace duostat {
namespace {

// |v| with +0 and -0 both zero and a NaN staying a NaN.
double Magnitude(double v) { return v > 0.0 ? v : -v; }

// Keeps a Lentz quantity away from zero: anything smaller in magnitude than
// CF_FLOOR becomes +CF_FLOOR, whatever its sign; a NaN is left alone.
double Floor(double v) { return Magnitude(v) < CF_FLOOR ? CF_FLOOR : v; }

}  // namespace

double LogBetaReciprocal(double a, double b) {
    const double g = LogGamma(a + b) - LogGamma(a);
    return g - LogGamma(b);
}

double IncompleteBeta(double a, double b, double x) {
    // The log-gamma terms are formed only where the front factor uses them,
    // strictly inside (0, 1) or at a NaN x; elsewhere the value passed is
    // never read.
    const bool front = !(x < 0.0 || x > 1.0 || x == 0.0 || x == 1.0);
    return IncompleteBetaGiven(a, b, x, front ? LogBetaReciprocal(a, b) : 0.0);
}

double IncompleteBetaGiven(double a, double b, double x, double logBetaReciprocal) {
    if (x < 0.0) return 0.0;
    if (x > 1.0) return 0.0;

    // Front factor x^a (1 - x)^b / B(a, b), zero at both ends of the domain.
    double front = 0.0;
    if (!(x == 0.0 || x == 1.0)) {
        double g = a * Log(x) + logBetaReciprocal;
        g = b * Log(1.0 - x) + g;
        front = Exp(g);
    }

    const double threshold = (a + 1.0) / ((a + b) + 2.0);
    if (x < threshold) return (BetaContinuedFraction(a, b, x) * front) / a;
    // Mirrored form, also taken by a NaN x.
    return 1.0 - (BetaContinuedFraction(b, a, 1.0 - x) * front) / b;
}

double BetaContinuedFraction(double a, double b, double x) {
    const double sum = a + b;
    const double plusOne = a + 1.0;
    const double minusOne = a - 1.0;

    double c = 1.0;
    double d = Floor(1.0 - (sum * x) / plusOne);
    d = 1.0 / d;
    double f = d;

    for (int iteration = 1; iteration <= CF_MAX_ITERATIONS; ++iteration) {
        const double m = iteration;
        const double twoM = 2 * iteration;
        const double aPlusTwoM = a + twoM;

        // Even term d_2m = m (b - m) x / ((a + 2m - 1)(a + 2m)).
        double alpha = ((b - m) * m * x) / ((twoM + minusOne) * aPlusTwoM);
        d = Floor(alpha * d + 1.0);
        c = Floor(alpha / c + 1.0);
        d = 1.0 / d;
        f = f * (d * c);

        // Odd term d_2m+1 = -(a + m)(a + b + m) x / ((a + 2m)(a + 2m + 1)).
        alpha = -(((a + m) * (m + sum) * x) / ((twoM + plusOne) * aPlusTwoM));
        d = Floor(alpha * d + 1.0);
        c = Floor(alpha / c + 1.0);
        d = 1.0 / d;
        const double delta = d * c;
        f = f * delta;

        if (Magnitude(delta - 1.0) <= CF_EPSILON) return f;
    }
    return 0.0;
}

double LogGamma(double x) {
    double s = x + 5.5;
    s = s - (x + 0.5) * Log(s);

    double y = x;
    double series = 1.000000000190015;
    for (double coefficient : LANCZOS_COEFFICIENTS) {
        y = y + 1.0;
        series = series + coefficient / y;
    }
    // 2.5066282746310007 is one unit in the last place above the double
    // nearest sqrt(2 pi); it is used as it stands, not computed.
    return Log((series * 2.5066282746310007) / x) - s;
}

}  // namespace duostat
