// Escaping for the chart's text: whatever bytes a header row holds, the SVG
// stays well-formed XML. (The chart itself is checked end to end by
// check_svg.py.)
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
        {"\xC3", "?"},                         // a sequence cut short
        {"\xC3(", "?("},
        {"\xC0\xAF", "??"},                    // an overlong '/'
        {"\xE0\x80\x80", "???"},               // an overlong NUL
        {"\xED\xA0\x80", "???"},               // a surrogate
        {"\xF4\x90\x80\x80", "????"},          // beyond U+10FFFF
        {"\xFF\xFE", "??"},
        {std::string(CONTROLS, sizeof CONTROLS - 1), "? tab\t nl\n del? nul?"},
    };
    for (const auto& c : cases) EXPECT_EQ(XmlText(c.text), c.expected) << c.text;
}

TEST(RenderSvg, TitleAndPanelNamesAreEscaped) {
    std::vector<RollingRow> rows;
    for (std::int32_t s = 0; s < 8; ++s) {
        rows.push_back(RollingRow{s, WindowOf(8, CallShape{s, 4, true, true}), {static_cast<double>(s % 3)}});
    }
    const std::string svg = RenderSvg({{0, 0}}, rows, "a<&>b", "c\xFF");
    EXPECT_EQ(svg.find("a<&>b"), std::string::npos);
    EXPECT_NE(svg.find("a&lt;&amp;&gt;b"), std::string::npos);
    EXPECT_NE(svg.find("c?"), std::string::npos);
    EXPECT_EQ(svg.find('\xFF'), std::string::npos);
    EXPECT_NE(svg.find("id=\"Pearson.Coefficient\""), std::string::npos);
}

}  // namespace
