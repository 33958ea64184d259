// The values that the program must give, worked out here from the tools'
// conventions and the library's exports alone: each window is built by the
// test itself, newest value first, and handed to the export inside a longer
// array of junk read backward, so that neither the guard nor any code of
// the program or the engine stands between the window and its value.
// Header-only; used by the unit suite and by the end-to-end checker.
#ifndef DUOSTAT_CLI_TESTS_REFERENCE_WINDOWS_H
#define DUOSTAT_CLI_TESTS_REFERENCE_WINDOWS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "duostat.h"

namespace reference {

using Export = double(DUOSTAT_CALL*)(const double*, std::int32_t, const double*, std::int32_t, std::int32_t,
                                     std::int32_t, std::int32_t, std::int32_t);

// Pearson, Kendall, Spearman, as the program numbers the measures.
inline Export ExportOf(int measure) { return measure == 0 ? Pearson : measure == 1 ? Kendall : Spearman; }

enum class Policy { Propagate, Omit, Raise, Library };

inline double NaN() { return std::numeric_limits<double>::quiet_NaN(); }

// The export's `output` for the window xw[k], yw[k] (k = 0 the newest), read
// as a host reads a series in time order: backward from the reference end.
// The window sits behind three elements of junk at the end of an array of
// at least nine, so that the array is long enough for any window.
inline double OnWindow(Export f, int output, const std::vector<double>& xw, const std::vector<double>& yw) {
    const std::int32_t n = static_cast<std::int32_t>(xw.size());
    const std::int32_t length = n + 9;
    std::vector<double> x(static_cast<std::size_t>(length), 1e300), y(static_cast<std::size_t>(length), -1e300);
    for (std::int32_t k = 0; k < n; ++k) {
        x[static_cast<std::size_t>(length - 1 - 3 - k)] = xw[static_cast<std::size_t>(k)];
        y[static_cast<std::size_t>(length - 1 - 3 - k)] = yw[static_cast<std::size_t>(k)];
    }
    return f(x.data(), 0, y.data(), 0, length, 3, n, output);
}

// The window's value under the tools' rules: a missing value (NaN) makes the
// value NaN (propagate), is left out with its pair (omit), or is passed on
// (library); fewer than max(minPeriods, 2) usable pairs give NaN.
inline double UnderPolicy(Export f, int output, std::vector<double> xw, std::vector<double> yw, Policy policy,
                          std::int64_t minPeriods) {
    std::vector<double> xs, ys;  // the complete pairs
    for (std::size_t k = 0; k < xw.size(); ++k) {
        if (std::isnan(xw[k]) || std::isnan(yw[k])) continue;
        xs.push_back(xw[k]);
        ys.push_back(yw[k]);
    }
    if (policy == Policy::Propagate && xs.size() < xw.size()) return NaN();
    if (policy != Policy::Omit) {
        xs = std::move(xw);
        ys = std::move(yw);
    }
    if (static_cast<std::int64_t>(xs.size()) < std::max<std::int64_t>(minPeriods, 2)) return NaN();
    return OnWindow(f, output, xs, ys);
}

// The rolling value at row i of series of x.size() rows: in time order the
// window of rows i, i - 1, ... (at most `period`), newest first rows i,
// i + 1, ...
inline double Rolling(Export f, int output, const std::vector<double>& x, const std::vector<double>& y, std::int64_t i,
                      std::int64_t period, std::int64_t minPeriods, Policy policy, bool newestFirst) {
    const std::int64_t rows = static_cast<std::int64_t>(x.size());
    std::vector<double> xw, yw;
    for (std::int64_t k = 0; k < period; ++k) {
        const std::int64_t row = newestFirst ? i + k : i - k;
        if (row < 0 || row >= rows) break;
        xw.push_back(x[static_cast<std::size_t>(row)]);
        yw.push_back(y[static_cast<std::size_t>(row)]);
    }
    return UnderPolicy(f, output, xw, yw, policy, minPeriods);
}

// The value of two whole columns, as the per-window call with every pair
// reads them: forward, element 0 first.
inline double Whole(Export f, int output, const std::vector<double>& a, const std::vector<double>& b, Policy policy,
                    std::int64_t minPeriods) {
    return UnderPolicy(f, output, a, b, policy, minPeriods);
}

}  // namespace reference

#endif
