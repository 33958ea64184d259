// A rolling run as a self-contained SVG chart: one panel per cell, each with
// its own axes, ticks and labels, time running from left to right.
#ifndef DUOSTAT_CLI_CHART_H
#define DUOSTAT_CLI_CHART_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data.h"
#include "measures.h"

namespace duostat_cli {

// What the chart draws: rows first .. last of a run over `rows` rows, and
// values[c][r - first], cell c at row r.
struct ChartData {
    const std::vector<Cell>* cells = nullptr;
    std::int64_t rows = 0;
    std::int32_t period = 2;
    bool newestFirst = false;
    std::int64_t first = 0, last = -1;
    std::vector<std::vector<double>> values;
    const Labels* labels = nullptr;  // when given: the ticks show them
    std::string labelName;
    // Per row charted (r - first): the pairs that --min-periods counts in
    // its window (UsablePairs); empty: the rows of its window.
    std::vector<std::int64_t> usable;
    bool completePairs = false;  // `usable` counts complete pairs (--missing omit)
};

// The rows that --from, --to and --last choose of a run over `rows` rows
// (first <= last). `from` and `to` are each empty (the oldest row, the
// newest), a label (the oldest row whose label is it, else the oldest whose
// label starts with it; for `to` the newest), or a row number; `last`, when
// not 0, the `last` newest rows. Throws a Failure (bad input) for a text
// that is neither, naming the option (and, with labels, the labels there
// are), and for a --to that comes before --from in time.
std::pair<std::int64_t, std::int64_t> ChartRows(std::int64_t rows, bool newestFirst, const Labels* labels,
                                                const std::string& from, const std::string& to, std::int64_t last);

// The part of the finite `values` that sets a panel's scale: from the
// least to the greatest value, but no further than three spreads beyond
// the quartiles, the spread being the larger of the interquartile range
// and half the range from the 1st to the 99th percentile; so that
// a few extreme values (a Fisher transform of 23 among values of 0.5) do
// not stretch the scale, while a spread-out run keeps all of it.
// `any` is false when there is no finite value. Reorders `values`.
struct ValueRange {
    double low = 0, high = 0;
    bool any = false;
};
ValueRange RobustRange(std::vector<double>& values);

// The chart of `data`. A panel (<g class="panel" id="Pearson.FisherZ">)
// has a plot area (rect class "plot-area") in which the oldest row charted
// is at the left and the newest at the right. Up to one position per unit
// across, each value is a point of a polyline of class "values"; with more,
// each unit across is a pixel column drawn as a polygon of class "band"
// from the least to the greatest value of its positions, with the polyline
// through their mean. Non-finite values break lines and bands; a run of
// one position (or one pixel column) is a dot (circle class "dot"). Values
// beyond the scale (RobustRange, rounded out to round ticks) are drawn at
// its edge and marked there by a triangle of class "clipped" (tip first);
// a Fisher transform of r = 1 or -1 (the library's +-23.37, beyond that of
// any r short of them) never sets the scale while other values do. Each run
// of rows whose window has fewer usable pairs than the period and that holds
// a value lies on a shaded ground (rect class "short-windows"). Notes (text
// class "note") stand above the plot area. The horizontal ticks (text class
// "x-tick") name the row under them, by its label or its number, and
// neither overlap nor leave the chart; when the labels are dates
// (YYYY-MM-DD, YYYY-MM, or with '/') they stand on the first row of a month,
// quarter, half-year or a round number of years. `title` and `subtitle` head the chart, shortened or wrapped to fit
// its width; they may hold any bytes, which are escaped.
std::string RenderSvg(const ChartData& data, const std::string& title, const std::string& subtitle);

}  // namespace duostat_cli

#endif
