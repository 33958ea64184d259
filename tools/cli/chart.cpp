#include "chart.h"

#include <algorithm>
#include <cmath>

#include "compute.h"
#include "failure.h"
#include "numbers.h"
#include "svg.h"

namespace duostat_cli {
namespace {

// Geometry, in SVG user units (one unit is one pixel at the chart's size).
constexpr double WIDTH = 900;
constexpr double MARGIN = 20;  // left and right of the title lines
constexpr double PANEL = 270;  // height of one panel
constexpr double LEFT = 100;   // plot area, relative to the panel
constexpr double RIGHT = WIDTH - 30;
constexpr double TITLE_LINE = 20;
constexpr double NOTE_LINE = 36;
constexpr double TOP = 46;
constexpr double BOTTOM = 206;
constexpr int COLUMNS = 770;  // pixel columns across the plot area: RIGHT - LEFT
constexpr int Y_TICKS = 5;
constexpr int TITLE_SIZE = 16;
constexpr int SUBTITLE_SIZE = 12;
constexpr double SUBTITLE_LINE = 16;
constexpr std::size_t SUBTITLE_LINES = 4;
constexpr int TICK_SIZE = 11;
constexpr int NOTE_SIZE = 11;
constexpr double TICK_GAP = 10;  // at least this much between two tick labels
constexpr double EDGE = 4;       // tick labels keep this far from the chart's sides
constexpr double CHARACTER_WIDTH = 0.6;
constexpr double BOLD_CHARACTER_WIDTH = 0.66;
// The Fisher transform of the largest double below 1 is 18.715: a greater
// one is the library's value for r = 1 or -1 (+-23.37), which has no
// place on a scale.
constexpr double FISHER_Z_BEYOND_R_BELOW_ONE = 18.72;

// The value at rank floor(q * (n - 1)) of `values` (reordered).
double Quantile(std::vector<double>& values, double q) {
    const std::size_t rank = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank), values.end());
    return values[rank];
}

// The row at time index t (0 the oldest of the run).
std::int64_t RowAt(std::int64_t rows, bool newestFirst, std::int64_t t) { return newestFirst ? rows - 1 - t : t; }

// The row that an option's text names, searching the rows from the oldest
// (or with `newest` from the newest): a label that is the text, else one that
// starts with it, else a row number.
std::int64_t RowNamed(std::int64_t rows, bool newestFirst, const Labels* labels, const std::string& text, bool newest,
                      const char* option) {
    if (labels) {
        for (int pass = 0; pass < 2; ++pass) {
            for (std::int64_t k = 0; k < rows; ++k) {
                const std::int64_t row = RowAt(rows, newestFirst, newest ? rows - 1 - k : k);
                const std::string_view label = (*labels)[static_cast<std::size_t>(row)];
                if (pass == 0 ? label == text : label.substr(0, text.size()) == text) return row;
            }
        }
    }
    std::int32_t number = 0;
    if (ParseInteger(text, number) && number >= 0 && number < rows) return number;
    if (labels) {
        const std::string oldest((*labels)[static_cast<std::size_t>(RowAt(rows, newestFirst, 0))]);
        const std::string newestLabel((*labels)[static_cast<std::size_t>(RowAt(rows, newestFirst, rows - 1))]);
        throw UsageError(std::string(option) + " \"" + text +
                         "\": no label is or starts with it (the labels run from \"" + oldest + "\" to \"" +
                         newestLabel + "\")");
    }
    throw UsageError(std::string(option) + " \"" + text + "\": it is not a row number (0 to " +
                     std::to_string(rows - 1) + ")");
}

// Where a panel's values go vertically.
struct Vertical {
    double low, high, top, bottom;
    double Of(double v) const {
        // In halves, so that even a range near the largest double stays finite.
        const double fraction = (0.5 * v - 0.5 * low) / (0.5 * high - 0.5 * low);
        return std::max(top, std::min(bottom, bottom - (bottom - top) * fraction));
    }
    bool Clipped(double v) const { return v < low || v > high; }
};

std::string Marker(double x, const Vertical& vertical, bool high) {
    const double tip = high ? vertical.top : vertical.bottom;
    const double base = high ? tip + 6 : tip - 6;
    return "<polygon class=\"clipped\" fill=\"#c0392b\" points=\"" + Number(x) + "," + Number(tip) + " " +
           Number(x - 3.5) + "," + Number(base) + " " + Number(x + 3.5) + "," + Number(base) + "\"/>\n";
}

std::string Polyline(const std::vector<std::pair<double, double>>& points) {
    std::string text;
    for (const auto& p : points) text += (text.empty() ? "" : " ") + Number(p.first) + "," + Number(p.second);
    return "<polyline class=\"values\" fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.3\" points=\"" + text +
           "\"/>\n";
}

// A horizontal tick: where it stands, its text and how the text is anchored.
struct Tick {
    double x;
    std::string text;
    const char* anchor;
    double left, right;  // of the text
};

// The ticks at positions `ks` (increasing) of a chart of `count` positions
// `step` apart, when every label fits beside its neighbours within the chart.
bool PlaceTicks(const ChartData& data, const std::vector<std::int64_t>& ks, double step, std::vector<Tick>& ticks) {
    auto textOf = [&](std::int64_t row) {
        if (!data.labels) return std::to_string(row);
        return ShortenText(std::string((*data.labels)[static_cast<std::size_t>(row)]),
                           CharactersIn((RIGHT - LEFT) / 3, TICK_SIZE, CHARACTER_WIDTH));
    };
    ticks.clear();
    for (std::int64_t k : ks) {
        const std::int64_t row = data.newestFirst ? data.last - k : data.first + k;
        Tick tick{LEFT + (static_cast<double>(k) + 0.5) * step, textOf(row), "middle", 0, 0};
        const double width = TextWidth(tick.text, TICK_SIZE);
        tick.left = tick.x - width / 2;
        tick.right = tick.x + width / 2;
        // Near an edge the text starts or ends at its tick instead.
        if (tick.left < EDGE) {
            tick.anchor = "start";
            tick.left = tick.x;
            tick.right = tick.x + width;
        } else if (tick.right > WIDTH - EDGE) {
            tick.anchor = "end";
            tick.left = tick.x - width;
            tick.right = tick.x;
        }
        if (tick.left < EDGE || tick.right > WIDTH - EDGE ||
            (!ticks.empty() && tick.left < ticks.back().right + TICK_GAP)) {
            return false;
        }
        ticks.push_back(tick);
    }
    return true;
}

// The year and month of a label that starts with a date (YYYY-MM-DD,
// YYYY-MM, or the same with '/'), and whether it is the month's first day
// (or names no day); false for any other label.
bool MonthOf(std::string_view label, int& month, bool& firstDay) {
    auto digits = [&](std::size_t at, std::size_t count, int& value) {
        if (label.size() < at + count) return false;
        value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (label[i] < '0' || label[i] > '9') return false;
            value = value * 10 + (label[i] - '0');
        }
        return true;
    };
    int year = 0, mm = 0, day = 1;
    if (!digits(0, 4, year) || label.size() < 7 || (label[4] != '-' && label[4] != '/') || !digits(5, 2, mm) ||
        mm < 1 || mm > 12) {
        return false;
    }
    if (label.size() > 7) {
        const char next = label[7];
        if (next == label[4]) {
            if (!digits(8, 2, day) || day < 1 || day > 31 ||
                (label.size() > 10 && label[10] >= '0' && label[10] <= '9'))
                return false;
        } else if (next >= '0' && next <= '9') {
            return false;
        }
    }
    month = year * 12 + (mm - 1);
    firstDay = day == 1;
    return true;
}

// Ticks on the rows that begin a month, a quarter, a half-year or a round
// number of years (the finest of these whose labels fit), when every label
// charted is a date; else empty.
std::vector<Tick> DateTicks(const ChartData& data, std::int64_t count, double step) {
    // Time indices t0 .. t0 + count - 1, and the one before t0 when there is one.
    const std::int64_t t0 = data.newestFirst ? data.rows - 1 - data.last : data.first;
    const std::int64_t before = t0 > 0 ? 1 : 0;
    std::vector<int> months(static_cast<std::size_t>(count + before));
    std::vector<char> firstDays(months.size());
    for (std::size_t i = 0; i < months.size(); ++i) {
        const std::int64_t t = t0 - before + static_cast<std::int64_t>(i);
        bool firstDay = false;
        if (!MonthOf((*data.labels)[static_cast<std::size_t>(RowAt(data.rows, data.newestFirst, t))], months[i],
                     firstDay)) {
            return {};
        }
        firstDays[i] = firstDay;
    }
    std::vector<Tick> ticks;
    for (int every : {1, 3, 6, 12, 24, 60, 120, 240, 600, 1200}) {
        std::vector<std::int64_t> ks;
        for (std::int64_t k = 0; k < count; ++k) {
            const std::size_t i = static_cast<std::size_t>(k + before);
            const bool starts =
                i > 0 ? months[i] / every != months[i - 1] / every : months[i] % every == 0 && firstDays[i];
            if (starts) ks.push_back(k);
        }
        if (ks.size() < 2) break;  // coarser steps give fewer still
        if (PlaceTicks(data, ks, step, ticks)) return ticks;
    }
    return {};
}

// Ticks on round dates when the labels are dates and two or more fit;
// else at round steps of rows, the step the smallest that lets every label
// fit beside its neighbours within the chart.
std::vector<Tick> HorizontalTicks(const ChartData& data, std::int64_t count, double step) {
    if (data.labels && count > 0) {
        std::vector<Tick> ticks = DateTicks(data, count, step);
        if (!ticks.empty()) return ticks;
    }
    const std::int64_t t0 = data.newestFirst ? data.rows - 1 - data.last : data.first;
    std::vector<Tick> ticks;
    for (double rough = std::max(1.0, static_cast<double>(count) / 8);; rough = NiceStep(rough) * 1.01) {
        const std::int64_t every = static_cast<std::int64_t>(NiceStep(rough));
        // Round time indices of the rows (the row numbers themselves in
        // time order).
        std::vector<std::int64_t> ks;
        for (std::int64_t t = (t0 + every - 1) / every * every; t < t0 + count; t += every) ks.push_back(t - t0);
        if (PlaceTicks(data, ks, step, ticks)) return ticks;
        if (every >= count) return {};
    }
}

}  // namespace

std::pair<std::int64_t, std::int64_t> ChartRows(std::int64_t rows, bool newestFirst, const Labels* labels,
                                                const std::string& from, const std::string& to, std::int64_t last) {
    if (rows <= 0) return {0, -1};
    // In time indices (0 the oldest).
    auto timeOf = [&](std::int64_t row) { return newestFirst ? rows - 1 - row : row; };
    std::int64_t begin = 0, end = rows - 1;
    if (last > 0) {
        begin = std::max<std::int64_t>(0, rows - last);
    } else {
        if (!from.empty()) begin = timeOf(RowNamed(rows, newestFirst, labels, from, false, "--from"));
        if (!to.empty()) end = timeOf(RowNamed(rows, newestFirst, labels, to, true, "--to"));
        if (begin > end) {
            // Both name rows, in the wrong order: the fault is the pair's.
            const auto named = [&](const std::string& text, std::int64_t t) {
                return "\"" + text + "\" (row " + std::to_string(RowAt(rows, newestFirst, t)) + ")";
            };
            // (An empty --from is the oldest row and an empty --to the
            // newest, so both were given.)
            throw UsageError("--to " + named(to, end) + " comes before --from " + named(from, begin) +
                             ": --from names the older end of the rows charted");
        }
    }
    const std::int64_t a = RowAt(rows, newestFirst, begin), b = RowAt(rows, newestFirst, end);
    return {std::min(a, b), std::max(a, b)};
}

ValueRange RobustRange(std::vector<double>& values) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
                 values.end());
    ValueRange range;
    if (values.empty()) return range;
    range.any = true;
    range.low = *std::min_element(values.begin(), values.end());
    range.high = *std::max_element(values.begin(), values.end());
    const double q1 = Quantile(values, 0.25), q3 = Quantile(values, 0.75);
    const double p1 = Quantile(values, 0.01), p99 = Quantile(values, 0.99);
    const double spread = std::max(q3 - q1, (p99 - p1) / 2);
    if (spread > 0 && std::isfinite(spread)) {
        range.low = std::max(range.low, q1 - 3 * spread);
        range.high = std::min(range.high, q3 + 3 * spread);
    }
    return range;
}

std::string RenderSvg(const ChartData& data, const std::string& title, const std::string& subtitle) {
    const std::vector<Cell>& cells = *data.cells;
    const std::vector<std::string> subtitleLines =
        WrapText(subtitle, CharactersIn(WIDTH - 2 * MARGIN, SUBTITLE_SIZE, CHARACTER_WIDTH), SUBTITLE_LINES);
    const double head = 34 + SUBTITLE_LINE * static_cast<double>(subtitleLines.size()) + 8;
    const double height = head + PANEL * static_cast<double>(std::max<std::size_t>(cells.size(), 1));
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(WIDTH) + "\" height=\"" + Number(height) +
           "\" viewBox=\"0 0 " + Number(WIDTH) + " " + Number(height) + "\" font-family=\"sans-serif\">\n";
    svg += "<title>" + XmlText(title) + "</title>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + Number(WIDTH) + "\" height=\"" + Number(height) + "\" fill=\"white\"/>\n";
    svg += Text(WIDTH / 2, 24, ShortenText(title, CharactersIn(WIDTH - 2 * MARGIN, TITLE_SIZE, BOLD_CHARACTER_WIDTH)),
                "middle", TITLE_SIZE, " class=\"title\" font-weight=\"bold\"");
    for (std::size_t i = 0; i < subtitleLines.size(); ++i) {
        svg += Text(WIDTH / 2, 44 + SUBTITLE_LINE * static_cast<double>(i), subtitleLines[i], "middle", SUBTITLE_SIZE,
                    " class=\"subtitle\"");
    }

    // Positions k = 0 .. count - 1 from the oldest row charted to the newest;
    // short[k] when the window at k has fewer usable pairs than the period
    // (what --min-periods counts: the rows of the window, or its complete
    // pairs under --missing omit).
    const std::int64_t count = std::max<std::int64_t>(0, data.last - data.first + 1);
    auto rowAt = [&](std::int64_t k) { return data.newestFirst ? data.last - k : data.first + k; };
    const std::vector<std::int64_t> usable =
        !data.usable.empty()
            ? data.usable
            : WindowRows(data.rows, data.period, data.newestFirst, std::min(data.first, data.last + 1), data.last + 1);
    std::vector<char> isShort(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k)
        isShort[static_cast<std::size_t>(k)] = usable[static_cast<std::size_t>(rowAt(k) - data.first)] < data.period;
    const double plotWidth = RIGHT - LEFT;
    const double step = count > 0 ? plotWidth / static_cast<double>(count) : plotWidth;
    const bool banded = count > COLUMNS;
    auto valueAt = [&](std::size_t c, std::int64_t k) {
        return data.values[c][static_cast<std::size_t>(rowAt(k) - data.first)];
    };
    const std::vector<Tick> ticks = HorizontalTicks(data, count, step);

    for (std::size_t c = 0; c < cells.size(); ++c) {
        const double top = head + PANEL * static_cast<double>(c);
        const double plotTop = top + TOP, plotBottom = top + BOTTOM;
        const std::string kind = OutputKinds()[cells[c].kind].name;
        svg += "<g class=\"panel\" id=\"" + XmlText(CellName(cells[c])) + "\">\n";
        const std::string note = CellNote(cells[c]);
        svg +=
            Text(LEFT, top + TITLE_LINE,
                 std::string(Measures()[cells[c].measure].name) + ": " + kind + (note.empty() ? "" : " (" + note + ")"),
                 "start", 14, " class=\"panel-title\" font-weight=\"bold\"");
        svg += "<rect class=\"plot-area\" x=\"" + Number(LEFT) + "\" y=\"" + Number(plotTop) + "\" width=\"" +
               Number(plotWidth) + "\" height=\"" + Number(plotBottom - plotTop) + "\" fill=\"#fafafa\"/>\n";

        // The scale: the values of full windows, or where there is none, of
        // all; a Fisher transform of r = +-1 only when nothing else is left.
        const bool fisher = kind == "FisherZ";
        std::vector<double> scaled;
        for (int widen = 0; widen < 3 && scaled.empty(); ++widen) {
            for (std::int64_t k = 0; k < count; ++k) {
                const double v = valueAt(c, k);
                if (!std::isfinite(v) || (widen == 0 && isShort[static_cast<std::size_t>(k)]) ||
                    (widen < 2 && fisher && std::fabs(v) > FISHER_Z_BEYOND_R_BELOW_ONE)) {
                    continue;
                }
                scaled.push_back(v);
            }
        }
        const ValueRange range = RobustRange(scaled);
        std::vector<std::string> notes;
        // A shaded ground under each run of short windows that holds a value.
        bool shaded = false;
        for (std::int64_t k = 0; k < count;) {
            if (!isShort[static_cast<std::size_t>(k)]) {
                ++k;
                continue;
            }
            const std::int64_t begin = k;
            bool value = false;
            for (; k < count && isShort[static_cast<std::size_t>(k)]; ++k)
                value = value || std::isfinite(valueAt(c, k));
            if (!value) continue;
            shaded = true;
            svg += "<rect class=\"short-windows\" x=\"" + Number(LEFT + static_cast<double>(begin) * step) + "\" y=\"" +
                   Number(plotTop) + "\" width=\"" + Number(static_cast<double>(k - begin) * step) + "\" height=\"" +
                   Number(plotBottom - plotTop) + "\" fill=\"#e4e4e4\"/>\n";
        }
        if (shaded) {
            notes.push_back("shaded: windows of fewer than " + std::to_string(data.period) +
                            (data.completePairs ? " complete pairs" : " rows"));
        }

        std::string drawing;
        if (!range.any) {
            drawing += Text((LEFT + RIGHT) / 2, (plotTop + plotBottom) / 2, "no finite value in the rows charted",
                            "middle", 12, " class=\"note-empty\"");
        } else {
            const Scale scale = ValueScale(range.low, range.high, Y_TICKS);
            const Vertical vertical{scale.low, scale.high, plotTop, plotBottom};
            for (double tick : scale.ticks) {
                const double y = vertical.Of(tick);
                svg += Line(LEFT, y, RIGHT, y, "#d8d8d8", "grid");
                svg += Line(LEFT - 5, y, LEFT, y, "black", "tick");
                svg += Text(LEFT - 8, y + 4, TickLabel(tick), "end", TICK_SIZE, " class=\"y-tick\"");
            }
            std::int64_t clipped = 0;
            std::string markers;
            std::vector<std::pair<double, double>> line, upper, lower;
            auto flush = [&]() {
                if (!upper.empty()) {
                    std::string points;
                    for (const auto& p : upper) points += Number(p.first) + "," + Number(p.second) + " ";
                    for (auto p = lower.rbegin(); p != lower.rend(); ++p) {
                        points += Number(p->first) + "," + Number(p->second) + " ";
                    }
                    points.pop_back();
                    drawing +=
                        "<polygon class=\"band\" fill=\"#a9c4ea\" stroke=\"#a9c4ea\" stroke-width=\"1\" "
                        "points=\"" +
                        points + "\"/>\n";
                }
                if (line.size() == 1) {
                    drawing += "<circle class=\"dot\" fill=\"#1f5fbf\" cx=\"" + Number(line[0].first) + "\" cy=\"" +
                               Number(line[0].second) + "\" r=\"2.2\"/>\n";
                } else if (!line.empty()) {
                    drawing += Polyline(line);
                }
                line.clear();
                upper.clear();
                lower.clear();
            };
            if (!banded) {
                for (std::int64_t k = 0; k < count; ++k) {
                    const double v = valueAt(c, k);
                    if (!std::isfinite(v)) {
                        flush();
                        continue;
                    }
                    const double x = LEFT + (static_cast<double>(k) + 0.5) * step;
                    line.emplace_back(x, vertical.Of(v));
                    if (vertical.Clipped(v)) {
                        ++clipped;
                        markers += Marker(x, vertical, v > scale.high);
                    }
                }
            } else {
                // Pixel column j holds the positions k with k * COLUMNS / count == j.
                std::int64_t k = 0;
                for (int j = 0; j < COLUMNS; ++j) {
                    double least = 0, greatest = 0, sum = 0;
                    std::int64_t finite = 0;
                    for (; k < count && k * COLUMNS / count == j; ++k) {
                        const double v = valueAt(c, k);
                        if (!std::isfinite(v)) continue;
                        least = finite ? std::min(least, v) : v;
                        greatest = finite ? std::max(greatest, v) : v;
                        sum += v;
                        ++finite;
                        clipped += vertical.Clipped(v);
                    }
                    if (finite == 0) {
                        flush();
                        continue;
                    }
                    const double x = LEFT + j + 0.5;
                    upper.emplace_back(x, vertical.Of(greatest));
                    lower.emplace_back(x, vertical.Of(least));
                    line.emplace_back(x, vertical.Of(sum / static_cast<double>(finite)));
                    if (greatest > scale.high) markers += Marker(x, vertical, true);
                    if (least < scale.low) markers += Marker(x, vertical, false);
                }
            }
            flush();
            drawing += markers;
            if (banded) {
                notes.push_back("band: least to greatest of each pixel column (" +
                                std::to_string((count + COLUMNS - 1) / COLUMNS) + " rows or fewer), line: their mean");
            }
            if (clipped > 0) {
                notes.push_back(std::to_string(clipped) + (clipped == 1 ? " value" : " values") +
                                " beyond the scale (marked)");
            }
        }
        svg += drawing;

        for (const Tick& tick : ticks) {
            svg += Line(tick.x, plotBottom, tick.x, plotBottom + 5, "black", "tick");
            svg += Text(tick.x, plotBottom + 18, tick.text, tick.anchor, TICK_SIZE, " class=\"x-tick\"");
        }
        svg += Line(LEFT, plotBottom, RIGHT, plotBottom, "black", "axis");
        svg += Line(LEFT, plotTop, LEFT, plotBottom, "black", "axis");
        if (!notes.empty()) {
            std::string note;
            for (const std::string& n : notes) note += (note.empty() ? "" : "; ") + n;
            svg += Text(LEFT, top + NOTE_LINE, ShortenText(note, CharactersIn(plotWidth, NOTE_SIZE, CHARACTER_WIDTH)),
                        "start", NOTE_SIZE, " class=\"note\" fill=\"#555555\"");
        }
        const std::string axisTitle =
            (data.labels ? data.labelName + " of " : std::string("row: ")) +
            (data.newestFirst ? "each window's newest row (the file newest first; time runs left to right)"
                              : "the row where each window ends");
        svg += Text((LEFT + RIGHT) / 2, plotBottom + 38,
                    ShortenText(axisTitle, CharactersIn(plotWidth, 12, CHARACTER_WIDTH)), "middle", 12,
                    " class=\"x-title\"");
        const double middle = (plotTop + plotBottom) / 2;
        svg += Text(28, middle, kind, "middle", 12, " transform=\"rotate(-90 28 " + Number(middle) + ")\"");
        svg += "</g>\n";
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace duostat_cli
