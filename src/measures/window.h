// The argument contract that Pearson, Kendall and Spearman share: the window
// of n aligned pairs, the guard against too few values, the clamp of the
// output selector and the Fisher transform.
#ifndef DUOSTAT_MEASURES_WINDOW_H
#define DUOSTAT_MEASURES_WINDOW_H

#include <cstddef>
#include <cstdint>

#include "duostat.h"
#include "support/double_bits.h"
#include "support/target.h"

namespace duostat {

// Keeps the Fisher transform finite at a coefficient of exactly +-1 and
// Pearson's denominator non-zero for a series without spread.
constexpr double TINY = 1e-20;

// The window located in the caller's arrays: pair k is
// (xBase[k * xStep], yBase[k * yStep]) for k = 0 .. n - 1. A forward series
// starts at index shift with step +1, a backward one at index
// length - 1 - shift with step -1, so the mapping is a fixed stride.
struct Window {
    const double* xBase;
    const double* yBase;
    std::ptrdiff_t xStep;
    std::ptrdiff_t yStep;
    std::int32_t n;
};

// Computes n = min(period, length - shift) and applies the guard. Returns
// false, touching nothing, when length <= 5 or n <= 1, and also when shift is
// negative or a series pointer is null: the window would then lie outside the
// caller's arrays. Otherwise fills `window` and returns true; every index of
// the window then lies in 0 .. length - 1.
inline bool TakeWindow(const double* x, std::int32_t xForward, const double* y, std::int32_t yForward,
                       std::int32_t length, std::int32_t shift, std::int32_t period, Window& window) {
    if (length <= 5 || shift < 0 || x == nullptr || y == nullptr) return false;
    // With length >= 6 and shift >= 0 the difference cannot overflow.
    const std::int32_t available = length - shift;
    const std::int32_t n = available < period ? available : period;
    if (n <= 1) return false;

    const std::ptrdiff_t first = shift;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(length) - 1 - shift;
    window.xBase = xForward != 0 ? x + first : x + last;
    window.yBase = yForward != 0 ? y + first : y + last;
    window.xStep = xForward != 0 ? 1 : -1;
    window.yStep = yForward != 0 ? 1 : -1;
    window.n = n;
    return true;
}

inline double WindowX(const Window& w, std::int32_t k) { return w.xBase[k * w.xStep]; }
inline double WindowY(const Window& w, std::int32_t k) { return w.yBase[k * w.yStep]; }

// The selector clamped to 0 .. largest: every negative value selects
// Coefficient, every value above `largest` the function's last kind.
inline int ClampOutput(std::int32_t output, int largest) {
    if (output <= 0) return 0;
    if (output >= largest) return largest;
    return output;
}

// Every NaN that an export returns, with one bit pattern on every target.
// Processors differ in the NaN that an invalid operation makes (x86 sets the
// sign bit, ARM64 does not) and in which operand's NaN an operation passes
// on, so a NaN result is returned as this one: the quiet NaN with the sign
// bit set that x86's invalid operations make. Any other value passes as it
// is.
inline double SameNaN(double value) {
    if (value == value) return value;
    return FromBits(0xFFF8000000000000u);
}

// Fisher's z of a coefficient c: 0.5 * ln(((c + 1) + TINY) / ((1 - c) + TINY)),
// the sums and the quotient formed in that order. Not clamped: |c| rounded
// above 1 gives a NaN; c = +-1 gives +-23.37242452022043.
double FisherTransform(double c);

}  // namespace duostat

#endif
