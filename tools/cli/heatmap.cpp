/*
 * Turns a table of values per cell into one SVG document, built up in a string and returned to the
 * caller. RenderHeatmap works out a single layout from the row and column names, then stacks one
 * panel per cell, each with names, coloured squares and a legend. ScaleOf chooses each panel's
 * range from that panel's values, so one colour can stand for different values in two panels.
 * HeatColour paints both the squares and the legend's gradient, which keeps the two in agreement.
 */
#include "heatmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "numbers.h"
#include "svg.h"

namespace duostat_cli {
namespace {

constexpr double MARGIN = 20;
constexpr double GRID = 560;    // the most that a panel's squares span
constexpr double LARGEST = 44;  // the largest square
constexpr double SMALLEST = 2;  // the smallest square
constexpr int NAME_SIZE = 11;
constexpr double NAME_ROOM = 170;  // the most room the names take beside and above the squares
constexpr double LEGEND_GAP = 30;
constexpr double LEGEND_BAR = 16;
constexpr double LEGEND_TEXT = 70;
constexpr double NAN_COLOUR_ROOM = 40;
constexpr int TITLE_SIZE = 16;
constexpr int SUBTITLE_SIZE = 12;
// A neutral grey that no point of the blue, white and red scales yields, so a missing value cannot
// be taken for a real one.
const char* const NAN_COLOUR = "#bdbdbd";

// Channels run from 0 to 255 and stay fractional until Hex rounds them.
struct Rgb {
    double r, g, b;
};
constexpr Rgb BLUE{33, 102, 172}, WHITE{247, 247, 247}, RED{178, 24, 43};

// Gives a at t = 0 and b at t = 1. Callers keep t within that range, since Hex has room for just
// two digits a channel.
Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

std::string Hex(const Rgb& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(std::lround(c.r)),
                  static_cast<int>(std::lround(c.g)), static_cast<int>(std::lround(c.b)));
    return text;
}

// The colour scale of one panel, from low to high at round values, with
// round ticks.
struct ColourScale {
    // The two must differ: positions on the scale are found by dividing by high - low.
    double low, high;
    bool diverging;
    std::vector<double> ticks;
};

// The legend's ticks: three to seven round values across [low, high], which
// ValueScale widens to the nearest round ones, so that the ends of the bar
// are ticks too and each tick shows only the figures that tell it apart.
ColourScale RoundScale(double low, double high, bool diverging) {
    const Scale round = ValueScale(low, high, 6);
    return {round.low, round.high, diverging, round.ticks};
}

// The scale of a panel of `rows` by `columns` squares; the diagonal of a
// matrix (each column with itself, a Fisher transform of 23) does not set it.
ColourScale ScaleOf(const Cell& cell, const std::vector<double>& values, std::size_t rows, std::size_t columns) {
    // This kind gets the same range whatever its values are, so its panels can be compared by
    // colour.
    if (OutputKinds()[cell.kind].number == 0) return RoundScale(-1, 1, true);
    double low = 0, high = 0;
    bool any = false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        // In a 3 by 3 grid, index 4 is row 1, column 1 and is passed over. A 1 by 1 grid keeps its
        // only value. NaN and infinities would spoil the range.
        if (!std::isfinite(v) || (rows == columns && rows > 1 && i / columns == i % columns)) continue;
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    }
    // With no usable value, a stand-by range still lets the legend be drawn.
    if (!any) return RoundScale(-1, 1, true);
    if (low < 0 && high > 0) {
        // Equal reach on both sides puts zero at the white middle: values from -0.2 to 0.8 ask for
        // -0.8 to 0.8.
        const double m = std::max(-low, high);
        return RoundScale(-m, m, true);
    }
    // Equal values would ask for a range of no width; 3 becomes 2.5 to 3.5.
    if (low == high) return RoundScale(low - 0.5, high + 0.5, false);
    // Here white marks the low end and blue the high end, so for values from -5 to -1 the bluest
    // squares are those nearest zero.
    return RoundScale(low, high, false);
}

// A square's value in two significant figures, as a text that fits
// `room` units at 10 units a character (or less: the font size returned).
std::string CellText(double v, double room, double& size) {
    char text[32];
    const double magnitude = std::fabs(v);
    // Fixed decimals serve zero and magnitudes from 0.01 up to 100, so 12.5 gives "12.50"; others
    // go through %.2g, which gives "1.2e+02" for 123 and keeps the text well inside the buffer.
    std::snprintf(text, sizeof text, magnitude >= 100 || (magnitude < 0.01 && magnitude > 0) ? "%.2g" : "%.2f", v);
    std::string shown = text;
    size = 10;
    if (TextWidth(shown, size) > room) {
        // The exponent without its sign's plus and leading zeros: -9.8e-4.
        std::snprintf(text, sizeof text, "%.1e", v);
        shown = text;
        // The 'e' is found because v is finite, which the caller checks first. "1.2e+02" ends up
        // as "1.2e2".
        const std::size_t e = shown.find('e');
        std::string exponent = shown.substr(e + 1);
        const bool negative = exponent[0] == '-';
        exponent.erase(0, 1);
        while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
        shown = shown.substr(0, e + 1) + (negative ? "-" : "") + exponent;
    }
    const double width = TextWidth(shown, size);
    // Shrinks in proportion and rounds down to a tenth: a width of 40 in a room of 30 gives 7.5.
    // The size stops at 6, even if the text is then still too wide.
    if (width > room) size = std::max(6.0, std::floor(size * room / width * 10) / 10);
    return shown;
}

// Every n-th name is shown, so that names stay a line apart.
std::size_t NameEvery(double square) { return static_cast<std::size_t>(std::ceil(13.0 / square)); }

}  // namespace

// Each term is halved before subtracting so that a range near the limits of a double does not
// overflow. Values beyond the range, such as a diagonal left out of the scale or an infinity, take
// the end colours. NaN would come out of the clamp as 1, so callers must test for it first.
std::string HeatColour(double v, double low, double high, bool diverging) {
    double t = (0.5 * v - 0.5 * low) / (0.5 * high - 0.5 * low);
    t = std::max(0.0, std::min(1.0, t));
    if (!diverging) return Hex(Mix(WHITE, BLUE, t));
    // Each half of the range is stretched to a full mix: t = 0.25 is halfway from blue to white, t
    // = 0.75 halfway from white to red.
    return Hex(t < 0.5 ? Mix(BLUE, WHITE, t * 2) : Mix(WHITE, RED, t * 2 - 1));
}

// The pointers in data must be set, with one vector of values for each cell, holding rows times
// columns values row by row.
std::string RenderHeatmap(const HeatmapData& data, const std::string& title, const std::string& subtitle) {
    const std::vector<Cell>& cells = *data.cells;
    const std::size_t rows = data.rowNames.size(), columns = data.columnNames.size();
    // The longer side decides: 20 names give squares of 28, 10 would give 56 and are held to 44,
    // and 300 would give 1 and are raised to 2. The inner maximum of 1 avoids dividing by zero
    // when there are no names.
    const double square = std::max(
        SMALLEST,
        std::min(LARGEST, std::floor(GRID / static_cast<double>(std::max<std::size_t>(std::max(rows, columns), 1)))));
    const std::size_t maxCharacters = CharactersIn(NAME_ROOM, NAME_SIZE, 0.62);
    // Names are measured and drawn in the same shortened form, so the margins fit them; the full
    // names remain in each square's tooltip.
    auto shown = [&](const std::string& name) { return ShortenText(name, maxCharacters); };
    double left = 0, above = 0;
    for (const std::string& name : data.rowNames) left = std::max(left, TextWidth(shown(name), NAME_SIZE));
    for (const std::string& name : data.columnNames) above = std::max(above, TextWidth(shown(name), NAME_SIZE));
    left += 8;
    above += 8;
    const double gridWidth = square * static_cast<double>(columns), gridHeight = square * static_cast<double>(rows);
    // The minimum keeps the ticks apart when the grid has only a few rows.
    const double legendHeight = std::max(gridHeight, 140.0);
    // Title strip, column names, the taller of grid and legend with its NaN square, then a gap
    // before the next panel.
    const double panelHeight = 30 + above + std::max(gridHeight, legendHeight + NAN_COLOUR_ROOM) + 20;
    const double width = std::max(640.0, MARGIN + left + gridWidth + LEGEND_GAP + LEGEND_BAR + LEGEND_TEXT + MARGIN);
    const std::vector<std::string> subtitleLines =
        WrapText(subtitle, CharactersIn(width - 2 * MARGIN, SUBTITLE_SIZE, 0.6), 3);
    const double head = 34 + 16 * static_cast<double>(subtitleLines.size()) + 8;
    const double height = head + panelHeight * static_cast<double>(std::max<std::size_t>(cells.size(), 1));

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(width) + "\" height=\"" + Number(height) +
           "\" viewBox=\"0 0 " + Number(width) + " " + Number(height) + "\" font-family=\"sans-serif\">\n";
    svg += "<title>" + XmlText(title) + "</title>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + Number(width) + "\" height=\"" + Number(height) + "\" fill=\"white\"/>\n";
    svg += Text(width / 2, 24, ShortenText(title, CharactersIn(width - 2 * MARGIN, TITLE_SIZE, 0.66)), "middle",
                TITLE_SIZE, " class=\"title\" font-weight=\"bold\"");
    for (std::size_t i = 0; i < subtitleLines.size(); ++i) {
        svg += Text(width / 2, 44 + 16 * static_cast<double>(i), subtitleLines[i], "middle", SUBTITLE_SIZE,
                    " class=\"subtitle\"");
    }

    // Squares of 44 name each row and column; squares of 2 name every seventh, 14 units apart.
    const std::size_t every = NameEvery(square);
    // Squares reach 34 with up to 16 names on the longer side, which gives 35; 17 names give 32
    // and no text.
    const bool writeValues = square >= 34;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const std::vector<double>& values = (*data.values)[c];
        const ColourScale scale = ScaleOf(cells[c], values, rows, columns);
        const double top = head + panelHeight * static_cast<double>(c);
        const double gx = MARGIN + left, gy = top + 30 + above;
        svg += "<g class=\"panel\" id=\"" + XmlText(CellName(cells[c])) + "\">\n";
        const std::string note = CellNote(cells[c]);
        svg += Text(MARGIN, top + 20,
                    std::string(Measures()[cells[c].measure].name) + ": " + OutputKinds()[cells[c].kind].name +
                        (note.empty() ? "" : " (" + note + ")"),
                    "start", 14, " class=\"panel-title\" font-weight=\"bold\"");
        for (std::size_t r = 0; r < rows; r += every) {
            const double y = gy + (static_cast<double>(r) + 0.5) * square + 4;
            svg += Text(gx - 6, y, shown(data.rowNames[r]), "end", NAME_SIZE, " class=\"row-name\"");
        }
        for (std::size_t j = 0; j < columns; j += every) {
            // The text is turned about its own anchor to read upwards from the grid, so the 4 that
            // centres it on its column is added to x, not y.
            const double x = gx + (static_cast<double>(j) + 0.5) * square + 4, y = gy - 6;
            svg += Text(x, y, shown(data.columnNames[j]), "start", NAME_SIZE,
                        " class=\"column-name\" transform=\"rotate(-90 " + Number(x) + " " + Number(y) + ")\"");
        }
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t j = 0; j < columns; ++j) {
                const double v = values[r * columns + j];
                // NaN must be caught before HeatColour, which would paint it as the highest value.
                const std::string fill =
                    std::isnan(v) ? NAN_COLOUR : HeatColour(v, scale.low, scale.high, scale.diverging);
                const double x = gx + static_cast<double>(j) * square, y = gy + static_cast<double>(r) * square;
                svg += "<rect class=\"cell\" x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" +
                       Number(square) + "\" height=\"" + Number(square) + "\" fill=\"" + fill + "\" data-row=\"" +
                       std::to_string(r) + "\" data-column=\"" + std::to_string(j) + "\" data-value=\"" +
                       ShortestText(v) + "\"><title>" +
                       XmlText(data.rowNames[r] + " / " + data.columnNames[j] + ": " + ShortestText(v)) +
                       "</title></rect>\n";
                if (writeValues && std::isfinite(v)) {
                    double size = 10;
                    const std::string text = CellText(v, square - 4, size);
                    // The same position as in HeatColour, but not clamped. White text goes on the
                    // dark ends: below 0.15 or above 0.85 on a diverging scale, above 0.6 on the
                    // other.
                    const double t = (0.5 * v - 0.5 * scale.low) / (0.5 * scale.high - 0.5 * scale.low);
                    const bool dark = scale.diverging ? std::fabs(t - 0.5) > 0.35 : t > 0.6;
                    svg += "<text x=\"" + Number(x + square / 2) + "\" y=\"" + Number(y + square / 2 + 4) +
                           "\" text-anchor=\"middle\" font-size=\"" + Number(size) + "\" class=\"cell-value\" fill=\"" +
                           (dark ? "white" : "black") + "\">" + XmlText(text) + "</text>\n";
                }
            }
        }

        // The legend: the colour bar from low (bottom) to high (top), with
        // five ticks, and a square for NaN.
        const double lx = gx + gridWidth + LEGEND_GAP, ly = gy;
        // Ids are shared by the whole document, so each panel's gradient needs its own for its bar
        // to refer to.
        const std::string gradient = "legend-" + std::to_string(c);
        svg += "<g class=\"legend\" data-low=\"" + ShortestText(scale.low) + "\" data-high=\"" +
               ShortestText(scale.high) + "\" data-diverging=\"" + (scale.diverging ? "1" : "0") + "\">\n";
        svg += "<defs><linearGradient id=\"" + gradient + "\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">";
        // Colours change linearly between stops, and the stop at 0.5 holds the white where a
        // diverging scale turns.
        for (int s = 0; s <= 4; ++s) {
            const double t = s / 4.0;
            svg += "<stop offset=\"" + Number(t) + "\" stop-color=\"" +
                   HeatColour(scale.low + (scale.high - scale.low) * t, scale.low, scale.high, scale.diverging) +
                   "\"/>";
        }
        svg += "</linearGradient></defs>\n";
        svg += "<rect class=\"legend-bar\" x=\"" + Number(lx) + "\" y=\"" + Number(ly) + "\" width=\"" +
               Number(LEGEND_BAR) + "\" height=\"" + Number(legendHeight) + "\" fill=\"url(#" + gradient +
               ")\" stroke=\"#888888\"/>\n";
        for (double v : scale.ticks) {
            // SVG's y grows downwards, hence the 1 minus: on a scale from 0 to 2 with a bar 140
            // high, 0.5 lies 105 below the top.
            const double y =
                ly + legendHeight * (1 - (0.5 * v - 0.5 * scale.low) / (0.5 * scale.high - 0.5 * scale.low));
            svg += Line(lx + LEGEND_BAR, y, lx + LEGEND_BAR + 4, y, "black", "tick");
            svg += Text(lx + LEGEND_BAR + 7, y + 4, TickLabel(v), "start", 10,
                        " class=\"legend-tick\" data-value=\"" + ShortestText(v) + "\"");
        }
        const double ny = ly + legendHeight + 12;
        svg += "<rect class=\"legend-nan\" x=\"" + Number(lx) + "\" y=\"" + Number(ny) + "\" width=\"" +
               Number(LEGEND_BAR) + "\" height=\"12\" fill=\"" + NAN_COLOUR + "\"/>\n";
        svg += Text(lx + LEGEND_BAR + 7, ny + 10, "no value", "start", 10, " class=\"legend-tick\"");
        // Closes the legend's group, then the panel's.
        svg += "</g>\n</g>\n";
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace duostat_cli
