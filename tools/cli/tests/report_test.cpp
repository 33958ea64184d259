// The table of one window and the CSV of a rolling run, character for
// character.
#include <string>
#include <vector>

#include "report.h"
#include "test_support.h"

namespace {

using namespace duostat_cli;
using duostat_test::NaN;

Series TwoColumns() {
    Series s;
    s.source = "s.csv";
    s.header = true;
    s.x = Column{1, "height"};
    s.y = Column{3, "weight"};
    s.xs.assign(8, 0.0);
    s.ys.assign(8, 0.0);
    return s;
}

TEST(RenderTable, OneRowPerMeasureOneColumnPerOutputKind) {
    const Series series = TwoColumns();
    TableReport report;
    report.series = &series;
    report.shape = CallShape{1, 5, true, false};
    report.window = WindowOf(8, report.shape);
    report.library = "/lib/libduostat.so.1";
    report.cells = {{0, 0}, {0, 2}, {2, 0}, {2, 2}, {2, 6}};
    report.values = {0.1, 1.0 / 3.0, -1.0, NaN, 12.5};
    const std::string expected =
        "source:   s.csv (8 rows of data)\n"
        "x:        column 1 (\"height\")\n"
        "y:        column 3 (\"weight\")\n"
        "window:   n = 5 (shift 1, period 5); x index 1 to 5 (forward), y index 6 to 2 (backward)\n"
        "library:  /lib/libduostat.so.1\n"
        "\n"
        "measure   Coefficient  Significance        SquaredRankDiffZ\n"
        "Pearson   0.1          0.3333333333333333  -\n"
        "Spearman  -1           nan                 12.5\n";
    EXPECT_EQ(RenderTable(report), expected);
}

TEST(RenderTable, AMeasureTheLibraryLacksIsNamedNotComputed) {
    Series series = TwoColumns();
    series.header = false;
    series.x = Column{1, ""};
    series.y = Column{2, ""};
    TableReport report;
    report.series = &series;
    report.shape = CallShape{0, 8, true, true};
    report.window = WindowOf(8, report.shape);
    report.library = "duostat.dll";
    report.cells = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    report.values = {0.5, 0.25, NaN, NaN};
    report.missing = 1u << 1;
    const std::string expected =
        "source:   s.csv (8 rows of data)\n"
        "x:        column 1\n"
        "y:        column 2\n"
        "window:   n = 8 (shift 0, period 8); x index 0 to 7 (forward), y index 0 to 7 (forward)\n"
        "library:  duostat.dll\n"
        "\n"
        "measure  Coefficient  FisherZ\n"
        "Pearson  0.5          0.25\n"
        "Kendall  not in this library: it has no export Kendall\n";
    EXPECT_EQ(RenderTable(report), expected);
}

TEST(RollingCsv, HeaderThenOneLinePerPosition) {
    const std::vector<Cell> cells = {{1, 3}, {0, 1}};
    RollingLayout layout;
    layout.cells = &cells;
    layout.length = 7;
    layout.shape = CallShape{0, 3, false, true};
    RollingChunk chunk;
    chunk.firstShift = 5;
    chunk.count = 2;
    chunk.values = {0.1 + 0.2, -0.0, NaN, -1.0};
    std::string text = RollingCsvHeader(layout);
    AppendRollingRows(layout, chunk, text);
    const std::string expected =
        "shift,n,x_first,x_last,y_first,y_last,Kendall.NormalScore,Pearson.FisherZ\n"
        "5,2,1,0,5,6,0.30000000000000004,-0\n"
        "6,1,0,0,6,6,nan,-1\n";
    EXPECT_EQ(text, expected);
}

// The label comes from the newest row of the x window: row shift for a
// forward x, row length - 1 - shift for a backward one. Labels and a label
// column name that CSV cannot hold plainly are quoted.
TEST(RollingCsv, TheLabelOfTheNewestRowFollowsTheShift) {
    const std::vector<Cell> cells = {{0, 0}};
    Labels labels;
    for (const char* text : {"d0", "d,1", "d\"2", " d3", "d4", "", "d6"}) {
        labels.text += text;
        labels.ends.push_back(static_cast<std::uint32_t>(labels.text.size()));
    }
    RollingLayout layout;
    layout.cells = &cells;
    layout.length = 7;
    layout.labels = &labels;
    layout.labelName = "when, exactly";
    RollingChunk chunk;
    chunk.firstShift = 0;
    chunk.count = 7;
    chunk.values = {0, 1, 2, 3, 4, 5, 6};

    layout.shape = CallShape{0, 3, true, false};
    std::string forward = RollingCsvHeader(layout);
    AppendRollingRows(layout, chunk, forward);
    EXPECT_EQ(forward,
              "shift,\"when, exactly\",n,x_first,x_last,y_first,y_last,Pearson.Coefficient\n"
              "0,d0,3,0,2,6,4,0\n"
              "1,\"d,1\",3,1,3,5,3,1\n"
              "2,\"d\"\"2\",3,2,4,4,2,2\n"
              "3,\" d3\",3,3,5,3,1,3\n"
              "4,d4,3,4,6,2,0,4\n"
              "5,,2,5,6,1,0,5\n"
              "6,d6,1,6,6,0,0,6\n");

    layout.shape = CallShape{0, 3, false, true};
    layout.labelName = "t";
    std::string backward = RollingCsvHeader(layout);
    AppendRollingRows(layout, chunk, backward);
    EXPECT_EQ(backward,
              "shift,t,n,x_first,x_last,y_first,y_last,Pearson.Coefficient\n"
              "0,d6,3,6,4,0,2,0\n"
              "1,,3,5,3,1,3,1\n"
              "2,d4,3,4,2,2,4,2\n"
              "3,\" d3\",3,3,1,3,5,3\n"
              "4,\"d\"\"2\",3,2,0,4,6,4\n"
              "5,\"d,1\",2,1,0,5,6,5\n"
              "6,d0,1,0,0,6,6,6\n");
}

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(CsvField("plain"), "plain");
    EXPECT_EQ(CsvField(""), "");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"x\""), "\"say \"\"x\"\"\"");
    EXPECT_EQ(CsvField("line\nend"), "\"line\nend\"");
    EXPECT_EQ(CsvField("tab\t"), "\"tab\t\"");
    EXPECT_EQ(CsvField("in side"), "in side");
}

}  // namespace
