// The chart's text: escaped whatever bytes a header row holds, so that the
// SVG stays well-formed XML, and shortened or wrapped to fit. (The chart
// itself is checked end to end by check_svg.py.)
#include <string>

#include "chart.h"
#include "test_support.h"

namespace {

using namespace duostat_cli;

// Ends in a NUL of its own before the literal's terminating one.
const char CONTROLS[] = "\x01 tab\t nl\n del\x7F nul\0";

TEST(XmlText, EscapesMarkupAndReplacesWhatXmlCannotHold) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"plain text", "plain text"},
        {"a<b&c>\"d'", "a&lt;b&amp;c&gt;&quot;d&apos;"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},  // kept
        {"\xC3", "?"},  // a sequence cut short
        {"\xC3(", "?("},
        {"\xC0\xAF", "??"},            // an overlong '/'
        {"\xE0\x80\x80", "???"},       // an overlong NUL
        {"\xED\xA0\x80", "???"},       // a surrogate
        {"\xF4\x90\x80\x80", "????"},  // beyond U+10FFFF
        {"\xFF\xFE", "??"},
        {std::string(CONTROLS, sizeof CONTROLS - 1), "? tab\t nl\n del? nul?"},
    };
    for (const auto& c : cases) EXPECT_EQ(XmlText(c.text), c.expected) << c.text;
}

TEST(RenderSvg, TitleAndPanelNamesAreEscaped) {
    const std::vector<Cell> cells = {{0, 0}};
    ChartData data;
    data.cells = &cells;
    data.length = 8;
    data.shape = CallShape{0, 4, true, true};
    data.endShift = 8;
    data.values = {{0, 1, 2, 0, 1, 2, 0, 1}};
    const std::string svg = RenderSvg(data, "a<&>b", "c\xFF");
    EXPECT_EQ(svg.find("a<&>b"), std::string::npos);
    EXPECT_NE(svg.find("a&lt;&amp;&gt;b"), std::string::npos);
    EXPECT_NE(svg.find("c?"), std::string::npos);
    EXPECT_EQ(svg.find('\xFF'), std::string::npos);
    EXPECT_NE(svg.find("id=\"Pearson.Coefficient\""), std::string::npos);
}

const std::string E = "\xE2\x80\xA6";  // the ellipsis

TEST(ShortenText, KeepsStartAndEndAroundAnEllipsis) {
    EXPECT_EQ(ShortenText("short", 5), "short");
    EXPECT_EQ(ShortenText("abcdefghij", 5), "ab" + E + "ij");
    EXPECT_EQ(ShortenText("abcdefghij", 6), "abc" + E + "ij");
    EXPECT_EQ(ShortenText("abcdefghij", 1), E);
    EXPECT_EQ(ShortenText("abcdefghij", 0), "");
    // UTF-8 sequences count as one character and are never cut.
    EXPECT_EQ(ShortenText("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(ShortenText("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3), "\xC3\xA9" + E + "\xC3\xA9");
}

TEST(WrapText, BreaksAfterSemicolonsThenSpacesThenAnywhere) {
    const struct {
        std::string text;
        std::size_t width, lines;
        std::vector<std::string> expected;
    } cases[] = {
        {"fits", 10, 3, {"fits"}},
        {"", 10, 3, {}},
        {"aa bb; cc dd; ee", 12, 3, {"aa bb;", "cc dd; ee"}},  // the last "; " within the width
        {"aaaa bbbb cccc", 10, 3, {"aaaa bbbb", "cccc"}},
        {"abcdefghijklmnop", 6, 3, {"abcdef", "ghijkl", "mnop"}},
        {"one; two; three; four; five", 6, 2, {"one;", "two;" + E}},
        {"abcdefghijklmnop", 6, 2, {"abcdef", "ghijk" + E}},
    };
    for (const auto& c : cases) EXPECT_EQ(WrapText(c.text, c.width, c.lines), c.expected) << c.text;
    // Every line of a long text fits, and nothing is lost but what the ellipsis stands for.
    std::string text;
    for (int i = 0; i < 30; ++i) text += "part " + std::to_string(i) + " of the subtitle; ";
    const std::vector<std::string> lines = WrapText(text, 50, 100);
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 50u) << line;
        joined += line + " ";
    }
    EXPECT_EQ(joined, text);
}

}  // namespace
