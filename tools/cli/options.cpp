#include "options.h"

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

}  // namespace

Options ParseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    std::string measures = "all";
    std::string outputs = "all";
    bool haveFile = false;
    bool endOfOptions = false;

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
        }
        auto takeValue = [&]() -> std::string {
            if (inlineValue) return value;
            if (i + 1 >= arguments.size()) throw UsageError(name + " needs a value");
            return arguments[++i];
        };
        auto noValue = [&]() {
            if (inlineValue) throw UsageError(name + " takes no value");
        };

        if (name == "-h" || name == "--help") {
            noValue();
            options.help = true;
        } else if (name == "--x") {
            options.input.xColumn = takeValue();
            if (options.input.xColumn.empty()) throw UsageError("--x needs a column name or number");
        } else if (name == "--y") {
            options.input.yColumn = takeValue();
            if (options.input.yColumn.empty()) throw UsageError("--y needs a column name or number");
        } else if (name == "--header") {
            noValue();
            options.input.header = HeaderMode::Present;
        } else if (name == "--no-header") {
            noValue();
            options.input.header = HeaderMode::Absent;
        } else if (name == "--delimiter") {
            options.input.delimiter = DelimiterOption(takeValue());
        } else if (name == "--measure") {
            measures = takeValue();
        } else if (name == "--output") {
            outputs = takeValue();
        } else if (name == "--shift") {
            options.shift = IntegerOption(name, takeValue(), 0, "is negative: the shift counts rows skipped");
        } else if (name == "--period") {
            options.period = IntegerOption(name, takeValue(), 2, "is too small: a window needs at least 2 pairs");
            options.periodGiven = true;
        } else if (name == "--x-backward") {
            noValue();
            options.xForward = false;
        } else if (name == "--y-backward") {
            noValue();
            options.yForward = false;
        } else if (name == "--rolling") {
            noValue();
            options.rolling = true;
        } else if (name == "--full-windows") {
            noValue();
            options.fullWindows = true;
        } else if (name == "--jobs" || name == "-j") {
            options.jobs = IntegerOption(name, takeValue(), 1, "is too small: a run needs at least 1 thread");
            options.jobsGiven = true;
        } else if (name == "--label") {
            options.input.labelColumn = takeValue();
            if (options.input.labelColumn.empty()) throw UsageError("--label needs a column name or number");
        } else if (name == "--svg") {
            options.svgPath = takeValue();
            if (options.svgPath.empty()) throw UsageError("--svg needs a file name");
        } else if (name == "-o" || name == "--out") {
            options.outputPath = takeValue();
            if (options.outputPath.empty()) throw UsageError(name + " needs a file name");
        } else if (name == "--library") {
            options.libraryPath = takeValue();
            if (options.libraryPath.empty()) throw UsageError("--library needs a file name");
        } else {
            throw UsageError("unknown option " + name + " (see duostat --help)");
        }
    }

    if (options.help) return options;
    if (!haveFile) throw UsageError("no data file given (a file name, or - for standard input; see duostat --help)");
    if (!options.svgPath.empty() && !options.rolling) throw UsageError("--svg draws a rolling run: add --rolling");
    if (!options.input.labelColumn.empty() && !options.rolling) {
        throw UsageError("--label labels the positions of a rolling run: add --rolling");
    }
    if (options.fullWindows && !options.rolling) {
        throw UsageError("--full-windows chooses the positions of a rolling run: add --rolling");
    }
    options.cells = SelectCells(measures, outputs);
    return options;
}

std::string UsageText() {
    return R"(Usage: duostat [options] FILE
Measures the association between two columns of FILE (- for standard input),
a CSV, TSV or white-space separated text with an optional header row, by
calling the duostat library's Pearson, Kendall and Spearman functions.

Input:
  --x COL, --y COL     the two columns, by header name or 1-based number
                       (default: the first two columns whose fields in the
                       first row of data are numbers)
  --header, --no-header
                       whether the first row names the columns (default: it
                       does when none of its fields is a number)
  --delimiter D        comma, tab, semicolon or whitespace (default: a tab
                       in the first row, else a comma, else white space)
  --label COL          with --rolling: the column (typically a date or time)
                       whose field at each window's newest row labels that
                       position: a CSV column after shift, and the chart's
                       horizontal axis
  Blank lines and lines starting with # are skipped. Every x and y field
  must be a number: decimal or hexadecimal (0x1.8p1) with an optional sign,
  inf, infinity or nan in any case, read exactly with '.' as the decimal
  point whatever the locale.

The call:
  --measure M          pearson, kendall, spearman or all (default), or a
                       comma-separated list
  --output O           an output by name (Coefficient, FisherZ, Significance,
                       NormalScore, SquaredRankDiffSum,
                       ExpectedSquaredRankDiffSum, SquaredRankDiffZ) or by
                       number, a comma-separated list, or all (default)
  --shift N            rows skipped at each series' reference end (default 0)
  --period N           window size, at least 2 (default: every row)
  --x-backward, --y-backward
                       read that series' window downward from its last row
                       (the reference end is then the last row, not the first)

Results:
  (default)            a table of every chosen output over the one window,
                       with the window used: n and each series' first and
                       last index (0-based data rows)
  --rolling            CSV with one row per window position: shift = --shift,
                       --shift + 1, ..., rows - 1, as a host indicator calls
                       the library at every bar. Forward series (the default)
                       treat the file as newest-first: element 0, the first
                       row, is the newest bar and shift s is the window that
                       ends at row s. --x-backward --y-backward treat it as
                       oldest-first (in time order): shift s is the window
                       that ends s rows before the last row. Near the far end
                       the window holds fewer than --period pairs; where it
                       holds one, the value is the library's guard result.
  --full-windows       with --rolling: only the positions whose window holds
                       --period pairs (the run stops where fewer remain)
  --jobs N, -j N       with --rolling: compute on N threads (default: every
                       processor this process may use); the output is the
                       same for every N. On a terminal, a long run shows its
                       progress on standard error.
  --svg FILE           with --rolling: a line chart of each chosen output;
                       windows shorter than --period are drawn apart, on a
                       shaded ground, and do not set the vertical scale
  -o, --out FILE       write the table or CSV to FILE, not standard output
  --library FILE       load this library file instead of looking for
                       duostat.dll (Windows) or libduostat.so.1 the usual way,
                       starting in this program's own folder
  -h, --help           this text

Values are printed in the shortest form that reads back to the same double
("0.1", "1e+05", "-0"; nan, inf, -inf). Exit status: 0 on success, 2 for
bad usage, bad input or a result that cannot be written, 3 when the library
cannot be loaded or lacks a chosen measure.
)";
}

}  // namespace duostat_cli
