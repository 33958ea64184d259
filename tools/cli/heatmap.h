// A matrix as a self-contained SVG heatmap: one panel per cell, a square
// per pair of columns coloured by its value, and a legend of the colours.
#ifndef DUOSTAT_CLI_HEATMAP_H
#define DUOSTAT_CLI_HEATMAP_H

#include <cstdint>
#include <string>
#include <vector>

#include "measures.h"

namespace duostat_cli {

// values[c][r * columnNames.size() + j] is cell c for row r and column j.
struct HeatmapData {
    const std::vector<Cell>* cells = nullptr;
    std::vector<std::string> rowNames;
    std::vector<std::string> columnNames;
    const std::vector<std::vector<double>>* values = nullptr;
};

// The colour of `v` on a panel's scale from `low` to `high`: with
// `diverging`, blue through white (the middle) to red; else white to blue.
// "#rrggbb"; values beyond the scale take the colour of its end.
std::string HeatColour(double v, double low, double high, bool diverging);

// The chart: per cell a panel (<g class="panel" id="Pearson.Coefficient">)
// of squares (rect class "cell", with data-row, data-column and data-value,
// the value in ShortestText form) filled by HeatColour, NaN grey, the names
// along the left and the top (every one, or every n-th where the squares
// are small), and a legend (g class "legend", with data-low, data-high and
// data-diverging) of the colour scale: -1 to 1 for coefficients, else
// symmetric about 0 when the values have both signs, else their range
// (the diagonal of a matrix aside; values beyond take the colour of its end),
// widened to round values, with round ticks (text class "legend-tick").
// Large squares hold their value (text class "cell-value"), in a form and
// size that fit.
std::string RenderHeatmap(const HeatmapData& data, const std::string& title, const std::string& subtitle);

}  // namespace duostat_cli

#endif
