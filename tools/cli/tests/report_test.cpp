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

TEST(RenderRollingCsv, HeaderThenOneLinePerPosition) {
    const std::vector<Cell> cells = {{1, 3}, {0, 1}};
    std::vector<RollingRow> rows;
    rows.push_back(RollingRow{0, WindowOf(7, CallShape{0, 3, false, true}), {0.1 + 0.2, -0.0}});
    rows.push_back(RollingRow{6, WindowOf(7, CallShape{6, 3, false, true}), {NaN, -1.0}});
    const std::string expected =
        "shift,n,x_first,x_last,y_first,y_last,Kendall.NormalScore,Pearson.FisherZ\n"
        "0,3,6,4,0,2,0.30000000000000004,-0\n"
        "6,1,0,0,6,6,nan,-1\n";
    EXPECT_EQ(RenderRollingCsv(cells, rows), expected);
}

}  // namespace
