// Pieces of SVG shared by the charts: text made safe for XML, text fitted to
// a width, its estimated width, and round numbers for axes.
#include "svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace duostat_cli {
namespace {

const char* const ELLIPSIS = "\xE2\x80\xA6";

// Length of a UTF-8 sequence starting at s[i] if it is well formed, else 0.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
    // Bytes are compared as unsigned, since a plain char may be negative above 0x7F.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    // Lead bytes C0 and C1 could only start overlong forms, and 80 to BF only continue a sequence,
    // so they fall through to 0.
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
    // The length must be checked before the later bytes are read, or a sequence cut off at the end
    // of the text would be read past it.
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
    // A character "a" followed by a two-byte one gives 0, 1, 3. The list has one entry more than
    // there are characters, so an empty text gives just 0.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        const std::size_t length = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : Utf8Length(text, i);
        i += length == 0 ? 1 : length;
    }
    starts.push_back(text.size());
    return starts;
}

}  // namespace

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

// For 0.37 the power is 0.1 and the fraction 3.7, which rounds up to 5 and gives 0.5. The argument
// must be positive and finite for the logarithm to make sense.
double NiceStep(double rough) {
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / power;
    return (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * power;
}

Scale ValueScale(double low, double high, int ticks) {
    // A range of zero would give no usable step, so it is widened: 4 becomes 2 to 6, and 0 becomes
    // -1 to 1.
    if (low == high) {
        const double spread = low == 0 ? 1 : std::fabs(low) * 0.5;
        low -= spread;
        high += spread;
    }
    Scale scale{low, high, {}};
    const double range = high - low;
    // The difference of two huge finite values can overflow to infinity; then the two ends serve
    // as the only ticks.
    if (!std::isfinite(range)) {
        scale.ticks = {low, high};
        return scale;
    }
    // For 0.3 to 9.1 with 5 ticks the rough step 2.2 becomes 5, and the scale runs from 0 to 10
    // with ticks 0, 5 and 10. The count is thus only a target, and it must be above 1.
    const double step = NiceStep(range / (ticks - 1));
    const double first = std::floor(low / step) * step;
    const double last = std::ceil(high / step) * step;
    if (std::isfinite(first) && std::isfinite(last)) {
        scale.low = first;
        scale.high = last;
    }
    // Multiplying by i avoids the rounding errors that repeated adding would pile up. The small
    // tolerance keeps a last tick that lands just above the end, and a tick almost at zero becomes
    // exactly 0 for its label. The cap on i ends the loop if the step is too small to move the
    // value.
    for (int i = 0;; ++i) {
        double tick = scale.low + i * step;
        if (tick > scale.high + step * 1e-9) break;
        if (std::fabs(tick) < step * 1e-9) tick = 0;
        scale.ticks.push_back(tick);
        if (i > 100) break;
    }
    return scale;
}

// The content is escaped here, but `extra` is inserted as it is, so it must be ready-made
// attributes with a leading blank.
std::string Text(double x, double y, const std::string& content, const char* anchor, int size,
                 const std::string& extra) {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" text-anchor=\"" + anchor + "\" font-size=\"" +
           std::to_string(size) + "\"" + extra + ">" + XmlText(content) + "</text>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const char* stroke, const char* cls) {
    return "<line class=\"" + std::string(cls) + "\" x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" +
           Number(x2) + "\" y2=\"" + Number(y2) + "\" stroke=\"" + stroke + "\"/>\n";
}

double TextWidth(const std::string& text, double size, bool bold) {
    double width = 0;
    const std::vector<std::size_t> starts = CharacterStarts(text);
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[starts[i]]);
        double em = c < 0x80 ? 0.62 : 1.0;  // beyond ASCII: as wide as an ellipsis, or a capital
        if (c == 'm' || c == 'w' || c == 'M' || c == 'W') {
            em = 0.92;
        } else if (c >= 'A' && c <= 'Z') {
            em = 0.75;
        } else if (c < 0x80 && std::string("ijlft.,;:'!|() ").find(static_cast<char>(c)) != std::string::npos) {
            em = 0.33;
        } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
            em = 0.58;
        }
        width += em * (bold ? 1.1 : 1.0);
    }
    return width * size;
}

// Rounds down so that the text stays within the width: 100 at size 10 and 0.6 em gives 16. The
// width must not be negative, as the result is unsigned.
std::size_t CharactersIn(double width, int size, double em) { return static_cast<std::size_t>(width / (em * size)); }

std::string XmlText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = Utf8Length(text, i);
            // Moves on by a single byte, as CharacterStarts does, so both agree on what counts as
            // one character.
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
            // XML 1.0 does not allow most control characters, even escaped, so they become '?'.
            // Tab and line feed are kept; a carriage return is replaced as well.
            out += (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F ? '?' : static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

// Cuts out the middle, counting in characters so that no UTF-8 sequence is split. "abcdefghij" at
// width 6 keeps 3 characters, the ellipsis and 2 characters: "abc", then "ij". At width 1 only the
// ellipsis remains.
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
    // At least 2, so that a shortened last line keeps one character before its ellipsis.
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
        // The rest is longer than the width here, so starts[k] is always the start of a real
        // character. For "a b; c d" at width 6 the cut falls after the semicolon, giving "a b;"
        // and "c d", although a later space would fit too.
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
        // The cut is at least one character on, so the loop always advances; blanks at the cut are
        // skipped at the top of the next round.
        from = cut;
    }
    while (from < count && text[starts[from]] == ' ') ++from;
    if (from < count && !lines.empty()) {
        // Text left over: the last line ends in an ellipsis, within the width.
        std::string& last = lines.back();
        const std::vector<std::size_t> lastStarts = CharacterStarts(last);
        const std::size_t lastCount = lastStarts.size() - 1;
        // Makes room for the ellipsis by keeping only width - 1 characters of a line that fills
        // the width.
        if (lastCount + 1 > width) last = last.substr(0, lastStarts[width - 1]);
        last += ELLIPSIS;
    }
    return lines;
}

}  // namespace duostat_cli
