// The table of one window, the CSV of a rolling run (one pair, and many as
// a long CSV) and the matrix, character for character.
#include <string>
#include <vector>

#include "duostat_engine.h"
#include "report.h"
#include "test_support.h"

namespace {

using namespace duostat_cli;
using duostat_test::Inf;
using duostat_test::NaN;

// The values are all zero because the expected tables take nothing from them but the number of
// rows: 8, the size of each value vector. The columns are numbered 1 and 3, so a table that
// printed a column's place in the list instead of its own number would fail.
Series TwoColumns() {
    Series s;
    s.source = "s.csv";
    s.header = true;
    s.columns = {Column{1, "height"}, Column{3, "weight"}};
    s.values.assign(2, std::vector<double>(8, 0.0));
    return s;
}

TEST(RenderTable, OneRowPerMeasureOneColumnPerOutputKind) {
    const Series series = TwoColumns();
    TableReport report;
    report.series = &series;
    // Shift 1, period 5, x read forward and y backward. Of the 8 rows, 7 remain after the shift,
    // so n = 5: x runs from 1 to 1 + 4 = 5, and y from 8 - 1 - 1 = 6 down to 6 - 4 = 2.
    report.shape = CallShape{1, 5, true, false};
    report.window = WindowOf(8, report.shape);
    // A cell is a measure and an output kind, and the kinds are numbered alike for all measures.
    // SquaredRankDiffZ is therefore 6 here, though it stands at place 5 in Spearman's own list of
    // selectors in rolling_check.cpp.
    report.cells = {{0, 0}, {0, 2}, {2, 0}, {2, 2}, {2, 6}};
    // One value per cell, in the same order. The table must tell a NaN, shown as "nan", from a
    // cell that was not asked for, shown as "-": Pearson has no cell of kind 6.
    report.values = {0.1, 1.0 / 3.0, -1.0, NaN, 12.5};
    // The version is asked of the engine when the test runs, so that a new version number does not
    // break the comparison.
    const std::string expected =
        "source:   s.csv (8 rows of data)\n"
        "x:        column 1 (\"height\")\n"
        "y:        column 3 (\"weight\")\n"
        "window:   n = 5 (shift 1, period 5); x index 1 to 5 (forward), y index 6 to 2 (backward)\n"
        "missing:  none in the window\n"
        "rules:    statistic\n"
        "engine:   duostat " +
        std::string(DuostatEngineVersion()) + " (the library compiled in)\n" +
        "\n"
        "measure   Coefficient  Significance        SquaredRankDiffZ\n"
        "Pearson   0.1          0.3333333333333333  -\n"
        "Spearman  -1           nan                 12.5\n";
    EXPECT_EQ(RenderTable(report), expected);
}

// The missing line says what the policy made of the window's missing pairs.
TEST(RenderTable, SaysWhatTheMissingValuesDid) {
    const Series series = TwoColumns();
    const struct {
        Missing missing;
        const char* line;
    } cases[] = {
        {Missing::Propagate, "missing:  2 of the 8 pairs (propagate: every value is NaN)\n"},
        {Missing::Omit, "missing:  2 of the 8 pairs (omit: computed on the 6 complete pairs)\n"},
        {Missing::Library, "missing:  2 of the 8 pairs (library: passed to the library as NaN)\n"},
    };
    // The policy and the count of missing pairs are set by hand, and the series holds no NaN: the
    // line must come from the report's fields. For omit, the 6 complete pairs are 8 - 2.
    for (const auto& c : cases) {
        TableReport report;
        report.series = &series;
        report.window = WindowOf(8, report.shape);
        report.missing = c.missing;
        report.missingPairs = 2;
        report.cells = {{1, 0}};
        report.values = {0.5};
        EXPECT_NE(RenderTable(report).find(c.line), std::string::npos) << c.line;
    }
}

// Kendall's library Significance is named for what it is wherever it is
// shown, and no other cell gets a note.
TEST(RenderTable, KendallsLibrarySignificanceSaysItIsNotTieCorrected) {
    const Series series = TwoColumns();
    TableReport report;
    report.series = &series;
    report.window = WindowOf(8, report.shape);
    report.cells = {{0, 2}, {1, 2}, {1, 0}};
    report.values = {0.5, 0.25, 0.1};
    // The newline in front makes the search match the note only at the start of a line.
    const std::string note = "\nKendall.Significance: normal score, no tie correction\n";
    const std::string table = RenderTable(report);
    EXPECT_NE(table.find(note), std::string::npos) << table;
    // Adding 1 steps over that newline to the note's first letter. When this is also the last
    // place where the name occurs, nothing after the note repeats it.
    EXPECT_EQ(table.find(note) + 1, table.rfind("Kendall.Significance"));
    EXPECT_EQ(table.find("Pearson.Significance"), std::string::npos);
    // Kendall and Significance are both still in the report, but no longer in the same cell, so
    // the note must go: neither the measure nor the kind alone calls for it.
    report.cells = {{0, 2}, {1, 0}};
    report.values = {0.5, 0.1};
    EXPECT_EQ(RenderTable(report).find("normal score"), std::string::npos);
}

// Lines are counted over the whole block, pair after pair, so the range from 0 to pairs times rows
// covers it. The text is added to what out already holds, which lets a test put the header there
// first.
void AppendAll(const RollingLayout& layout, const Block& block, std::string& out) {
    AppendRollingLines(layout, block, 0, block.pairCount * block.rowCount, out);
}

// All labels share one string, and ends[i] is the offset just past label i; a label starts where
// the one before it ends. For "d0", "d,1" and an empty label the ends are 2, 5 and 5, so an empty
// label repeats the previous offset.
Labels LabelsOf(const std::vector<const char*>& texts) {
    Labels labels;
    for (const char* text : texts) {
        labels.text += text;
        labels.ends.push_back(static_cast<std::uint32_t>(labels.text.size()));
    }
    return labels;
}

// In time order row r's window is rows r - n + 1 .. r, the export's shift
// rows - 1 - r; newest first it is rows r .. r + n - 1 at shift r. A NaN is
// an empty field.
TEST(RollingCsv, RowsInTheInputsOrderWithTheWindowOnRequest) {
    // Kendall comes before Pearson on purpose: the columns must follow the order of the cells, not
    // the numbers of the measures.
    const std::vector<Cell> cells = {{1, 3}, {0, 1}};
    RollingLayout layout;
    layout.cells = &cells;
    layout.rows = 5;
    layout.period = 3;
    // Two values per row, row after row. They cover the number formats that are easy to get wrong:
    // the sign of -0, a sum that needs 17 digits, both infinities and exponents in each direction.
    const std::vector<double> values = {NaN, NaN, NaN, -0.0, 0.1 + 0.2, Inf, 1, -Inf, 2.5e-7, 1e21};
    // The block's fields are first pair, number of pairs, first row, number of rows and the
    // values.
    const Block block{0, 1, 0, 5, values.data()};
    std::string plain = RollingCsvHeader(layout);
    AppendAll(layout, block, plain);
    EXPECT_EQ(plain,
              "row,Kendall.NormalScore,Pearson.FisherZ\n"
              "0,,\n"
              "1,,-0\n"
              "2,0.30000000000000004,inf\n"
              "3,1,-inf\n"
              "4,2.5e-07,1e+21\n");

    // Rows 0 and 1 lie too near the start for a full period of 3. Row 1 gets n = 2, rows 0 to 1,
    // at shift 5 - 1 - 1 = 3.
    layout.windowColumns = true;
    std::string timeOrder = RollingCsvHeader(layout);
    AppendAll(layout, block, timeOrder);
    EXPECT_EQ(timeOrder,
              "row,shift,n,first,last,Kendall.NormalScore,Pearson.FisherZ\n"
              "0,4,1,0,0,,\n"
              "1,3,2,0,1,,-0\n"
              "2,2,3,0,2,0.30000000000000004,inf\n"
              "3,1,3,1,3,1,-inf\n"
              "4,0,3,2,4,2.5e-07,1e+21\n");

    layout.newestFirst = true;
    // A block that starts at row 3 has its values pointer at that row's first value, 3 rows of 2
    // cells in, hence the 6. The lines must still carry the row's number in the whole run, and row
    // 4, the last, has only itself in its window.
    const Block tail{0, 1, 3, 2, values.data() + 6};
    std::string newestFirst;
    AppendAll(layout, tail, newestFirst);
    EXPECT_EQ(newestFirst,
              "3,3,2,3,4,1,-inf\n"
              "4,4,1,4,4,2.5e-07,1e+21\n");
}

// Labels and a label column name that CSV cannot hold plainly are quoted.
TEST(RollingCsv, TheLabelNamesTheRow) {
    const std::vector<Cell> cells = {{0, 0}};
    // The leading space of " d3" is enough to have it quoted, while the empty label stays a bare
    // empty field.
    const Labels labels = LabelsOf({"d0", "d,1", "d\"2", " d3", ""});
    RollingLayout layout;
    layout.cells = &cells;
    layout.rows = 5;
    layout.labels = &labels;
    layout.labelName = "when, exactly";
    const std::vector<double> values = {0, 1, 2, 3, 4};
    std::string text = RollingCsvHeader(layout);
    AppendAll(layout, Block{0, 1, 0, 5, values.data()}, text);
    EXPECT_EQ(text,
              "\"when, exactly\",Pearson.Coefficient\n"
              "d0,0\n"
              "\"d,1\",1\n"
              "\"d\"\"2\",2\n"
              "\" d3\",3\n"
              ",4\n");
}

// Many pairs: a line per row of each pair, the pair's column names after
// the row's.
TEST(RollingCsv, ManyPairsOnePairAfterTheOther) {
    const std::vector<Cell> cells = {{0, 0}, {2, 0}};
    const std::vector<std::string> names = {"a", "b c", "d,e"};
    const std::vector<std::pair<int, int>> pairs = {{0, 1}, {0, 2}, {1, 2}};
    RollingLayout layout;
    layout.cells = &cells;
    layout.rows = 2;
    layout.columnNames = &names;
    layout.pairs = &pairs;
    // Pairs 1 and 2, rows 0 and 1: values[(q * rows + p) * cells + c].
    const std::vector<double> values = {1, 2, 3, 4, 5, 6, 7, NaN};
    std::string text = RollingCsvHeader(layout);
    // The block starts at pair 1, so its first values belong to (a, "d,e") and not to pair 0. The
    // last one, q = 1, p = 1, c = 1, is values[(1 * 2 + 1) * 2 + 1] = values[7], the NaN that
    // leaves the final field empty.
    AppendAll(layout, Block{1, 2, 0, 2, values.data()}, text);
    EXPECT_EQ(text,
              "row,x,y,Pearson.Coefficient,Spearman.Coefficient\n"
              "0,a,\"d,e\",1,2\n"
              "1,a,\"d,e\",3,4\n"
              "0,b c,\"d,e\",5,6\n"
              "1,b c,\"d,e\",7,\n");
}

// The lines of a block formatted on threads, piece by piece, are the text
// formatted in one go, whatever the number of threads.
TEST(Roll, LinesAreTheSameTextOnAnyNumberOfThreads) {
    const std::vector<Cell> cells = {{0, 1}, {2, 3}};
    const std::vector<std::string> names = {"a", "b", "c"};
    const std::vector<std::pair<int, int>> pairs = {{0, 1}, {0, 2}, {1, 2}};
    RollingLayout layout;
    layout.cells = &cells;
    layout.rows = 5000;
    layout.period = 30;
    layout.windowColumns = true;
    layout.columnNames = &names;
    layout.pairs = &pairs;
    std::vector<double> values(3 * 5000 * 2);
    // Every seventh value is NaN and the rest differ in their digits, so lines vary in length and
    // a piece put in the wrong place changes the text.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = i % 7 == 0 ? NaN : 1.0 / static_cast<double>(i + 1);
    const Block block{0, 3, 0, 5000, values.data()};
    std::string whole;
    AppendAll(layout, block, whole);
    for (int threads : {1, 2, 7, 16}) {
        std::string joined;
        std::size_t pieces = 0;
        // The callback appends to joined and counts without a lock, so it relies on being called
        // for one piece at a time, in the order of the lines, however many threads format them.
        // Each piece must be non-empty and end with a whole line.
        WriteRollingLines(layout, block, threads, [&](const std::string& text) {
            EXPECT_EQ(text.back(), '\n');
            joined += text;
            ++pieces;
        });
        EXPECT_EQ(joined, whole) << threads << " threads";
        // Even one thread must hand over the 15000 lines in more than one piece.
        EXPECT_GT(pieces, 1u);
    }
}

// A comma, a quote, a newline or a tab at the end brings quotes, and a quote inside is doubled. An
// empty text or a space between words does not.
TEST(CsvField, QuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(CsvField("plain"), "plain");
    EXPECT_EQ(CsvField(""), "");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"x\""), "\"say \"\"x\"\"\"");
    EXPECT_EQ(CsvField("line\nend"), "\"line\nend\"");
    EXPECT_EQ(CsvField("tab\t"), "\"tab\t\"");
    EXPECT_EQ(CsvField("in side"), "in side");
}

TEST(Matrix, TableAndCsvOfEachCell) {
    Series series;
    series.source = "m.csv";
    series.values.assign(3, std::vector<double>(4, 0.0));
    const std::vector<Cell> cells = {{0, 0}, {1, 2}};
    // One 3 by 3 matrix per cell, row after row: column i against column j is at i * 3 + j. The
    // NaN for columns 1 and 2 therefore stands at 5 and, mirrored, at 7.
    const std::vector<std::vector<double>> values = {{1, 0.5, -0.25, 0.5, 1, NaN, -0.25, NaN, 1},
                                                     {0, 0.1, 0.2, 0.1, 0, 0.3, 0.2, 0.3, 0}};
    MatrixReport report;
    report.series = &series;
    report.cells = &cells;
    report.names = {"a", "b", "c,d"};
    report.values = &values;
    // The CSV stacks the matrices under one header, with the output's name on each line to tell
    // them apart. A NaN is an empty field.
    EXPECT_EQ(RenderMatrixCsv(report),
              "output,column,a,b,\"c,d\"\n"
              "Pearson.Coefficient,a,1,0.5,-0.25\n"
              "Pearson.Coefficient,b,0.5,1,\n"
              "Pearson.Coefficient,\"c,d\",-0.25,,1\n"
              "Kendall.Significance,a,0,0.1,0.2\n"
              "Kendall.Significance,b,0.1,0,0.3\n"
              "Kendall.Significance,\"c,d\",0.2,0.3,0\n");
    // The text table gives each matrix its own header and column widths, puts Kendall's note right
    // above the matrix it concerns, writes a NaN as "nan" and leaves "c,d" unquoted.
    EXPECT_EQ(RenderMatrixTable(report),
              "source:   m.csv (4 rows of data)\n"
              "columns:  3\n"
              "missing:  propagate\n"
              "rules:    statistic\n"
              "engine:   duostat " +
                  std::string(DuostatEngineVersion()) + " (the library compiled in)\n" +
                  "\n"
                  "Pearson.Coefficient  a      b    c,d\n"
                  "a                    1      0.5  -0.25\n"
                  "b                    0.5    1    nan\n"
                  "c,d                  -0.25  nan  1\n"
                  "\n"
                  "Kendall.Significance: normal score, no tie correction\n"
                  "Kendall.Significance  a    b    c,d\n"
                  "a                     0    0.1  0.2\n"
                  "b                     0.1  0    0.3\n"
                  "c,d                   0.2  0.3  0\n");

    // Against one column, each cell has a vector with one value per other column. The output turns
    // this round, a line per column and a field per cell: b takes the first value of both vectors,
    // 0.5 and 0.25.
    const std::vector<std::vector<double>> against = {{0.5, NaN}, {0.25, 0.75}};
    report.values = &against;
    report.against = true;
    report.againstName = "a";
    // The names list only the other columns, without a itself; their number is the "2 others" of
    // the table.
    report.names = {"b", "c"};
    report.missing = Missing::Omit;
    EXPECT_EQ(RenderMatrixCsv(report),
              "column,Pearson.Coefficient,Kendall.Significance\n"
              "b,0.5,0.25\n"
              "c,,0.75\n");
    // All outputs share one table here, so Kendall's note follows it instead of standing above a
    // matrix of its own.
    EXPECT_EQ(RenderMatrixTable(report),
              "source:   m.csv (4 rows of data)\n"
              "against:  a\n"
              "columns:  2 others\n"
              "missing:  omit\n"
              "rules:    statistic\n"
              "engine:   duostat " +
                  std::string(DuostatEngineVersion()) + " (the library compiled in)\n" +
                  "\n"
                  "column  Pearson.Coefficient  Kendall.Significance\n"
                  "b       0.5                  0.25\n"
                  "c       nan                  0.75\n"
                  "\n"
                  "Kendall.Significance: normal score, no tie correction\n");
}

}  // namespace
