// One window's value the way the tools take it, on top of the library's
// exports: the window gathered or addressed in place, short windows computed
// as inside a longer array, missing pairs omitted on request. The plain
// definition that every faster engine path is compared with.
#ifndef DUOSTAT_ENGINE_WINDOW_VALUE_H
#define DUOSTAT_ENGINE_WINDOW_VALUE_H

#include <cstdint>
#include <vector>

#include "duostat.h"
#include "duostat_engine.h"
#include "engine_seam.h"

namespace duostat_engine {

// The library's NaN (quiet, sign bit set): what every export returns for a
// NaN result, and what the engine writes where no value exists.
double LibraryNaN();

// The export behind `measure` (DUOSTAT_ENGINE_PEARSON ...), or null; in
// the exports' own calling convention (__stdcall on 32-bit Windows).
using ExportFunction = double(DUOSTAT_CALL*)(const double*, std::int32_t, const double*, std::int32_t, std::int32_t,
                                             std::int32_t, std::int32_t, std::int32_t);
ExportFunction ExportOf(std::int32_t measure);

// The largest library output of `measure`, or -1 for an unknown measure.
std::int32_t LastOutputOf(std::int32_t measure);

// A window in the caller's arrays: pair k is (x[k * xStep], y[k * yStep]),
// k = 0 .. n - 1, steps +1 or -1.
struct Pairs {
    const double* x;
    const double* y;
    std::ptrdiff_t xStep;
    std::ptrdiff_t yStep;
    std::int64_t n;
};

// Scratch kept by a caller and reused across windows: the gathered pairs.
struct Gathered {
    std::vector<double> x;
    std::vector<double> y;
};

// True when a value of the window is a NaN in either series.
bool HoldsMissing(const Pairs& pairs);

// Copies the complete pairs (neither value a NaN) of `pairs`, in window
// order, into `into`; returns how many.
std::int64_t GatherComplete(const Pairs& pairs, Gathered& into);

// The export's value of `output` for the window, with n >= 2 pairs read in
// window order, as the library computes such a window inside an array of at
// least six elements (so never the guard result). Every NaN is the
// library's one. `scratch` holds copies where the window cannot be handed
// to the export in place. Library outputs only (0 .. last).
double ExportValue(std::int32_t measure, std::int32_t output, const Pairs& pairs, Gathered& scratch);

// The engine's value of `output` (a library output or one of the engine's
// own statistics) for a window of n >= 2 pairs without missing values to
// decide, computed by the plain definitions.
double WindowValue(std::int32_t measure, std::int32_t output, const Pairs& pairs, Gathered& scratch);

// True when x or y takes a single value over the window: every value of
// the series equals its first (IEEE equality: -0 equals +0, an infinity
// itself; a NaN equals nothing, so a window holding one has spread).
bool HasNoSpread(const Pairs& pairs);

// Under DUOSTAT_RULES_STATISTIC, every window without spread in Pearson or
// Spearman gives NaN for every output. Kendall's library outputs need no
// rule: without spread in a series the window has no untied pair in it and
// the export's tau is 0/0, and the engine's statistics are NaN there under
// both rules.
inline bool SpreadRuleApplies(std::int32_t rules, std::int32_t measure) {
    return rules == DUOSTAT_RULES_STATISTIC && measure != DUOSTAT_ENGINE_KENDALL;
}

// Pearson's library output `output` under DUOSTAT_RULES_STATISTIC for a
// window of n pairs whose sums, formed as the export forms them, are
// `sums` (significanceTerm as PearsonFromDeviationSums takes it, or null):
//   - NaN when x or y has no spread. A window of one value c has sums of
//     squares of at most n^3 2^-100 c^2 (the rounding of its mean), so
//     only a window whose sum of squares is that small relative to its
//     first value (or not a number) is scanned;
//   - the export's bits when the sums of squares lie in [2^-822, 2^1024)
//     and their product is at least 2^-24: then TINY is below half an ulp
//     of the root and is lost in the sum, and every square of the window
//     is a normal double, so that scaling x or y by a power of two scales
//     every step exactly;
//   - otherwise, for a window of finite values, the export's arithmetic on
//     the window scaled by powers of two: each series by the power that
//     brings its largest magnitude into [1, 2) when its sums are out of
//     that range, then each sum of squares by the even power that brings it
//     into [1, 4) (and the cross-products by the two halves), an exact
//     scaling of the window's sums. The result is the same for x or y
//     multiplied by any power of two that keeps the values normal, and is
//     never an overflow;
//   - the export's value for a window with a NaN or an infinity.
double PearsonStatistic(const duostat::DeviationSums& sums, std::int32_t n, std::int32_t output, const Pairs& pairs,
                        Gathered& scratch, const double* significanceTerm = nullptr);

// The bounds of PearsonStatistic: the least sum of squares and the least
// product of the two at which the export's arithmetic is already
// scale-free, and the share of n^3 c^2 below which a window of one value c
// is possible.
constexpr double PEARSON_LEAST_SQUARES = 0x1p-822;
constexpr double PEARSON_LEAST_PRODUCT = 0x1p-24;
constexpr double PEARSON_CONSTANT_SQUARES = 0x1p-100;

// What decides, from the sums alone, that PearsonStatistic is the export's
// value: spread in both series beyond doubt and the sums in the range where
// the export is scale-free. A handful of comparisons without a branch, in
// two parts so that a matrix forms each column's once: the series' part
// (its sum of squares `squares`, its first value in window order `first`,
// `bound` PearsonConstantBound(n)) and the pair's.
inline double PearsonConstantBound(std::int32_t n) {
    return (static_cast<double>(n) * n) * n * PEARSON_CONSTANT_SQUARES;
}

inline bool PearsonSeriesOrdinary(double squares, double bound, double first) {
    return (squares > bound * (first * first)) & (squares >= PEARSON_LEAST_SQUARES);
}

// The product of the sums of squares at least PEARSON_LEAST_PRODUCT and
// finite: then, both sums being at least PEARSON_LEAST_SQUARES, each is
// finite too, and so is the cross-products' sum (at most the root of the
// product in magnitude, to rounding). Windows whose product overflows go
// to PearsonStatistic, which gives them the export's bits as well.
inline bool PearsonPairOrdinary(const duostat::DeviationSums& s) {
    const double product = s.sxx * s.syy;
    return (product >= PEARSON_LEAST_PRODUCT) & (product <= 1.7976931348623157e308);
}

inline bool PearsonOrdinary(const duostat::DeviationSums& s, double bound, double xFirst, double yFirst) {
    return PearsonSeriesOrdinary(s.sxx, bound, xFirst) & PearsonSeriesOrdinary(s.syy, bound, yFirst) &
           PearsonPairOrdinary(s);
}

// The value of `output` for the window under `rules` (DuostatEngineRules):
// WindowValue under DUOSTAT_RULES_LIBRARY; under DUOSTAT_RULES_STATISTIC
// NaN for a window without spread (SpreadRuleApplies) and Pearson's
// PearsonStatistic.
double RuleValue(std::int32_t rules, std::int32_t measure, std::int32_t output, const Pairs& pairs, Gathered& scratch);

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_WINDOW_VALUE_H
