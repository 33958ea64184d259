// The chart's text: escaped whatever bytes a header row holds, so that the
// SVG stays well-formed XML, and shortened or wrapped to fit. (The chart
// itself is checked end to end by check_svg.py.)
#include <string>

#include "chart.h"
#include "failure.h"
#include "heatmap.h"
#include "svg.h"
#include "test_support.h"

namespace {

using namespace duostat_cli;
using duostat_test::Inf;
using duostat_test::NaN;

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
    data.rows = 8;
    data.period = 4;
    data.first = 0;
    data.last = 7;
    data.values = {{0, 1, 2, 0, 1, 2, 0, 1}};
    const std::string svg = RenderSvg(data, "a<&>b", "c\xFF");
    EXPECT_EQ(svg.find("a<&>b"), std::string::npos);
    EXPECT_NE(svg.find("a&lt;&amp;&gt;b"), std::string::npos);
    EXPECT_NE(svg.find("c?"), std::string::npos);
    EXPECT_EQ(svg.find('\xFF'), std::string::npos);
    EXPECT_NE(svg.find("id=\"Pearson.Coefficient\""), std::string::npos);
}

// The scale ignores a few extreme values but keeps a run that is spread
// out; the chart marks what lies beyond it (check_svg.py checks the drawing).
TEST(RobustRange, AFewExtremesDoNotSetTheScale) {
    const struct {
        const char* name;
        std::vector<double> values;
        double low, high;
    } cases[] = {
        {"no finite value", {NaN, Inf}, 0, 0},
        {"one value", {0.5}, 0.5, 0.5},
        {"all of a spread-out run", {-1, -0.5, 0, 0.5, 1, 0.25, -0.25, 0.75}, -1, 1},
        {"a constant run with one other value", {1, 1, 1, 1, 1, 1, 1, 1, 1, 0.5}, 0.5, 1},
    };
    for (const auto& c : cases) {
        std::vector<double> values = c.values;
        const ValueRange range = RobustRange(values);
        EXPECT_EQ(range.any, c.low != 0 || c.high != 0) << c.name;
        if (!range.any) continue;
        EXPECT_EQ(range.low, c.low) << c.name;
        EXPECT_EQ(range.high, c.high) << c.name;
    }
    // Fisher transforms of about 0.5 with two windows of r = 1 and -1.
    std::vector<double> fisher;
    for (int i = 0; i < 500; ++i) fisher.push_back(0.4 + 0.2 * ((i * 37) % 101) / 100.0);
    fisher[100] = 23.37;
    fisher[300] = -23.37;
    const ValueRange range = RobustRange(fisher);
    EXPECT_GE(range.low, -0.5);
    EXPECT_LE(range.high, 1.5);
    EXPECT_LE(range.low, 0.4);
    EXPECT_GE(range.high, 0.6);
}

Labels LabelsOf(const std::vector<const char*>& texts) {
    Labels labels;
    for (const char* text : texts) {
        labels.text += text;
        labels.ends.push_back(static_cast<std::uint32_t>(labels.text.size()));
    }
    return labels;
}

// --from, --to and --last in time: the oldest match for --from, the newest
// for --to; labels first, then prefixes, then row numbers.
TEST(ChartRows, ByLabelPrefixRowNumberOrTheLastRows) {
    const Labels labels = LabelsOf({"2024-01-30", "2024-01-31", "2024-02-01", "2024-02-02", "7", "2024-03-01"});
    const struct {
        bool newestFirst;
        const char *from, *to;
        std::int64_t last;
        std::int64_t first, end;
    } cases[] = {
        {false, "", "", 0, 0, 5},
        {false, "2024-01-31", "2024-02-02", 0, 1, 3},
        {false, "2024-02", "2024-02", 0, 2, 3},
        {false, "2024-02", "", 0, 2, 5},
        {false, "7", "", 0, 4, 5},  // a label before a row number
        {false, "1", "3", 0, 1, 3},
        {false, "3", "1", 0, 1, 3},
        {false, "", "", 2, 4, 5},
        {false, "", "", 99, 0, 5},
        // Newest first: row 0 is the newest, so the last rows are 0 and 1,
        // and the oldest row of February is row 3.
        {true, "", "", 2, 0, 1},
        {true, "2024-02", "2024-02", 0, 2, 3},
        {true, "2024-01", "", 0, 0, 1},
    };
    for (const auto& c : cases) {
        const auto rows = ChartRows(6, c.newestFirst, &labels, c.from, c.to, c.last);
        EXPECT_EQ(rows.first, c.first) << c.from << " " << c.to << " " << c.last;
        EXPECT_EQ(rows.second, c.end) << c.from << " " << c.to << " " << c.last;
    }
    try {
        ChartRows(6, false, &labels, "2025", "", 0);
        ADD_FAILURE() << "accepted";
    } catch (const Failure& f) {
        EXPECT_EQ(std::string(f.what()),
                  "--from \"2025\": no label is or starts with it, and it is not a row number (0 to 5)");
    }
    try {
        ChartRows(6, false, nullptr, "", "6", 0);
        ADD_FAILURE() << "accepted";
    } catch (const Failure& f) {
        EXPECT_EQ(std::string(f.what()), "--to \"6\": it is not a row number (0 to 5)");
    }
}

TEST(HeatColour, BlueWhiteRedAcrossTheScale) {
    EXPECT_EQ(HeatColour(-1, -1, 1, true), "#2166ac");
    EXPECT_EQ(HeatColour(0, -1, 1, true), "#f7f7f7");
    EXPECT_EQ(HeatColour(1, -1, 1, true), "#b2182b");
    EXPECT_EQ(HeatColour(7, -1, 1, true), "#b2182b");  // beyond the scale: its end
    EXPECT_EQ(HeatColour(2, 2, 4, false), "#f7f7f7");
    EXPECT_EQ(HeatColour(4, 2, 4, false), "#2166ac");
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
