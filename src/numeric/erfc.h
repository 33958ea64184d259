// The complementary error function as one fixed closed formula: a
// ninth-degree polynomial in t = 1 / (1 + |z| / 2) inside an exponential,
// times t, reflected as 2 - erfc(|z|) for negative z. Kendall's significance
// is this formula's value, not the exact function's: callers receive exactly
// what it gives, so it is not to be swapped for a library's erfc.
#ifndef DUOSTAT_NUMERIC_ERFC_H
#define DUOSTAT_NUMERIC_ERFC_H

namespace duostat {

// Coefficients of the polynomial in t, each the double nearest to the decimal
// shown; negative terms are stored by magnitude and subtracted.
constexpr double ERFC_T0 = 1.26551223;  // -t^0: added to z^2 and subtracted
constexpr double ERFC_T1 = 1.00002368;
constexpr double ERFC_T2 = 0.37409196;
constexpr double ERFC_T3 = 0.09678418;
constexpr double ERFC_T4 = 0.18628806;  // -t^4
constexpr double ERFC_T5 = 0.27886807;
constexpr double ERFC_T6 = 1.13520398;  // -t^6
constexpr double ERFC_T7 = 1.48851587;
constexpr double ERFC_T8 = 0.82215223;  // -t^8
constexpr double ERFC_T9 = 0.17087277;

// erfc(z) approximated as
//   t * exp(-z^2 - 1.26551223 + 1.00002368 t + ... + 0.17087277 t^9)
// for z >= 0 (and for -0), and 2 minus that at |z| for z < 0. Within a
// relative 1.1e-7 of the exact erfc for 0 <= z <= 26; Erfc(0) is
// 1.0000000300000005. Underflows to subnormal results beyond about z = 26.5
// and to 0 beyond about 27.2 (and for z = +inf); exactly 2 below about -5.9.
// A NaN gives a NaN. Pure; uses duostat::Exp once, so its bits are the same
// on every target.
double Erfc(double z);

}  // namespace duostat

#endif
