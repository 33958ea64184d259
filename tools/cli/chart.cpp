#include "chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rolling.h"

namespace duostat_cli {
namespace {

// Geometry, in SVG user units.
constexpr double WIDTH = 900;
constexpr double MARGIN = 20;  // left and right of the title lines
constexpr double PANEL = 250;  // height of one panel
constexpr double LEFT = 100;   // plot area, relative to the panel
constexpr double RIGHT = WIDTH - 30;
constexpr double TOP = 36;
constexpr double BOTTOM = 196;
constexpr int Y_TICKS = 5;
constexpr int TITLE_SIZE = 16;
constexpr int SUBTITLE_SIZE = 12;
constexpr double SUBTITLE_LINE = 16;
constexpr std::size_t SUBTITLE_LINES = 4;
constexpr int TICK_SIZE = 11;
// Beyond this many positions per unit across the plot, lines are thinned
// out within bins of this width.
constexpr double MAX_POINTS_PER_UNIT = 8;
constexpr double THIN_BIN = 0.5;
// A generous average advance of a sans-serif character, in ems, so that a
// line estimated to fit does fit: digits and most lower-case letters are
// narrower (about 0.55 em), only capitals such as M and W are wider.
constexpr double CHARACTER_WIDTH = 0.6;
constexpr double BOLD_CHARACTER_WIDTH = 0.66;
const char* const ELLIPSIS = "\xE2\x80\xA6";

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

std::string TickLabel(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// Length of a UTF-8 sequence starting at s[i] if it is well formed, else 0.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

// The byte offsets at which the characters of `text` start (a byte that is
// not part of a well-formed sequence is a character of its own, as XmlText
// shows it as '?'), and text.size() at the end.
std::vector<std::size_t> CharacterStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        const std::size_t length = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : Utf8Length(text, i);
        i += length == 0 ? 1 : length;
    }
    starts.push_back(text.size());
    return starts;
}

// A step of 1, 2 or 5 times a power of ten near `rough`.
double NiceStep(double rough) {
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / power;
    return (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * power;
}

struct Scale {
    double low, high;
    std::vector<double> ticks;
};

// A value range with round tick marks that covers [low, high].
Scale ValueScale(double low, double high) {
    if (low == high) {
        const double spread = low == 0 ? 1 : std::fabs(low) * 0.5;
        low -= spread;
        high += spread;
    }
    Scale scale{low, high, {}};
    const double range = high - low;
    if (!std::isfinite(range)) {
        scale.ticks = {low, high};
        return scale;
    }
    const double step = NiceStep(range / (Y_TICKS - 1));
    const double first = std::floor(low / step) * step;
    const double last = std::ceil(high / step) * step;
    if (std::isfinite(first) && std::isfinite(last)) {
        scale.low = first;
        scale.high = last;
    }
    for (int i = 0;; ++i) {
        double tick = scale.low + i * step;
        if (tick > scale.high + step * 1e-9) break;
        if (std::fabs(tick) < step * 1e-9) tick = 0;
        scale.ticks.push_back(tick);
        if (i > 100) break;
    }
    return scale;
}

std::string Text(double x, double y, const std::string& content, const char* anchor, int size,
                 const std::string& extra = "") {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" text-anchor=\"" + anchor + "\" font-size=\"" +
           std::to_string(size) + "\"" + extra + ">" + XmlText(content) + "</text>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const char* stroke, const char* cls) {
    return "<line class=\"" + std::string(cls) + "\" x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" +
           Number(x2) + "\" y2=\"" + Number(y2) + "\" stroke=\"" + stroke + "\"/>\n";
}

// How many characters of a font size fit in `width` units.
std::size_t CharactersIn(double width, int size, double em) { return static_cast<std::size_t>(width / (em * size)); }

}  // namespace

std::string XmlText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = Utf8Length(text, i);
            if (length == 0) {
                out += '?';
                ++i;
            } else {
                out.append(text, i, length);
                i += length;
            }
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F ? '?' : static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

std::string ShortenText(const std::string& text, std::size_t width) {
    const std::vector<std::size_t> starts = CharacterStarts(text);
    const std::size_t count = starts.size() - 1;
    if (count <= width) return text;
    if (width == 0) return "";
    // The start keeps one character more than the end when they cannot be equal.
    const std::size_t kept = width - 1;
    const std::size_t head = (kept + 1) / 2, tail = kept / 2;
    return text.substr(0, starts[head]) + ELLIPSIS + text.substr(starts[count - tail]);
}

std::vector<std::string> WrapText(const std::string& text, std::size_t width, std::size_t maxLines) {
    std::vector<std::string> lines;
    const std::vector<std::size_t> starts = CharacterStarts(text);
    const std::size_t count = starts.size() - 1;
    width = std::max<std::size_t>(width, 2);
    std::size_t from = 0;  // in characters
    while (from < count && lines.size() < maxLines) {
        while (from < count && text[starts[from]] == ' ') ++from;
        if (from == count) break;
        if (count - from <= width) {
            std::string line = text.substr(starts[from]);
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(line);
            from = count;
            break;
        }
        // The last "; " within the line, else the last space, else a hard break.
        std::size_t cut = 0;
        for (std::size_t k = from + 1; k <= from + width; ++k) {
            if (text[starts[k - 1]] == ';' && text[starts[k]] == ' ') cut = k;
        }
        if (cut == 0) {
            for (std::size_t k = from + 1; k <= from + width; ++k) {
                if (text[starts[k]] == ' ') cut = k;
            }
        }
        if (cut == 0) cut = from + width;
        std::string line = text.substr(starts[from], starts[cut] - starts[from]);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
        from = cut;
    }
    while (from < count && text[starts[from]] == ' ') ++from;
    if (from < count && !lines.empty()) {
        // Text left over: the last line ends in an ellipsis, within the width.
        std::string& last = lines.back();
        const std::vector<std::size_t> lastStarts = CharacterStarts(last);
        const std::size_t lastCount = lastStarts.size() - 1;
        if (lastCount + 1 > width) last = last.substr(0, lastStarts[width - 1]);
        last += ELLIPSIS;
    }
    return lines;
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

    // The positions that the library computed (the guard gives no value),
    // and among them those whose window is full; the horizontal scale is
    // the same in every panel.
    const std::int32_t first = data.shape.shift;
    const std::int32_t fullEnd = RollingEnd(data.length, data.shape, true);
    auto windowOf = [&](std::int32_t shift) {
        CallShape at = data.shape;
        at.shift = shift;
        return WindowOf(data.length, at);
    };
    std::int32_t minShift = 0, maxShift = -1;
    for (std::int32_t s = first; s < data.endShift; ++s) {
        if (windowOf(s).guarded) continue;
        if (maxShift < minShift) minShift = s;
        maxShift = s;
    }
    const bool anyComputed = maxShift >= minShift;
    const double plotWidth = RIGHT - LEFT;
    auto xOf = [&](std::int32_t shift) {
        if (maxShift == minShift) return LEFT + plotWidth / 2;
        return RIGHT - plotWidth * static_cast<double>(shift - minShift) / static_cast<double>(maxShift - minShift);
    };
    // Short windows: shifts fullEnd ... maxShift (when any is computed).
    const bool anyShort = anyComputed && fullEnd <= maxShift;
    const bool anyFull = anyComputed && minShift < fullEnd;

    for (std::size_t c = 0; c < cells.size(); ++c) {
        const std::vector<double>& values = data.values[c];
        auto valueAt = [&](std::int32_t shift) { return values[static_cast<std::size_t>(shift - first)]; };
        const double top = head + PANEL * static_cast<double>(c);
        const double plotTop = top + TOP, plotBottom = top + BOTTOM;
        const std::string name = CellName(cells[c]);
        const std::string kind = OUTPUT_KINDS[cells[c].kind].name;
        const std::string clip = "plot-clip-" + std::to_string(c);
        svg += "<g class=\"panel\" id=\"" + XmlText(name) + "\">\n";
        svg += "<defs><clipPath id=\"" + clip + "\"><rect x=\"" + Number(LEFT) + "\" y=\"" + Number(plotTop) +
               "\" width=\"" + Number(plotWidth) + "\" height=\"" + Number(plotBottom - plotTop) +
               "\"/></clipPath></defs>\n";
        svg += Text(LEFT, top + 22, std::string(MEASURES[cells[c].measure].name) + ": " + kind, "start", 14,
                    " font-weight=\"bold\"");
        svg += "<rect class=\"plot-area\" x=\"" + Number(LEFT) + "\" y=\"" + Number(plotTop) + "\" width=\"" +
               Number(plotWidth) + "\" height=\"" + Number(plotBottom - plotTop) + "\" fill=\"#fafafa\"/>\n";
        if (anyShort) {
            // The band reaches half a position beyond the short windows on
            // the side of the full ones, and to the plot's left edge.
            const double step = maxShift > minShift ? plotWidth / static_cast<double>(maxShift - minShift) : 0;
            const double right = anyFull ? std::min(RIGHT, xOf(fullEnd) + step / 2) : RIGHT;
            svg += "<rect class=\"short-windows\" x=\"" + Number(LEFT) + "\" y=\"" + Number(plotTop) + "\" width=\"" +
                   Number(right - LEFT) + "\" height=\"" + Number(plotBottom - plotTop) + "\" fill=\"#e8e8e8\"/>\n";
            // The note stands above the plot, where no line can cover it.
            svg += Text(RIGHT, top + 22, "shaded: windows of fewer than " + std::to_string(data.shape.period) + " rows",
                        "end", 11, " class=\"short-note\" fill=\"#555555\"");
        }

        // The scale: the finite values of full windows, or where there is
        // none, of the short ones.
        bool any = false;
        double low = 0, high = 0;
        for (int pass = 0; pass < 2 && !any; ++pass) {
            const std::int32_t from = pass == 0 ? minShift : std::max(minShift, fullEnd);
            const std::int32_t to = pass == 0 ? std::min(maxShift + 1, fullEnd) : maxShift + 1;
            if (!anyComputed) break;
            for (std::int32_t s = from; s < to; ++s) {
                const double v = valueAt(s);
                if (!std::isfinite(v)) continue;
                low = any ? std::min(low, v) : v;
                high = any ? std::max(high, v) : v;
                any = true;
            }
        }
        if (!any) {
            svg +=
                Text((LEFT + RIGHT) / 2, (plotTop + plotBottom) / 2, "no finite value at any position", "middle", 12);
        } else {
            const Scale scale = ValueScale(low, high);
            auto yOf = [&](double v) {
                // In halves, so that even a range near the largest double stays finite.
                const double fraction = (0.5 * v - 0.5 * scale.low) / (0.5 * scale.high - 0.5 * scale.low);
                return plotBottom - (plotBottom - plotTop) * fraction;
            };
            for (double tick : scale.ticks) {
                const double y = yOf(tick);
                svg += Line(LEFT, y, RIGHT, y, "#d8d8d8", "grid");
                svg += Line(LEFT - 5, y, LEFT, y, "black", "tick");
                svg += Text(LEFT - 8, y + 4, TickLabel(tick), "end", TICK_SIZE);
            }
            // Left to right is oldest to newest position: shift falling. A
            // value far outside the scale (a short window's) can still be
            // drawn: clipped, and its coordinate kept within a float's range.
            // More positions than the picture can show are thinned out:
            // of each half unit across, the first, lowest, highest and last
            // point stay, which is all that a line through all of them shows.
            const bool thin = static_cast<double>(maxShift - minShift + 1) > MAX_POINTS_PER_UNIT * plotWidth;
            std::vector<std::pair<double, double>> run;
            bool shortLine = false;
            auto flush = [&]() {
                if (run.empty()) return;
                std::vector<std::size_t> kept;
                if (!thin) {
                    for (std::size_t i = 0; i < run.size(); ++i) kept.push_back(i);
                } else {
                    for (std::size_t begin = 0; begin < run.size();) {
                        const double bin = std::floor((run[begin].first - LEFT) / THIN_BIN);
                        std::size_t end = begin, low = begin, high = begin;
                        while (end < run.size() && std::floor((run[end].first - LEFT) / THIN_BIN) == bin) {
                            if (run[end].second > run[low].second) low = end;    // lower on the page
                            if (run[end].second < run[high].second) high = end;  // higher on the page
                            ++end;
                        }
                        std::size_t group[4] = {begin, low, high, end - 1};
                        std::sort(group, group + 4);
                        for (std::size_t i : group) {
                            if (kept.empty() || kept.back() != i) kept.push_back(i);
                        }
                        begin = end;
                    }
                }
                std::string points;
                for (std::size_t i : kept) {
                    points += (points.empty() ? "" : " ") + Number(run[i].first) + "," + Number(run[i].second);
                }
                if (shortLine) {
                    svg += "<polyline class=\"short-values\" clip-path=\"url(#" + clip +
                           ")\" fill=\"none\" stroke=\"#8a9bb8\" stroke-width=\"1.2\" stroke-dasharray=\"4 2\" "
                           "points=\"" +
                           points + "\"/>\n";
                } else {
                    svg +=
                        "<polyline class=\"values\" fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.5\" points=\"" +
                        points + "\"/>\n";
                }
                run.clear();
            };
            for (std::int32_t s = maxShift; anyComputed && s >= minShift; --s) {
                const bool isShort = s >= fullEnd;
                if (isShort != shortLine) {
                    flush();
                    shortLine = isShort;
                }
                const double v = valueAt(s);
                if (!std::isfinite(v)) {
                    flush();
                    continue;
                }
                run.emplace_back(xOf(s), std::max(-1e6, std::min(1e6, yOf(v))));
            }
            flush();
        }

        // Horizontal ticks: round shifts, or the labels of evenly spread positions.
        if (anyComputed && !data.labels) {
            const std::int32_t span = maxShift - minShift;
            const std::int32_t step =
                span == 0 ? 1 : std::max<std::int32_t>(1, static_cast<std::int32_t>(NiceStep(span / 8.0)));
            for (std::int32_t s = (minShift + step - 1) / step * step; s <= maxShift; s += step) {
                const double x = xOf(s);
                svg += Line(x, plotBottom, x, plotBottom + 5, "black", "tick");
                svg += Text(x, plotBottom + 18, std::to_string(s), "middle", TICK_SIZE, " class=\"x-tick\"");
                if (s > maxShift - step) break;  // no overflow past the last shift
            }
        } else if (anyComputed) {
            const std::int32_t span = maxShift - minShift;
            const int ticks = span == 0 ? 1 : static_cast<int>(std::min<std::int32_t>(span + 1, 6));
            const double spacing = ticks > 1 ? plotWidth / (ticks - 1) : plotWidth;
            const std::size_t room = CharactersIn(spacing - 8, TICK_SIZE, CHARACTER_WIDTH);
            for (int t = 0; t < ticks; ++t) {
                // From the newest position (at the right) to the oldest.
                const std::int32_t s =
                    ticks == 1
                        ? minShift
                        : minShift + static_cast<std::int32_t>(static_cast<std::int64_t>(span) * t / (ticks - 1));
                const double x = xOf(s);
                const std::string label((*data.labels)[static_cast<std::size_t>(LabelRow(data.length, data.shape, s))]);
                const char* anchor = ticks == 1 ? "middle" : t == 0 ? "end" : t == ticks - 1 ? "start" : "middle";
                svg += Line(x, plotBottom, x, plotBottom + 5, "black", "tick");
                svg += Text(x, plotBottom + 18, ShortenText(label, room), anchor, TICK_SIZE, " class=\"x-tick\"");
            }
        }
        svg += Line(LEFT, plotBottom, RIGHT, plotBottom, "black", "axis");
        svg += Line(LEFT, plotTop, LEFT, plotBottom, "black", "axis");
        const std::string axisTitle =
            data.labels ? data.labelName + " at each window's newest row (the newest window at the right)"
                        : "shift: positions from the reference end (the newest window at the right)";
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
