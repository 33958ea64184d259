// The command line: what each option sets, which measures and outputs are
// chosen, and the message for every malformed argument.
#include <string>
#include <vector>

#include "failure.h"
#include "options.h"
#include "test_support.h"

namespace {

using namespace duostat_cli;
using Arguments = std::vector<std::string>;

std::vector<std::string> Names(const std::vector<Cell>& cells) {
    std::vector<std::string> names;
    for (const Cell& cell : cells) names.push_back(CellName(cell));
    return names;
}

TEST(CommandLine, DefaultsAreEveryOutputOfEveryMeasureOverTheWholeSeries) {
    const Options o = ParseCommandLine({"data.csv"});
    EXPECT_EQ(o.path, "data.csv");
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.shift, 0);
    EXPECT_FALSE(o.periodGiven);
    EXPECT_TRUE(o.xForward);
    EXPECT_TRUE(o.yForward);
    EXPECT_FALSE(o.rolling);
    EXPECT_FALSE(o.fullWindows);
    EXPECT_FALSE(o.jobsGiven);
    EXPECT_TRUE(o.input.labelColumn.empty());
    EXPECT_TRUE(o.svgPath.empty());
    EXPECT_TRUE(o.outputPath.empty());
    EXPECT_TRUE(o.libraryPath.empty());
    EXPECT_TRUE(o.input.xColumn.empty());
    EXPECT_TRUE(o.input.yColumn.empty());
    EXPECT_EQ(o.input.header, HeaderMode::Automatic);
    EXPECT_EQ(o.input.delimiter, Delimiter::Automatic);
    const std::vector<std::string> all = {
        "Pearson.Coefficient",
        "Pearson.FisherZ",
        "Pearson.Significance",
        "Kendall.Coefficient",
        "Kendall.FisherZ",
        "Kendall.Significance",
        "Kendall.NormalScore",
        "Spearman.Coefficient",
        "Spearman.FisherZ",
        "Spearman.Significance",
        "Spearman.SquaredRankDiffSum",
        "Spearman.ExpectedSquaredRankDiffSum",
        "Spearman.SquaredRankDiffZ",
    };
    EXPECT_EQ(Names(o.cells), all);
}

TEST(CommandLine, EveryOptionSetsItsField) {
    const Options o = ParseCommandLine({"--x",
                                        "a",
                                        "--y=2",
                                        "--header",
                                        "--delimiter",
                                        "tab",
                                        "--shift",
                                        "3",
                                        "--period=+12",
                                        "--x-backward",
                                        "--y-backward",
                                        "--rolling",
                                        "--jobs",
                                        "5",
                                        "--label=date",
                                        "--full-windows",
                                        "--svg",
                                        "c.svg",
                                        "-o",
                                        "out.csv",
                                        "--library",
                                        "lib/duostat.dll",
                                        "-"});
    EXPECT_EQ(o.path, "-");
    EXPECT_EQ(o.input.xColumn, "a");
    EXPECT_EQ(o.input.yColumn, "2");
    EXPECT_EQ(o.input.header, HeaderMode::Present);
    EXPECT_EQ(o.input.delimiter, Delimiter::Tab);
    EXPECT_EQ(o.shift, 3);
    EXPECT_TRUE(o.periodGiven);
    EXPECT_EQ(o.period, 12);
    EXPECT_FALSE(o.xForward);
    EXPECT_FALSE(o.yForward);
    EXPECT_TRUE(o.rolling);
    EXPECT_TRUE(o.jobsGiven);
    EXPECT_EQ(o.jobs, 5);
    EXPECT_EQ(o.input.labelColumn, "date");
    EXPECT_TRUE(o.fullWindows);
    EXPECT_EQ(o.svgPath, "c.svg");
    EXPECT_EQ(o.outputPath, "out.csv");
    EXPECT_EQ(o.libraryPath, "lib/duostat.dll");

    const Options p = ParseCommandLine({"--no-header", "--delimiter=whitespace", "--out=t.txt", "--", "--odd-name"});
    EXPECT_EQ(p.path, "--odd-name");
    EXPECT_EQ(p.input.header, HeaderMode::Absent);
    EXPECT_EQ(p.input.delimiter, Delimiter::Whitespace);
    EXPECT_EQ(p.outputPath, "t.txt");
    // Help needs no data file.
    EXPECT_TRUE(ParseCommandLine({"--help"}).help);
    EXPECT_TRUE(ParseCommandLine({"-h", "--rolling"}).help);
}

struct SelectionCase {
    const char* measures;
    const char* outputs;
    std::vector<std::string> cells;
};

TEST(CommandLine, MeasuresAndOutputsSelectCellsInTableOrder) {
    const std::vector<SelectionCase> cases = {
        {"pearson", "all", {"Pearson.Coefficient", "Pearson.FisherZ", "Pearson.Significance"}},
        {"spearman", "3", {"Spearman.SquaredRankDiffSum"}},
        {"all", "3", {"Kendall.NormalScore", "Spearman.SquaredRankDiffSum"}},
        {"all", "NormalScore", {"Kendall.NormalScore"}},
        {"all", "5", {"Spearman.SquaredRankDiffZ"}},
        {"kendall,pearson",
         "fisherz,0",
         {"Pearson.Coefficient", "Pearson.FisherZ", "Kendall.Coefficient", "Kendall.FisherZ"}},
        {"PEARSON,pearson", "SIGNIFICANCE", {"Pearson.Significance"}},
        {"spearman", "ExpectedSquaredRankDiffSum,4", {"Spearman.ExpectedSquaredRankDiffSum"}},
    };
    for (const SelectionCase& c : cases) {
        const Options o = ParseCommandLine({"--measure", c.measures, "--output", c.outputs, "f"});
        EXPECT_EQ(Names(o.cells), c.cells) << c.measures << " / " << c.outputs;
    }
}

struct BadCase {
    Arguments arguments;
    const char* message;
};

TEST(CommandLine, RejectsBadArgumentsWithAMessageAndStatus2) {
    const std::vector<BadCase> cases = {
        {{}, "no data file given (a file name, or - for standard input; see duostat --help)"},
        {{"a.csv", "b.csv"}, "more than one data file: \"a.csv\" and \"b.csv\""},
        {{"--bogus", "f"}, "unknown option --bogus (see duostat --help)"},
        {{"f", "--period"}, "--period needs a value"},
        {{"--period", "1.5", "f"}, "--period: \"1.5\" is not an integer (a whole number, at most 2147483647)"},
        {{"--period", "abc", "f"}, "--period: \"abc\" is not an integer (a whole number, at most 2147483647)"},
        {{"--period=", "f"}, "--period: \"\" is not an integer (a whole number, at most 2147483647)"},
        {{"--period", "3000000000", "f"},
         "--period: \"3000000000\" is not an integer (a whole number, at most 2147483647)"},
        {{"--period", "1", "f"}, "--period: 1 is too small: a window needs at least 2 pairs"},
        {{"--shift", "2x", "f"}, "--shift: \"2x\" is not an integer (a whole number, at most 2147483647)"},
        {{"--shift", "-1", "f"}, "--shift: -1 is negative: the shift counts rows skipped"},
        {{"--rolling=yes", "f"}, "--rolling takes no value"},
        {{"--x", "", "f"}, "--x needs a column name or number"},
        {{"--delimiter", "pipe", "f"}, "--delimiter: \"pipe\" is not one of comma, tab, semicolon, whitespace"},
        {{"--svg", "c.svg", "f"}, "--svg draws a rolling run: add --rolling"},
        {{"--label", "d", "f"}, "--label labels the positions of a rolling run: add --rolling"},
        {{"--label=", "--rolling", "f"}, "--label needs a column name or number"},
        {{"--full-windows", "f"}, "--full-windows chooses the positions of a rolling run: add --rolling"},
        {{"--jobs", "0", "--rolling", "f"}, "--jobs: 0 is too small: a run needs at least 1 thread"},
        {{"-j", "two", "--rolling", "f"}, "-j: \"two\" is not an integer (a whole number, at most 2147483647)"},
        {{"--measure", "pearsn", "f"}, "--measure: unknown measure \"pearsn\" (pearson, kendall, spearman or all)"},
        {{"--measure", "pearson,", "f"}, "--measure: unknown measure \"\" (pearson, kendall, spearman or all)"},
        {{"--measure", "pearson", "--output", "NormalScore", "f"},
         "--output: \"NormalScore\" is not an output of the chosen measures; Pearson: 0 Coefficient, 1 FisherZ, 2 "
         "Significance"},
        {{"--output", "7", "f"},
         "--output: \"7\" is not an output of the chosen measures; Pearson: 0 Coefficient, 1 FisherZ, 2 Significance; "
         "Kendall: 0 Coefficient, 1 FisherZ, 2 Significance, 3 NormalScore; Spearman: 0 Coefficient, 1 FisherZ, 2 "
         "Significance, 3 SquaredRankDiffSum, 4 ExpectedSquaredRankDiffSum, 5 SquaredRankDiffZ"},
        {{"--measure", "pearson,kendall", "--output", "NormalScore", "f"},
         "--output: none of \"NormalScore\" is an output of Pearson (0 Coefficient, 1 FisherZ, 2 Significance)"},
    };
    for (const BadCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += " [" + a + "]";
        try {
            ParseCommandLine(c.arguments);
            ADD_FAILURE() << "accepted:" << shown;
        } catch (const Failure& f) {
            EXPECT_EQ(f.status, EXIT_BAD_INPUT) << shown;
            EXPECT_EQ(std::string(f.what()), c.message) << shown;
        }
    }
}

}  // namespace
