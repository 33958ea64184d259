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

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_WINDOW_VALUE_H
