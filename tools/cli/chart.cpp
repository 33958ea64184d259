#include "chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace duostat_cli {
namespace {

// Geometry, in SVG user units.
constexpr double WIDTH = 900;
constexpr double HEAD = 64;           // title and subtitle
constexpr double PANEL = 250;         // height of one panel
constexpr double LEFT = 100;          // plot area, relative to the panel
constexpr double RIGHT = WIDTH - 30;
constexpr double TOP = 36;
constexpr double BOTTOM = 196;
constexpr int Y_TICKS = 5;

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
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F ? '?' : static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

std::string RenderSvg(const std::vector<Cell>& cells, const std::vector<RollingRow>& rows, const std::string& title,
                      const std::string& subtitle) {
    const double height = HEAD + PANEL * static_cast<double>(std::max<std::size_t>(cells.size(), 1));
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(WIDTH) + "\" height=\"" + Number(height) +
           "\" viewBox=\"0 0 " + Number(WIDTH) + " " + Number(height) +
           "\" font-family=\"sans-serif\">\n";
    svg += "<title>" + XmlText(title) + "</title>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + Number(WIDTH) + "\" height=\"" + Number(height) + "\" fill=\"white\"/>\n";
    svg += Text(WIDTH / 2, 24, title, "middle", 16, " font-weight=\"bold\"");
    svg += Text(WIDTH / 2, 46, subtitle, "middle", 12);

    // The positions that the library computed (the guard gives no value);
    // the horizontal scale is the same in every panel.
    std::vector<const RollingRow*> computed;
    for (const RollingRow& row : rows) {
        if (!row.window.guarded) computed.push_back(&row);
    }
    std::int32_t minShift = 0, maxShift = 0;
    if (!computed.empty()) {
        minShift = computed.front()->shift;
        maxShift = computed.back()->shift;
    }
    const double plotWidth = RIGHT - LEFT;
    auto xOf = [&](std::int32_t shift) {
        if (maxShift == minShift) return LEFT + plotWidth / 2;
        return RIGHT - plotWidth * static_cast<double>(shift - minShift) / static_cast<double>(maxShift - minShift);
    };

    for (std::size_t c = 0; c < cells.size(); ++c) {
        const double top = HEAD + PANEL * static_cast<double>(c);
        const double plotTop = top + TOP, plotBottom = top + BOTTOM;
        const std::string name = CellName(cells[c]);
        const std::string kind = OUTPUT_KINDS[cells[c].kind].name;
        svg += "<g class=\"panel\" id=\"" + XmlText(name) + "\">\n";
        svg += Text(LEFT, top + 22, std::string(MEASURES[cells[c].measure].name) + ": " + kind, "start", 14,
                    " font-weight=\"bold\"");
        svg += "<rect class=\"plot-area\" x=\"" + Number(LEFT) + "\" y=\"" + Number(plotTop) + "\" width=\"" +
               Number(plotWidth) + "\" height=\"" + Number(plotBottom - plotTop) + "\" fill=\"#fafafa\"/>\n";

        bool any = false;
        double low = 0, high = 0;
        for (const RollingRow* row : computed) {
            const double v = row->values[c];
            if (!std::isfinite(v)) continue;
            low = any ? std::min(low, v) : v;
            high = any ? std::max(high, v) : v;
            any = true;
        }
        if (!any) {
            svg += Text((LEFT + RIGHT) / 2, (plotTop + plotBottom) / 2, "no finite value at any position", "middle", 12);
        } else {
            const Scale scale = ValueScale(low, high);
            auto yOf = [&](double v) {
                // In halves, so that even a range near the largest double stays finite.
                const double fraction = (0.5 * v - 0.5 * scale.low) / (0.5 * scale.high - 0.5 * scale.low);
                return plotBottom - (plotBottom - plotTop) * fraction;
            };
            for (double tick : scale.ticks) {
                const double y = yOf(tick);
                svg += Line(LEFT, y, RIGHT, y, "#e4e4e4", "grid");
                svg += Line(LEFT - 5, y, LEFT, y, "black", "tick");
                svg += Text(LEFT - 8, y + 4, TickLabel(tick), "end", 11);
            }
            // Left to right is oldest to newest position: shift falling.
            std::string points;
            auto flush = [&]() {
                if (points.empty()) return;
                svg += "<polyline class=\"values\" fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.5\" points=\"" +
                       points + "\"/>\n";
                points.clear();
            };
            for (auto it = computed.rbegin(); it != computed.rend(); ++it) {
                const double v = (*it)->values[c];
                if (!std::isfinite(v)) {
                    flush();
                    continue;
                }
                points += (points.empty() ? "" : " ") + Number(xOf((*it)->shift)) + "," + Number(yOf(v));
            }
            flush();
        }

        // Horizontal ticks at round shifts.
        if (!computed.empty()) {
            const std::int32_t span = maxShift - minShift;
            const std::int32_t step =
                span == 0 ? 1 : std::max<std::int32_t>(1, static_cast<std::int32_t>(NiceStep(span / 8.0)));
            for (std::int32_t s = (minShift + step - 1) / step * step; s <= maxShift; s += step) {
                const double x = xOf(s);
                svg += Line(x, plotBottom, x, plotBottom + 5, "black", "tick");
                svg += Text(x, plotBottom + 18, std::to_string(s), "middle", 11);
                if (s > maxShift - step) break;  // no overflow past the last shift
            }
        }
        svg += Line(LEFT, plotBottom, RIGHT, plotBottom, "black", "axis");
        svg += Line(LEFT, plotTop, LEFT, plotBottom, "black", "axis");
        svg += Text((LEFT + RIGHT) / 2, plotBottom + 38,
                    "shift: positions from the reference end (the newest window at the right)", "middle", 12);
        const double middle = (plotTop + plotBottom) / 2;
        svg += Text(28, middle, kind, "middle", 12,
                    " transform=\"rotate(-90 28 " + Number(middle) + ")\"");
        svg += "</g>\n";
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace duostat_cli
