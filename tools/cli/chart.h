// A rolling run as a self-contained SVG line chart: one panel per cell, each
// with its own axes, ticks and labels, for a browser to show as it is.
#ifndef DUOSTAT_CLI_CHART_H
#define DUOSTAT_CLI_CHART_H

#include <cstdint>
#include <string>
#include <vector>

#include "data.h"
#include "measures.h"

namespace duostat_cli {

// What the chart draws: the run's positions shape.shift ... endShift - 1
// over series of `length` rows, and values[c][p], cell c at position
// shape.shift + p.
struct ChartData {
    const std::vector<Cell>* cells = nullptr;
    std::int32_t length = 0;
    CallShape shape;
    std::int32_t endShift = 0;
    std::vector<std::vector<double>> values;
    const Labels* labels = nullptr;  // when given: the horizontal axis shows them
    std::string labelName;
};

// The chart of `data`. A panel (<g class="panel" id="Pearson.FisherZ">)
// draws the value at every position whose window passed the guard, the
// newest position (the smallest shift) at the right. Positions whose window
// holds `period` pairs set the vertical scale and are drawn as polylines of
// class "values"; those whose window is shorter (the far end of the run)
// lie on a shaded band (a rect of class "short-windows") as polylines of
// class "short-values", clipped to the plot area. Non-finite values break
// a line. A run of more positions than eight per unit across the plot is
// thinned out: of the points that fall within each half unit across, the
// first, the lowest, the highest and the last are drawn. The horizontal axis has round shifts, or with labels the label
// of the position under each tick. `title` and `subtitle` head the chart,
// shortened or wrapped to fit its width; they may hold any bytes, which are
// escaped.
std::string RenderSvg(const ChartData& data, const std::string& title, const std::string& subtitle);

// `text` as XML character data or attribute value: markup characters as
// entities, and bytes that are not well-formed UTF-8 or are control
// characters other than tab and newline as '?', so that the document stays
// well-formed whatever a header row holds.
std::string XmlText(const std::string& text);

// `text` in lines of at most `width` characters (UTF-8 sequences count as
// one), broken after "; " where possible, else at a space, else anywhere;
// at most `maxLines` lines, the last one ending in an ellipsis when text was
// left out.
std::vector<std::string> WrapText(const std::string& text, std::size_t width, std::size_t maxLines);

// `text` in at most `width` characters: as it is when it fits, else its
// start and end around an ellipsis.
std::string ShortenText(const std::string& text, std::size_t width);

}  // namespace duostat_cli

#endif
