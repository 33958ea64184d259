// The regularised incomplete beta function I_x(a, b), through which Pearson
// and Spearman turn a Student-t statistic with df degrees of freedom into
// its two-sided probability: I_{df/(df+t^2)}(df/2, 1/2) = P(|T| >= |t|).
//
// These are fixed procedures with fixed constants, not approximations that
// may be swapped for a library's: callers receive exactly what they give.
#ifndef DUOSTAT_NUMERIC_INCOMPLETE_BETA_H
#define DUOSTAT_NUMERIC_INCOMPLETE_BETA_H

namespace duostat {

// Convergence tolerance of the continued fraction: 2^-52.
constexpr double CF_EPSILON = 2.220446049250313e-16;
// Smallest magnitude the Lentz quantities may take: 2^-1022 / 2^-52 = 2^-970.
constexpr double CF_FLOOR = 1.0020841800044864e-292;
// Iterations of the continued fraction (one even and one odd term each).
constexpr int CF_MAX_ITERATIONS = 100;
// Terms of the six-term Lanczos series of LogGamma; the j-th (from 1) is
// divided by x + j.
constexpr double LANCZOS_COEFFICIENTS[6] = {
    76.18009172947146,  -86.50532032941678,   24.01409824083091,
    -1.231739572450155, 0.001208650973866179, -5.395239384953e-06,
};

// I_x(a, b) for a > 0, b > 0, 0 <= x <= 1.
// Fixed answers outside that domain: 0.0 for x < 0 or x > 1; exactly 0.0 at
// x = 0 (a > 0) and 1.0 at x = 1; a NaN for a NaN x. With a = 0 the front
// factor is 0: 1.0 in the mirrored branch (x >= (a+1)/(a+b+2)), a NaN in the
// direct one. When the continued fraction has not settled in
// CF_MAX_ITERATIONS iterations the result is exactly 0.0 (direct branch) or
// 1.0 (mirrored branch). With b = 0.5, as the callers pass it, the cap is
// not reached for windows of up to about 1e8 pairs.
double IncompleteBeta(double a, double b, double x);

// ln(Gamma(a + b) / (Gamma(a) Gamma(b))), the part of I_x(a, b)'s front
// factor that depends on a and b alone, formed as IncompleteBeta forms it:
// (LogGamma(a + b) - LogGamma(a)) - LogGamma(b). A caller that evaluates
// I_x(a, b) at many x for the same a and b (a rolling run's windows of one
// size) forms it once.
double LogBetaReciprocal(double a, double b);

// IncompleteBeta(a, b, x) given logBetaReciprocal = LogBetaReciprocal(a, b):
// the same operations in the same order, so the same bits, for every x.
// IncompleteBeta is this function with the value formed in place.
double IncompleteBetaGiven(double a, double b, double x, double logBetaReciprocal);

// The continued fraction 1 / (1 + d1 / (1 + d2 / (1 + ...))) of I_x(a, b)
// by the modified Lentz method, with every Lentz quantity floored to
// CF_FLOOR in magnitude. Returns 0.0, not the partial value, when
// |Delta - 1| <= CF_EPSILON has not been met within CF_MAX_ITERATIONS.
double BetaContinuedFraction(double a, double b, double x);

// ln Gamma(x) for x > 0 by the six-term Lanczos series
// (x + 0.5) ln(x + 5.5) - (x + 5.5) + ln(2.5066282746310007 sigma / x).
// Differs from the exact value by up to about 2e-10 for x up to 1000;
// LogGamma(0) is +infinity.
double LogGamma(double x);

}  // namespace duostat

#endif
