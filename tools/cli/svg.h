// Pieces of SVG shared by the charts (chart.h, heatmap.h): text made safe
// for XML and fitted to a width, an estimate of its width, coordinates as
// text, and round steps and ranges for axes.
#ifndef DUOSTAT_CLI_SVG_H
#define DUOSTAT_CLI_SVG_H

#include <cstddef>
#include <string>
#include <vector>

namespace duostat_cli {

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

// The width of `text` in a sans-serif font of `size` units, a little more
// than a common font's advances (Arial's, by kind of character), so that a
// text estimated to fit does fit.
double TextWidth(const std::string& text, double size, bool bold = false);

// How many characters of an average `em` fit in `width` units at `size`.
std::size_t CharactersIn(double width, int size, double em);

// A coordinate as an attribute gives it: two decimals.
std::string Number(double v);

// An axis value as a tick label: six significant digits.
std::string TickLabel(double v);

// A step of 1, 2 or 5 times a power of ten near `rough` (> 0).
double NiceStep(double rough);

// A value range with about `ticks` round tick marks that covers [low, high].
struct Scale {
    double low, high;
    std::vector<double> ticks;
};
Scale ValueScale(double low, double high, int ticks);

// A <text> element with its content escaped; `extra` holds more attributes.
std::string Text(double x, double y, const std::string& content, const char* anchor, int size,
                 const std::string& extra = "");

// A <line> element of a class.
std::string Line(double x1, double y1, double x2, double y2, const char* stroke, const char* cls);

}  // namespace duostat_cli

#endif
