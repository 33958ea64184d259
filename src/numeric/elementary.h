// Natural logarithm and exponential computed with plain IEEE double
// arithmetic only, so that every build of the library (native x86-64 and
// 32-bit Windows alike) produces the same bits for the same argument.
// The C runtime's log/exp are not used because on some targets they run on
// the x87 unit and their last bit depends on the host's precision control.
#ifndef DUOSTAT_NUMERIC_ELEMENTARY_H
#define DUOSTAT_NUMERIC_ELEMENTARY_H

namespace duostat {

// Natural logarithm. Defined for every double:
//   Log(+inf) = +inf, Log(NaN) = NaN, Log(+0) = Log(-0) = -inf,
//   Log(x < 0) = NaN, Log(1) = +0 exactly; subnormal x is handled.
// Error below 1 ulp of the true value over the whole range.
double Log(double x);

// Exponential. Defined for every double:
//   Exp(-inf) = +0, Exp(+inf) = +inf, Exp(NaN) = NaN, Exp(+-0) = 1 exactly;
//   +inf for x > 709.782712893384 (the largest double whose exponential is
//   finite), +0 for x < -745.1332191019411 (the smallest whose exponential
//   rounds to the smallest subnormal), subnormal results in between.
// Error below 1 ulp of the true value over the whole range.
double Exp(double x);

}  // namespace duostat

#endif  // DUOSTAT_NUMERIC_ELEMENTARY_H
