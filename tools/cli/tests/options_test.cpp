// The command line: what each option sets, the mode it chooses, and the
// message for every malformed or misplaced argument.
#include <cctype>
#include <string>
#include <vector>

#include "failure.h"
#include "options.h"
#include "test_support.h"

namespace {

using namespace duostat_cli;
using Arguments = std::vector<std::string>;

// Parses a lone file name, so every field checked here except the path holds what a run gets when
// its option is absent. A change of default has to be made here as well.
TEST(CommandLine, DefaultsAreOneWindowOfEveryOutputOverTheWholeSeries) {
    const Options o = ParseCommandLine({"data.csv"});
    EXPECT_EQ(o.path, "data.csv");
    EXPECT_FALSE(o.help);
    EXPECT_FALSE(o.version);
    EXPECT_EQ(o.mode, Mode::Table);
    EXPECT_EQ(o.shape.shift, 0);
    // A negative period means every pair after the shift. With shift 0 and both directions
    // forward, WindowOf takes the series whole and in order: 11 rows give n = 11, running from
    // index 0 to 10.
    EXPECT_EQ(o.shape.period, -1);
    EXPECT_TRUE(o.shape.xForward);
    EXPECT_TRUE(o.shape.yForward);
    EXPECT_EQ(o.missing, Missing::Omit);
    EXPECT_EQ(o.rules, Rules::Statistic);
    // With --rolling an explicit 0 is refused, since the range there is 1 to the period; --matrix
    // refuses only negative numbers.
    EXPECT_EQ(o.minPeriods, 0);
    EXPECT_FALSE(o.newestFirst);
    EXPECT_FALSE(o.windowColumns);
    // Zero stands for every core the process may use, so it is a valid setting and not an error.
    EXPECT_EQ(o.jobs, 0);
    EXPECT_FALSE(o.input.many);
    EXPECT_FALSE(o.input.listMissing);
    EXPECT_EQ(o.input.decimal, Decimal::Automatic);
    EXPECT_EQ(o.input.header, HeaderMode::Automatic);
    EXPECT_EQ(o.input.delimiter, Delimiter::Automatic);
    EXPECT_TRUE(o.svgPath.empty());
    EXPECT_TRUE(o.outputPath.empty());
    // The sum is 3 for pearson, 8 for kendall and 6 for spearman. Adding an output to any measure
    // changes this count, as well as the lists in the messages that SelectCells gives.
    EXPECT_EQ(o.cells.size(), 17u);  // every output of every measure, the engine's statistics too
}

// Takes several command lines because many options exclude or require one another: --matrix cannot
// go with --rolling, --csv needs --matrix, and --last cannot go with --from or --to. Each line has
// to be a valid combination, or ParseCommandLine throws before any field can be compared.
TEST(CommandLine, EveryOptionSetsItsField) {
    // Mixes the ways to give a value: as the next argument, after an equals sign, and attached to
    // a short option. It also shows that policy words are read in any case and that a number may
    // carry a plus sign. The combination holds together because --from and --to need both
    // --rolling and --svg, and the 3 of --min-periods lies between 1 and the period, 12.
    const Options o = ParseCommandLine({"--x",
                                        "a",
                                        "--y=2",
                                        "--header",
                                        "--delimiter",
                                        "semicolon",
                                        "--decimal=comma",
                                        "--missing",
                                        "Propagate",
                                        "--rules=LIBRARY",
                                        "--rolling",
                                        "--period=+12",
                                        "--min-periods",
                                        "3",
                                        "--newest-first",
                                        "--window-columns",
                                        "-j4",
                                        "--label=date",
                                        "--svg",
                                        "c.svg",
                                        "--from",
                                        "2024-01",
                                        "--to=2024-03",
                                        "-o",
                                        "out.csv",
                                        "-"});
    EXPECT_EQ(o.mode, Mode::Rolling);
    // A single dash is taken as the data file, meaning standard input, and not as an option.
    EXPECT_EQ(o.path, "-");
    EXPECT_EQ(o.input.xColumn, "a");
    EXPECT_EQ(o.input.yColumn, "2");
    EXPECT_EQ(o.input.header, HeaderMode::Present);
    EXPECT_EQ(o.input.delimiter, Delimiter::Semicolon);
    EXPECT_EQ(o.input.decimal, Decimal::Comma);
    EXPECT_EQ(o.missing, Missing::Propagate);
    EXPECT_EQ(o.rules, Rules::Library);
    // A rolling run keeps its period in this field, while a single window keeps it in
    // shape.period, as the next command line shows. Code that reads the wrong one for the mode
    // misses the user's value.
    EXPECT_EQ(o.period, 12);
    EXPECT_EQ(o.minPeriods, 3);
    EXPECT_TRUE(o.newestFirst);
    EXPECT_TRUE(o.windowColumns);
    EXPECT_EQ(o.jobs, 4);
    EXPECT_EQ(o.input.labelColumn, "date");
    EXPECT_EQ(o.svgPath, "c.svg");
    EXPECT_EQ(o.from, "2024-01");
    EXPECT_EQ(o.to, "2024-03");
    EXPECT_EQ(o.outputPath, "out.csv");

    const Options w =
        ParseCommandLine({"--shift", "3", "--period", "5", "--x-backward", "--y-backward", "--missing", "raise", "f"});
    EXPECT_EQ(w.mode, Mode::Table);
    EXPECT_EQ(w.shape.shift, 3);
    EXPECT_EQ(w.shape.period, 5);
    EXPECT_FALSE(w.shape.xForward);
    EXPECT_FALSE(w.shape.yForward);
    // Follows from --missing raise; under the default policy, omit, the flag stays false.
    EXPECT_TRUE(w.input.listMissing);

    // Here --min-periods is accepted without a period, which --matrix refuses, so 10 has no period
    // to be held against.
    const Options m = ParseCommandLine({"--matrix", "--columns", "a,b,3", "--csv", "--min-periods=10", "f"});
    EXPECT_EQ(m.mode, Mode::Matrix);
    EXPECT_TRUE(m.input.many);
    // The items stay text at this stage: "3" is not yet turned into a column number.
    EXPECT_EQ(m.input.columns, (std::vector<std::string>{"a", "b", "3"}));
    EXPECT_TRUE(m.csv);
    EXPECT_EQ(m.minPeriods, 10);

    const Options p = ParseCommandLine({"--rolling", "--period", "5", "--against", "spx", "f"});
    // The mode is not named by an option of its own: --rolling becomes RollingPairs once --against
    // asks for many columns.
    EXPECT_EQ(p.mode, Mode::RollingPairs);
    EXPECT_TRUE(p.input.many);
    EXPECT_EQ(p.input.againstColumn, "spx");
    // --last is accepted only when both --rolling and --svg are present, which is why this line
    // names a chart file.
    EXPECT_EQ(ParseCommandLine({"--rolling", "--period", "5", "--svg", "a.svg", "--last", "100", "f"}).last, 100);
    // The measure has to be narrowed to pearson here. By default all three are chosen, and running
    // mode is refused as soon as one of them is not pearson.
    EXPECT_EQ(
        ParseCommandLine({"--rolling", "--period", "5", "--measure", "pearson", "--mode", "running", "f"}).computing,
        DUOSTAT_MODE_RUNNING);
    EXPECT_EQ(ParseCommandLine({"--rolling", "--period", "5", "f"}).computing, DUOSTAT_MODE_LIBRARY);

    // After a bare -- the next argument is a file name even if it starts with dashes; without it,
    // --odd-name would be refused as an unknown option.
    const Options q = ParseCommandLine({"--no-header", "--delimiter=whitespace", "--out=t.txt", "--", "--odd-name"});
    EXPECT_EQ(q.path, "--odd-name");
    EXPECT_EQ(q.input.header, HeaderMode::Absent);
    EXPECT_EQ(q.input.delimiter, Delimiter::Whitespace);
    EXPECT_EQ(q.outputPath, "t.txt");
    // Help and the version need no data file.
    EXPECT_TRUE(ParseCommandLine({"--help"}).help);
    // --rolling without --period is an error by itself, and so is a missing data file. Help has to
    // win over both checks.
    EXPECT_TRUE(ParseCommandLine({"-h", "--rolling"}).help);
    EXPECT_TRUE(ParseCommandLine({"--version"}).version);
    // Searching backward from position 0 can match only at the start, so the result is 0 exactly
    // when the text begins with this prefix. Any 1.x version passes.
    EXPECT_EQ(VersionText().rfind("duostat 1.", 0), 0u);
}

TEST(CommandLine, JobsAttachedOrApart) {
    // The four spellings have to agree: short or long, with the value attached or as the next
    // argument.
    for (const Arguments& a : {Arguments{"-j1", "f"}, Arguments{"-j", "1", "f"}, Arguments{"--jobs=1", "f"},
                               Arguments{"--jobs", "1", "f"}}) {
        EXPECT_EQ(ParseCommandLine(a).jobs, 1) << a[0];
    }
    // Everything after the letter is the value, so two digits give 16 and not 1.
    EXPECT_EQ(ParseCommandLine({"-j16", "f"}).jobs, 16);
    EXPECT_EQ(ParseCommandLine({"--rolling", "--period", "5", "-j0", "f"}).jobs, 0);  // every core, as by default
    // A period beyond the 32-bit range is the most a window can hold.
    EXPECT_EQ(ParseCommandLine({"--rolling", "--period", "+3000000000", "f"}).period, 2147483647);
    // The limit also holds for a number too large for 64 bits, and for the period of a single
    // window. Only the upper side of --period is cut down in this way: -3000000000 is refused, as
    // is 3000000000 for --min-periods.
    EXPECT_EQ(ParseCommandLine({"--period", "99999999999999999999", "f"}).shape.period, 2147483647);
    // Every short form with a value takes it attached, as -j does.
    EXPECT_EQ(ParseCommandLine({"-oresult.csv", "f"}).outputPath, "result.csv");
}

// The usage text is built from the option table: each option it names is
// one that the parser knows, and every line fits a terminal of 80 columns.
TEST(CommandLine, UsageNamesOnlyOptionsThatExistAndFitsEightyColumns) {
    const std::string usage = UsageText();
    std::size_t options = 0;
    // Each search resumes after the two dashes just found. The single hyphen inside a name such as
    // --min-periods does not match, so the name is read once and whole.
    for (std::size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
        std::size_t end = at + 2;
        while (end < usage.size() && (std::islower(static_cast<unsigned char>(usage[end])) || usage[end] == '-')) ++end;
        const std::string name = usage.substr(at, end - at);
        // A bare -- has no name after it, so it is not counted or tried as an option.
        if (name == "--") continue;
        ++options;
        try {
            // The arguments need not make a valid command line. An option with a number refuses
            // "value", and one without a value leaves two data files. Such failures are expected,
            // and only a message that starts with "unknown option" fails the test.
            ParseCommandLine({name, "value", "f"});
        } catch (const Failure& f) {
            EXPECT_NE(std::string(f.what()).rfind("unknown option", 0), 0u) << name;
        }
    }
    // Keeps the loop from passing without having tried anything, for example if the usage text
    // were empty. It counts mentions, so a name that appears twice adds two.
    EXPECT_GT(options, 30u);
    std::size_t start = 0;
    // The step moves start past the newline just found and searches from there, so each line is
    // cut without its newline. Text after the last newline would not be measured, which is why the
    // final check wants the usage to end in one.
    for (std::size_t end = usage.find('\n'); end != std::string::npos; end = usage.find('\n', start = end + 1)) {
        const std::string line = usage.substr(start, end - start);
        EXPECT_LE(line.size(), 79u) << line;
        // The test for an empty line has to come first, because back() on an empty string is
        // undefined.
        EXPECT_TRUE(line.empty() || line.back() != ' ') << "[" << line << "]";
    }
    EXPECT_EQ(usage.back(), '\n');
}

TEST(CommandLine, MissingPoliciesInAnyCase) {
    const struct {
        const char* text;
        Missing missing;
    } cases[] = {{"propagate", Missing::Propagate},
                 {"OMIT", Missing::Omit},
                 {"Raise", Missing::Raise},
                 {"library", Missing::Library}};
    // The file name is there because a command line without one is refused, whatever its options.
    for (const auto& c : cases) EXPECT_EQ(ParseCommandLine({"--missing", c.text, "f"}).missing, c.missing) << c.text;
}

// One command line that has to be refused, with the whole text of its message and not just a part
// of it.
struct BadCase {
    Arguments arguments;
    const char* message;
};

// Runs each command line and expects a Failure carrying the bad-input status and exactly the given
// message. Rewording a message in the parser therefore means changing its row here too.
TEST(CommandLine, RejectsBadArgumentsWithAMessageAndStatus2) {
    // Where a row breaks more than one rule, its message also fixes which check speaks first. With
    // --mode running and the default measures, both kendall and spearman are unfit, and kendall is
    // the one named.
    const std::vector<BadCase> cases = {
        {{}, "no data file given (a file name, or - for standard input; see duostat --help)"},
        {{"a.csv", "b.csv"}, "more than one data file: \"a.csv\" and \"b.csv\""},
        {{"--bogus", "f"}, "unknown option --bogus (see duostat --help)"},
        {{"f", "--period"}, "--period needs a value"},
        {{"--period", "1.5", "f"}, "--period: \"1.5\" is not an integer (a whole number, at most 2147483647)"},
        {{"--period=", "f"}, "--period: \"\" is not an integer (a whole number, at most 2147483647)"},
        {{"--period", "-3000000000", "f"},
         "--period: \"-3000000000\" is not an integer (a whole number, at most 2147483647)"},
        {{"--min-periods", "3000000000", "--matrix", "f"},
         "--min-periods: \"3000000000\" is not an integer (a whole number, at most 2147483647)"},
        // The ranges are the engine's, in its words.
        {{"--period", "1", "f"}, "--period must be 2 or more, not 1"},
        {{"--rolling", "--period", "0", "f"}, "--period must be 2 or more, not 0"},
        {{"--shift", "-1", "f"}, "--shift must be 0 or more, not -1"},
        {{"--rolling=yes", "f"}, "--rolling takes no value"},
        {{"-hx", "f"}, "unknown option -hx (see duostat --help)"},
        {{"-o"}, "-o needs a value"},
        {{"-o", "", "f"}, "-o needs a file name"},
        {{"--x", "", "f"}, "--x needs a column name or number"},
        {{"--delimiter", "pipe", "f"}, "--delimiter: \"pipe\" is not one of comma, tab, semicolon, whitespace"},
        {{"--decimal", "dot", "f"}, "--decimal: \"dot\" is not one of point, comma"},
        {{"--missing", "drop", "f"}, "unknown --missing 'drop'; the policies are propagate, omit, raise, library"},
        {{"--rules", "exact", "f"}, "unknown --rules 'exact'; the rules are library, statistic"},
        {{"--rolling", "f"}, "--rolling needs --period N, the rows of each window"},
        {{"--rolling", "--matrix", "--period", "5", "f"}, "--rolling and --matrix: choose one"},
        {{"--rolling", "--period", "5", "--min-periods", "6", "f"},
         "--min-periods must be between 1 and the period (5), not 6"},
        {{"--rolling", "--period", "5", "--min-periods", "0", "f"},
         "--min-periods must be between 1 and the period (5), not 0"},
        {{"--matrix", "--min-periods", "-1", "f"}, "--min-periods must be 0 or more, not -1"},
        {{"--min-periods", "2", "f"}, "--min-periods is for --rolling and --matrix: add one"},
        {{"--rolling", "--period", "5", "--shift", "1", "f"},
         "--shift shapes one window; --rolling reads every window backward from the row where it ends "
         "(--newest-first for the host's order)"},
        {{"--rolling", "--period", "5", "--x-backward", "f"},
         "--x-backward shapes one window; --rolling reads every window backward from the row where it ends "
         "(--newest-first for the host's order)"},
        {{"--matrix", "--y-backward", "f"}, "--y-backward shapes one window; --matrix takes the whole of each column"},
        {{"--matrix", "--period", "5", "f"}, "--period: --matrix takes the whole of each column"},
        {{"--newest-first", "f"}, "--newest-first is for --rolling: add it"},
        {{"--mode", "running", "f"}, "--mode is for --rolling: add it"},
        {{"--rolling", "--period", "5", "--mode", "fast", "f"},
         "unknown --mode 'fast'; the modes are library, running"},
        // Every measure asked for is checked: the default is all three.
        {{"--rolling", "--period", "5", "--mode", "running", "f"},
         "--mode running is pearson's alone; kendall computes every window afresh (--mode library)"},
        {{"--rolling", "--period", "5", "--mode", "running", "--measure", "pearson,spearman", "f"},
         "--mode running is pearson's alone; spearman computes every window afresh (--mode library)"},
        {{"--window-columns", "--matrix", "f"}, "--window-columns is for --rolling: add it"},
        {{"--label", "d", "f"}, "--label is for --rolling: add it"},
        {{"--columns", "a,b", "f"}, "--columns and --against choose the columns of --matrix or --rolling: add one"},
        {{"--against", "a", "f"}, "--columns and --against choose the columns of --matrix or --rolling: add one"},
        {{"--columns", "a,,b", "--matrix", "f"}, "--columns: an empty column name in \"a,,b\""},
        {{"--matrix", "--x", "a", "--against", "b", "f"},
         "--x and --y choose two columns, --columns and --against many: choose one way"},
        {{"--svg", "c.svg", "f"}, "--svg draws a rolling run or a matrix: add --rolling or --matrix"},
        {{"--svg", "c.svg", "--rolling", "--period", "5", "--columns", "a,b,c", "f"},
         "--svg draws a rolling run of two columns (--x, --y) or a matrix"},
        {{"--rolling", "--period", "5", "--last", "10", "f"},
         "--last chooses the part of a rolling run that --svg charts: add both"},
        {{"--rolling", "--period", "5", "--to", "2024", "f"},
         "--to chooses the part of a rolling run that --svg charts: add both"},
        {{"--matrix", "--svg", "m.svg", "--from", "3", "f"},
         "--from chooses the part of a rolling run that --svg charts: add both"},
        {{"--rolling", "--period", "5", "--svg", "c.svg", "--last", "10", "--from", "3", "f"},
         "--last with --from or --to: choose one way"},
        {{"--csv", "f"}, "--csv is for --matrix (--rolling writes CSV)"},
        {{"--rolling", "--period", "5", "--csv", "f"}, "--csv is for --matrix (--rolling writes CSV)"},
        {{"--jobs", "-1", "f"}, "--jobs must be 0 (every core the process may use) or more, not -1"},
        {{"--matrix", "-j-3", "f"}, "--jobs must be 0 (every core the process may use) or more, not -3"},
        {{"-jtwo", "f"}, "-j: \"two\" is not an integer (a whole number, at most 2147483647)"},
        {{"--library", "x.dll", "f"},
         "--library: the program no longer loads the library; it computes with the library's code compiled into it"},
        {{"--library=x.dll", "f"},
         "--library: the program no longer loads the library; it computes with the library's code compiled into it"},
        {{"--full-windows", "f"},
         "--full-windows: no longer needed: a row whose window holds fewer than --min-periods pairs (by default "
         "--period) has an empty field"},
        {{"--measure", "pearsn", "f"},
         "unknown --measure 'pearsn'; the measures are pearson, kendall, spearman (or all)"},
    };
    for (const BadCase& c : cases) {
        std::string shown;
        // The brackets make empty arguments visible: -o with an empty name and f is shown as [-o]
        // [] [f].
        for (const std::string& a : c.arguments) shown += " [" + a + "]";
        try {
            ParseCommandLine(c.arguments);
            // Reached only if the parser did not throw. It records the failure without ending the
            // test, so the remaining rows still run.
            ADD_FAILURE() << "accepted:" << shown;
        } catch (const Failure& f) {
            EXPECT_EQ(f.status, EXIT_BAD_INPUT) << shown;
            EXPECT_EQ(std::string(f.what()), c.message) << shown;
        }
    }
}

}  // namespace
