// The chart's text: escaped whatever bytes a header row holds, so that the
// SVG stays well-formed XML, and shortened or wrapped to fit; what the
// drawing does with lone values, Fisher transforms of r = +-1, dates and
// small values in a heatmap. (The chart itself is checked end to end by
// check_svg.py.)
#include <cstdio>
#include <regex>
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

Labels LabelsOf(const std::vector<std::string>& texts) {
    Labels labels;
    for (const std::string& text : texts) {
        labels.text += text;
        labels.ends.push_back(static_cast<std::uint32_t>(labels.text.size()));
    }
    return labels;
}

int KindNamed(const std::string& name) {
    for (int k = 0; k < KindCount(); ++k) {
        if (OutputKinds()[k].name == name) return k;
    }
    ADD_FAILURE() << "no output " << name;
    return 0;
}

// The contents of the elements of a class, in order.
std::vector<std::string> TextsOf(const std::string& svg, const std::string& cls) {
    std::vector<std::string> texts;
    const std::regex element("class=\"" + cls + "\"[^>]*>([^<]*)<");
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), element); m != std::sregex_iterator(); ++m)
        texts.push_back((*m)[1]);
    return texts;
}

std::size_t CountOf(const std::string& svg, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = svg.find(text); at != std::string::npos; at = svg.find(text, at + 1)) ++count;
    return count;
}

ChartData OnePanel(const std::vector<Cell>& cells, std::vector<double> values, std::int32_t period) {
    ChartData data;
    data.cells = &cells;
    data.rows = static_cast<std::int64_t>(values.size());
    data.period = period;
    data.first = 0;
    data.last = data.rows - 1;
    data.values = {std::move(values)};
    return data;
}

// A value between missing ones has no line to lie on: it is a dot; a run of
// two or more is a line.
TEST(RenderSvg, ALoneValueIsADot) {
    const std::vector<Cell> cells = {{0, 0}};
    const std::string svg = RenderSvg(OnePanel(cells, {NaN, 0.5, NaN, 0.2, 0.3, NaN, NaN, -0.1}, 2), "t", "s");
    EXPECT_EQ(CountOf(svg, "class=\"dot\""), 2u);
    EXPECT_EQ(CountOf(svg, "class=\"values\""), 1u);
}

// Windows of r = +-1 among others: their transforms (the library's +-23.37)
// are marked at the edges of a scale that the other values set, even when
// they are a third of the values (Spearman's at a period of 3).
TEST(RenderSvg, FisherTransformsOfPlusMinusOneDoNotSetTheScale) {
    const std::vector<Cell> cells = {{0, KindNamed("FisherZ")}};
    std::vector<double> values;
    for (int i = 0; i < 60; ++i) {
        values.push_back(i % 3 == 0 ? (i % 2 ? 23.37242452022043 : -23.37242452022043) : 0.2 + 0.01 * (i % 17));
    }
    const std::string svg = RenderSvg(OnePanel(cells, values, 3), "t", "s");
    const std::vector<std::string> ticks = TextsOf(svg, "y-tick");
    ASSERT_GE(ticks.size(), 2u);
    for (const std::string& tick : ticks) {
        EXPECT_LE(std::fabs(std::stod(tick)), 1.0) << tick;
    }
    EXPECT_EQ(CountOf(svg, "class=\"clipped\""), 20u);
    // Alone, they are the scale.
    const std::string alone = RenderSvg(OnePanel(cells, {23.37242452022043, -23.37242452022043, NaN}, 2), "t", "s");
    EXPECT_EQ(CountOf(alone, "class=\"clipped\""), 0u);
}

// Daily dates get ticks on the first of a month, of a quarter, ...: the
// finest of these whose labels fit; labels that are not dates get round
// steps of rows.
TEST(RenderSvg, DateTicksOnRoundDates) {
    const std::vector<Cell> cells = {{0, 0}};
    const int daysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const struct {
        int days;
        const std::regex expected;  // every tick
    } cases[] = {
        {80, std::regex("1993-0[6-8]-01")},                           // months
        {500, std::regex("199[34]-(01|04|07|10)-01")},                // quarters
        {3000, std::regex("(199[4-9]|200[01])-01-01")},               // years
        {20000, std::regex("(199[5-9]|20[0-4][0-9]|20[5]0)-01-01")},  // five or ten years
    };
    for (const auto& c : cases) {
        std::vector<std::string> texts;
        int year = 1993, month = 5, day = 20;
        for (int i = 0; i < c.days; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
            texts.push_back(text);
            const bool leap = month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
            if (++day > daysIn[month - 1] + (leap ? 1 : 0)) {
                day = 1;
                if (++month > 12) {
                    month = 1;
                    ++year;
                }
            }
        }
        const Labels labels = LabelsOf(texts);
        ChartData data = OnePanel(cells, std::vector<double>(texts.size(), 0.5), 2);
        data.labels = &labels;
        const std::vector<std::string> ticks = TextsOf(RenderSvg(data, "t", "s"), "x-tick");
        EXPECT_GE(ticks.size(), 2u) << c.days;
        for (const std::string& tick : ticks) EXPECT_TRUE(std::regex_match(tick, c.expected)) << c.days << " " << tick;
    }
    // Not dates: row steps, which put the first tick on row 0.
    const Labels words = LabelsOf(std::vector<std::string>(100, "bar"));
    ChartData data = OnePanel(cells, std::vector<double>(100, 0.5), 2);
    data.labels = &words;
    EXPECT_FALSE(TextsOf(RenderSvg(data, "t", "s"), "x-tick").empty());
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
    // The option at fault, or the pair when both name rows in the wrong
    // order; a label that is not there, with the labels that are.
    const struct {
        const Labels* labels;
        bool newestFirst;
        const char *from, *to, *message;
    } errors[] = {
        {&labels, false, "2025", "",
         "--from \"2025\": no label is or starts with it (the labels run from \"2024-01-30\" to \"2024-03-01\")"},
        {&labels, false, "", "2023-12",
         "--to \"2023-12\": no label is or starts with it (the labels run from \"2024-01-30\" to \"2024-03-01\")"},
        {&labels, true, "2025", "",
         "--from \"2025\": no label is or starts with it (the labels run from \"2024-03-01\" to \"2024-01-30\")"},
        {nullptr, false, "", "6", "--to \"6\": it is not a row number (0 to 5)"},
        {&labels, false, "2024-02", "2024-01",
         "--to \"2024-01\" (row 1) comes before --from \"2024-02\" (row 2): --from names the older end of the rows "
         "charted"},
        {nullptr, false, "3", "1",
         "--to \"1\" (row 1) comes before --from \"3\" (row 3): --from names the older end of the rows charted"},
        {nullptr, true, "1", "3",
         "--to \"3\" (row 3) comes before --from \"1\" (row 1): --from names the older end of the rows charted"},
    };
    for (const auto& e : errors) {
        try {
            ChartRows(6, e.newestFirst, e.labels, e.from, e.to, 0);
            ADD_FAILURE() << "accepted " << e.from << " " << e.to;
        } catch (const Failure& f) {
            EXPECT_EQ(std::string(f.what()), e.message);
        }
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

HeatmapData TwoByTwo(const std::vector<Cell>& cells, const std::vector<std::vector<double>>& values) {
    HeatmapData data;
    data.cells = &cells;
    data.rowNames = {"a", "b"};
    data.columnNames = {"a", "b"};
    data.values = &values;
    return data;
}

// The legend's ticks are round values across a scale widened to them; a
// small value is written to fit its square.
TEST(RenderHeatmap, RoundLegendTicksAndValuesThatFit) {
    const std::vector<Cell> significance = {{0, KindNamed("Significance")}};
    const std::vector<std::vector<double>> p = {{0, 5.72588e-11, 0.792403, 0}};
    EXPECT_EQ(TextsOf(RenderHeatmap(TwoByTwo(significance, p), "t", "s"), "legend-tick"),
              (std::vector<std::string>{"0", "0.2", "0.4", "0.6", "0.8", "no value"}));
    const std::vector<Cell> coefficient = {{0, 0}};
    EXPECT_EQ(TextsOf(RenderHeatmap(TwoByTwo(coefficient, {{1, -0.00098, -0.00098, 1}}), "t", "s"), "legend-tick"),
              (std::vector<std::string>{"-1", "-0.5", "0", "0.5", "1", "no value"}));

    const std::vector<std::vector<double>> small = {{1, -0.00098, -0.00098, 1}};
    const std::string svg = RenderHeatmap(TwoByTwo(coefficient, small), "t", "s");
    const std::regex value("font-size=\"([0-9.]+)\" class=\"cell-value\"[^>]*>([^<]*)<");
    int seen = 0;
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), value); m != std::sregex_iterator(); ++m, ++seen) {
        const std::string text = (*m)[2];
        EXPECT_LE(TextWidth(text, std::stod((*m)[1])), 44 - 4) << text;  // the squares of a 2 x 2 matrix are 44 wide
        if (seen == 1) EXPECT_EQ(text, "-9.8e-4");
    }
    EXPECT_EQ(seen, 4);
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
