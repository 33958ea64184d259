// A rolling run as a self-contained SVG line chart: one panel per cell, each
// with its own axes, ticks and labels, for a browser to show.
#ifndef DUOSTAT_CLI_CHART_H
#define DUOSTAT_CLI_CHART_H

#include <string>
#include <vector>

#include "measures.h"

namespace duostat_cli {

// The chart of `rows`. A panel (<g class="panel" id="Pearson.FisherZ">)
// draws the value at every position whose window passed the guard, shift on
// the horizontal axis with shift 0 (the window at the reference end) at the
// right; non-finite values break the line into separate polylines
// (class "values"), whose points run from left to right. `title` and
// `subtitle` head the chart; they may hold any bytes, which are escaped.
std::string RenderSvg(const std::vector<Cell>& cells, const std::vector<RollingRow>& rows, const std::string& title,
                      const std::string& subtitle);

// `text` as XML character data or attribute value: markup characters as
// entities, and bytes that are not well-formed UTF-8 or are control
// characters other than tab and newline as '?', so that the document stays
// well-formed whatever a header row holds.
std::string XmlText(const std::string& text);

}  // namespace duostat_cli

#endif
