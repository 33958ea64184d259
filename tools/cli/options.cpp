#include "options.h"

#include "duostat_engine.h"
#include "failure.h"
#include "numbers.h"

namespace duostat_cli {
namespace {

std::int32_t IntegerOption(const std::string& option, const std::string& value, std::int32_t smallest,
                           const char* what) {
    std::int32_t number = 0;
    if (!ParseInteger(value, number)) {
        throw UsageError(option + ": \"" + value + "\" is not an integer (a whole number, at most 2147483647)");
    }
    if (number < smallest) throw UsageError(option + ": " + value + " " + what);
    return number;
}

Delimiter DelimiterOption(const std::string& value) {
    if (value == "comma" || value == ",") return Delimiter::Comma;
    if (value == "tab" || value == "\t") return Delimiter::Tab;
    if (value == "semicolon" || value == ";") return Delimiter::Semicolon;
    if (value == "whitespace" || value == "space") return Delimiter::Whitespace;
    throw UsageError("--delimiter: \"" + value + "\" is not one of comma, tab, semicolon, whitespace");
}

Decimal DecimalOption(const std::string& value) {
    if (value == "point" || value == ".") return Decimal::Point;
    if (value == "comma" || value == ",") return Decimal::Comma;
    throw UsageError("--decimal: \"" + value + "\" is not one of point, comma");
}

Missing MissingOption(const std::string& value) {
    const std::string name = NormalName(value);
    if (name == "propagate") return Missing::Propagate;
    if (name == "omit") return Missing::Omit;
    if (name == "raise") return Missing::Raise;
    if (name == "library") return Missing::Library;
    throw UsageError("--missing: \"" + value + "\" is not one of propagate, omit, raise, library");
}

// A comma-separated list of column names or numbers.
std::vector<std::string> ColumnList(const std::string& value) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        const std::string name = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (name.empty()) throw UsageError("--columns: an empty column name in \"" + value + "\"");
        names.push_back(name);
        if (comma == std::string::npos) return names;
        start = comma + 1;
    }
}

}  // namespace

Options ParseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    std::string measures = "all";
    std::string outputs = "all";
    bool haveFile = false;
    bool endOfOptions = false;
    bool rolling = false, matrix = false, periodGiven = false;
    // Options given that only some modes take, for the messages below.
    std::vector<std::string> oneWindowOnly, rollingOnly, chartRange;
    bool twoColumns = false, manyColumns = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool isOption = !endOfOptions && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            if (haveFile)
                throw UsageError("more than one data file: \"" + options.path + "\" and \"" + argument + "\"");
            options.path = argument;
            haveFile = true;
            continue;
        }
        if (argument == "--") {
            endOfOptions = true;
            continue;
        }
        std::string name = argument;
        std::string value;
        bool inlineValue = false;
        const std::size_t equals = argument.find('=');
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            inlineValue = true;
        } else if (argument.compare(0, 2, "-j") == 0 && argument.size() > 2) {
            name = "-j";
            value = argument.substr(2);
            inlineValue = true;
        }
        auto takeValue = [&]() -> std::string {
            if (inlineValue) return value;
            if (i + 1 >= arguments.size()) throw UsageError(name + " needs a value");
            return arguments[++i];
        };
        auto noValue = [&]() {
            if (inlineValue) throw UsageError(name + " takes no value");
        };
        auto column = [&]() {
            const std::string text = takeValue();
            if (text.empty()) throw UsageError(name + " needs a column name or number");
            return text;
        };

        if (name == "-h" || name == "--help") {
            noValue();
            options.help = true;
        } else if (name == "--version") {
            noValue();
            options.version = true;
        } else if (name == "--x") {
            options.input.xColumn = column();
            twoColumns = true;
        } else if (name == "--y") {
            options.input.yColumn = column();
            twoColumns = true;
        } else if (name == "--columns") {
            options.input.columns = ColumnList(takeValue());
            manyColumns = true;
        } else if (name == "--against") {
            options.input.againstColumn = column();
            manyColumns = true;
        } else if (name == "--header") {
            noValue();
            options.input.header = HeaderMode::Present;
        } else if (name == "--no-header") {
            noValue();
            options.input.header = HeaderMode::Absent;
        } else if (name == "--delimiter") {
            options.input.delimiter = DelimiterOption(takeValue());
        } else if (name == "--decimal") {
            options.input.decimal = DecimalOption(takeValue());
        } else if (name == "--missing") {
            options.missing = MissingOption(takeValue());
        } else if (name == "--measure") {
            measures = takeValue();
        } else if (name == "--output") {
            outputs = takeValue();
        } else if (name == "--shift") {
            options.shape.shift = IntegerOption(name, takeValue(), 0, "is negative: the shift counts rows skipped");
            oneWindowOnly.push_back(name);
        } else if (name == "--period") {
            options.period = IntegerOption(name, takeValue(), 2, "is too small: a window needs at least 2 pairs");
            periodGiven = true;
        } else if (name == "--min-periods") {
            options.minPeriods =
                IntegerOption(name, takeValue(), 1, "is too small: it counts the pairs a window needs, from 1");
        } else if (name == "--x-backward" || name == "--y-backward") {
            noValue();
            (name == "--x-backward" ? options.shape.xForward : options.shape.yForward) = false;
            oneWindowOnly.push_back(name);
        } else if (name == "--rolling") {
            noValue();
            rolling = true;
        } else if (name == "--matrix") {
            noValue();
            matrix = true;
        } else if (name == "--newest-first") {
            noValue();
            options.newestFirst = true;
            rollingOnly.push_back(name);
        } else if (name == "--window-columns") {
            noValue();
            options.windowColumns = true;
            rollingOnly.push_back(name);
        } else if (name == "--csv") {
            noValue();
            options.csv = true;
        } else if (name == "--jobs" || name == "-j") {
            options.jobs = IntegerOption(name, takeValue(), 1, "is too small: a run needs at least 1 thread");
        } else if (name == "--label") {
            options.input.labelColumn = column();
            rollingOnly.push_back(name);
        } else if (name == "--svg") {
            options.svgPath = takeValue();
            if (options.svgPath.empty()) throw UsageError("--svg needs a file name");
        } else if (name == "--from" || name == "--to") {
            (name == "--from" ? options.from : options.to) = takeValue();
            if ((name == "--from" ? options.from : options.to).empty()) {
                throw UsageError(name + " needs a label or a row number");
            }
            chartRange.push_back(name);
        } else if (name == "--last") {
            options.last = IntegerOption(name, takeValue(), 1, "is too small: it counts the rows charted");
            chartRange.push_back(name);
        } else if (name == "-o" || name == "--out") {
            options.outputPath = takeValue();
            if (options.outputPath.empty()) throw UsageError(name + " needs a file name");
        } else if (name == "--library") {
            throw UsageError(
                "--library: the program no longer loads the library; it computes with the library's "
                "code compiled into it");
        } else if (name == "--full-windows") {
            throw UsageError(
                "--full-windows: no longer needed: a row whose window holds fewer than --min-periods "
                "pairs (by default --period) has an empty field");
        } else {
            throw UsageError("unknown option " + name + " (see duostat --help)");
        }
    }

    if (options.help || options.version) return options;
    if (!haveFile) throw UsageError("no data file given (a file name, or - for standard input; see duostat --help)");
    if (rolling && matrix) throw UsageError("--rolling and --matrix: choose one");
    if (twoColumns && manyColumns) {
        throw UsageError("--x and --y choose two columns, --columns and --against many: choose one way");
    }
    if (manyColumns && !rolling && !matrix) {
        throw UsageError("--columns and --against choose the columns of --matrix or --rolling: add one");
    }
    options.mode = matrix ? Mode::Matrix : !rolling ? Mode::Table : manyColumns ? Mode::RollingPairs : Mode::Rolling;
    options.input.many = matrix || manyColumns;
    const bool anyRolling = options.mode == Mode::Rolling || options.mode == Mode::RollingPairs;

    if (!oneWindowOnly.empty() && options.mode != Mode::Table) {
        throw UsageError(oneWindowOnly.front() + " shapes one window; " +
                         (matrix ? "--matrix takes the whole of each column"
                                 : "--rolling reads every window backward from the row "
                                   "where it ends (--newest-first for the host's order)"));
    }
    if (!rollingOnly.empty() && !anyRolling) throw UsageError(rollingOnly.front() + " is for --rolling: add it");
    if (options.mode == Mode::Matrix && periodGiven) {
        throw UsageError("--period: --matrix takes the whole of each column");
    }
    if (anyRolling && !periodGiven) throw UsageError("--rolling needs --period N, the rows of each window");
    if (options.mode == Mode::Table) {
        if (options.minPeriods != 0) throw UsageError("--min-periods is for --rolling and --matrix: add one");
        if (periodGiven) options.shape.period = options.period;
    }
    if (anyRolling && options.minPeriods > options.period) {
        throw UsageError("--min-periods " + std::to_string(options.minPeriods) + " is more than --period " +
                         std::to_string(options.period));
    }
    if (options.csv && options.mode != Mode::Matrix) throw UsageError("--csv is for --matrix (--rolling writes CSV)");
    if (!options.svgPath.empty() && options.mode != Mode::Rolling && options.mode != Mode::Matrix) {
        throw UsageError(options.mode == Mode::Table
                             ? "--svg draws a rolling run or a matrix: add --rolling or --matrix"
                             : "--svg draws a rolling run of two columns (--x, --y) or a matrix");
    }
    if (!chartRange.empty()) {
        if (options.mode != Mode::Rolling || options.svgPath.empty()) {
            throw UsageError(chartRange.front() + " chooses the part of a rolling run that --svg charts: add both");
        }
        if (options.last != 0 && (!options.from.empty() || !options.to.empty())) {
            throw UsageError("--last with --from or --to: choose one way");
        }
    }
    options.input.listMissing = options.missing == Missing::Raise;
    options.cells = SelectCells(measures, outputs);
    return options;
}

std::string VersionText() { return std::string("duostat ") + DuostatEngineVersion() + "\n"; }

std::string UsageText() {
    return R"(Usage: duostat [options] FILE
Measures the association between columns of FILE (- for standard input), a
CSV, TSV, semicolon or white-space separated text with an optional header
row, by the duostat library's Pearson, Kendall and Spearman measures.

Conventions (as in every duostat tool):
  Data run oldest first (time order). A rolling value stands at the row
  where its window ends, the --period rows up to and including that row,
  and results come in the input's order, one per row. --newest-first takes
  the host's order instead: row 0 is the newest and the window at row i
  reads rows i, i + 1, ... A row whose window holds fewer than --min-periods
  usable pairs (default: the period) gives an empty field; a window of 2 to
  5 pairs is computed as the library computes it inside a longer array, and
  the library's guard value is never given as a result. --missing chooses
  what a missing value does: propagate (default: a window holding one gives
  an empty field), omit (each window is computed on its complete pairs, and
  --min-periods counts those), raise (stop at the first missing cell, named
  by file, line and column), library (passed to the library as a NaN, which
  each measure counts by its own rule, as a host gets it). Missing values
  are blank fields and NA, NaN, N/A and null in any case.
  Changed in 1.0: rolling runs were newest first, and short windows were
  given down to a single pair (the guard value); time order, --min-periods
  = --period and --missing propagate are the defaults now.

Input:
  --x COL, --y COL     the two columns, by header name or 1-based number
                       (default: the first two columns whose fields in the
                       first row of data are numbers or missing)
  --columns A,B,...    with --matrix or --rolling: many columns (default for
                       --matrix: every column numeric in the first row of
                       data, but the label's)
  --against COL        with --matrix or --rolling: that column against each
                       of the others, not every pair
  --header, --no-header
                       whether the first row names the columns (default: it
                       does when none of its fields is a number)
  --delimiter D        comma, tab, semicolon or whitespace (default from the
                       first row: a tab; else a semicolon when every comma
                       stands between two digits; else a comma; else a
                       semicolon; else white space)
  --decimal D          point or comma (default: comma in a file that is not
                       comma-separated whose first row of data has numbers
                       with a decimal comma, as spreadsheets write them in
                       much of Europe; else point)
  --missing P          propagate, omit, raise or library (see above)
  --label COL          with --rolling: the column (a date or time) that
                       names each row: the CSV's first column and the
                       chart's ticks
  Blank lines and lines starting with # are skipped. Every chosen field must
  be a number or missing: decimal or hexadecimal (0x1.8p1) with an optional
  sign, inf or infinity in any case, read exactly whatever the locale. A row
  with more fields than the header (or the first row) is an error.

What is computed:
  --measure M          pearson, kendall, spearman or all (default), or a
                       comma-separated list
  --output O           a comma-separated list of outputs by name, in the
                       library's spelling or snake_case, in any case
                       (Coefficient, FisherZ or fisher_z, Significance,
                       NormalScore, SquaredRankDiffSum,
                       ExpectedSquaredRankDiffSum, SquaredRankDiffZ), by
                       number, or all (default: every output of the library);
                       Kendall also has the engine's statistics
                       tie_corrected_z (100), tie_corrected_significance
                       (101; with the variance of S corrected for ties, as
                       scipy and R give tau-b's p) and exact_significance
                       (102; the exact permutation p for fewer than 50 pairs
                       without ties, else empty)

One window (the default): a table of every chosen output
  --shift N            rows skipped at each series' reference end (default 0)
  --period N           window size, at least 2 (default: every row after
                       the shift)
  --x-backward, --y-backward
                       read that series' window upward from its last row
  The table shows the window used (n and each series' first and last index,
  0-based data rows). A window of fewer than two usable pairs is an error.

Every row: --rolling --period N
  A CSV with a row per data row: its label (--label) or row number, then
  one column per chosen output ("Pearson.Coefficient", ...).
  --min-periods N      the usable pairs a window needs, 1 to --period
                       (default: --period)
  --newest-first       the host's order (see above)
  --window-columns     also each window's shift (the export's argument),
                       n (rows in the window) and first and last row
  With --columns or --against: every pair of the columns (or the one
  against each other) as a long CSV, one pair after the other, each row
  of it: the label or row number, the x column, the y column, the values.
  --svg FILE           with two columns: a chart of each chosen output, time
                       running left to right, the labels as ticks; long runs
                       as a band of each pixel column's least and greatest
                       value with a line through it; the scale set by the
                       bulk of the values (points beyond it are clipped and
                       marked); rows with short windows on a shaded ground
  --from A, --to B     chart the rows from A to B, each a label (the first
                       row whose label is or starts with it; --to the last)
                       or a row number
  --last N             chart the last N rows

Every pair of columns: --matrix
  The matrix of each chosen output over the columns (--columns; default
  every numeric one), each pair of columns taken whole (with --missing omit
  the rows complete in both; --min-periods the rows a pair needs, default
  1); a table, or with --csv a CSV; --svg FILE draws a heatmap with a legend.

Results and running:
  -o, --out FILE       write the table or CSV to FILE, not standard output
  --jobs N, -j N       compute on N threads (default: every processor this
                       process may use); the output is the same for every N.
                       On a terminal a long run shows its progress on
                       standard error.
  --version            the program's version
  -h, --help           this text

Values are printed in the shortest form that reads back to the same double
("0.1", "1e+05", "-0"; inf, -inf; in tables nan). Files named by -o and
--svg are checked before the work starts and written completely or not at
all. Exit status: 0 on success, 2 for bad usage, bad input, a window that
cannot be computed or a result that cannot be written.
)";
}

}  // namespace duostat_cli
