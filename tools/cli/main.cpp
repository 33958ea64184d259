// duostat: the library's measures over columns of a data file, through the
// engine: one window (a table), every row (--rolling: CSV and an optional
// SVG chart), every pair of columns (--matrix: a table or CSV and an
// optional heatmap). See UsageText in options.cpp.
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "chart.h"
#include "compute.h"
#include "data.h"
#include "failure.h"
#include "follow.h"
#include "heatmap.h"
#include "measures.h"
#include "options.h"
#include "outputs.h"
#include "progress.h"
#include "report.h"

namespace duostat_cli {
namespace {

// Help and version text take the same path as results: an Output with an empty path is standard
// output. It is written and closed here without Commit, which only Run calls, for the results of a
// finished run.
void WriteStandardOutput(const std::string& content) {
    Output output("");
    output.Write(content);
    output.Close();
}

// The error for the missing value at (row, series) under --missing raise.
Failure MissingError(const Series& series, std::int64_t row, int index) {
    // The engine knows a missing value only by row and series; this linear search turns that into
    // the line and column of the source file. It runs once at most, on the way to an error, so its
    // cost does not matter.
    for (const MissingCell& cell : series.missingCells) {
        if (cell.row == row && cell.series == index) {
            return InputError(series.source, cell.line, cell.column,
                              DescribeColumn(series.columns[static_cast<std::size_t>(cell.series)]) +
                                  ": a missing value (--missing raise stops at the first)");
        }
    }
    // Reached when no recorded cell matches: the message then gives the data row in words, and
    // line and column are passed as 0.
    return InputError(series.source, 0, 0,
                      "a missing value in data row " + std::to_string(row) + " (--missing raise stops at the first)");
}

// Under --missing raise a run over whole columns stops at the first missing
// cell of the file, before anything is computed.
void RaiseFirstMissing(const Options& options, const Series& series) {
    // front() is the first missing cell of the file only while missingCells stays in file order.
    if (options.missing == Missing::Raise && !series.missingCells.empty()) {
        const MissingCell& first = series.missingCells.front();
        throw MissingError(series, first.row, first.series);
    }
}

// Gives "column 3 (price)" for a named column and "column 3" for one without a name.
std::string ColumnText(const Column& column) {
    std::string text = "column " + std::to_string(column.number);
    if (!column.name.empty()) text += " (" + column.name + ")";
    return text;
}

// The pointers borrow the storage of `series`, so they hold only while it lives and its vectors
// are not resized. Their order is that of series.values, which is what the column indices in
// RollingPairs and Matrix refer to.
std::vector<const double*> Columns(const Series& series) {
    std::vector<const double*> columns;
    for (const std::vector<double>& values : series.values) columns.push_back(values.data());
    return columns;
}

// The progress callback is left unset; the two rolling modes add their own. `jobs` is handed on as
// it stands, even when it is 0 or less, whereas the rolling modes replace such a value themselves
// before they format lines.
RunSettings SettingsOf(const Options& options) {
    RunSettings settings;
    settings.period = options.period;
    settings.minPeriods = options.minPeriods;
    settings.newestFirst = options.newestFirst;
    settings.missing = options.missing;
    settings.rules = options.rules;
    settings.computing = options.computing;
    settings.threads = options.jobs;
    return settings;
}

// One window, computed in full before anything is written, so a failure in the computation leaves
// the output empty.
int Table(const Options& options, const Series& series, Output& output) {
    const std::int64_t length = static_cast<std::int64_t>(series.rows());
    // A shift must leave at least one pair: of 10 rows, --shift 9 leaves one and --shift 10 is
    // refused. Without this check WindowOf would give an empty window. Data without rows is
    // refused here too, for any shift from 0 up.
    if (options.shape.shift >= length) {
        throw UsageError("--shift " + std::to_string(options.shape.shift) + " is past the last of the " +
                         std::to_string(length) + " rows of data");
    }
    TableReport report;
    report.series = &series;
    report.shape = options.shape;
    report.window = WindowOf(length, options.shape);
    report.missing = options.missing;
    report.rules = options.rules;
    report.cells = options.cells;
    const double* x = series.values[0].data();
    const double* y = series.values[1].data();
    // Counted in pairs, not in values: a window of 5 pairs with 3 complete gives 2, and a pair
    // with both values missing counts once.
    report.missingPairs = report.window.n - CompletePairs(x, y, length, options.shape);
    try {
        report.values = WindowValues(options.cells, x, y, length, options.shape, options.missing, options.rules);
    } catch (const MissingValue& missing) {
        // WindowValues reports the row and the series of the missing value; the user is told its
        // place in the file instead.
        throw MissingError(series, missing.row, missing.series);
    }
    output.Write(RenderTable(report));
    output.Close();
    return 0;
}

// The CSV is streamed block by block, while the chart's values are gathered from the same blocks
// and drawn at the end, so nothing is computed twice. `chartOutput` must be non-null whenever
// svgPath is set, which Run ensures by testing the same option.
int Rolling(const Options& options, const Series& series, Output& output, Output* chartOutput) {
    const std::int64_t rows = static_cast<std::int64_t>(series.rows());
    const bool chart = !options.svgPath.empty();
    ChartData chartData;
    chartData.cells = &options.cells;
    chartData.rows = rows;
    chartData.period = options.period;
    chartData.newestFirst = options.newestFirst;
    // Without labels the pointer stays null, and the CSV layout below takes over both the pointer
    // and the name.
    if (series.labelled) {
        chartData.labels = &series.labels;
        chartData.labelName = series.label.name.empty() ? "label" : series.label.name;
    }
    if (chart) {
        const auto range =
            ChartRows(rows, options.newestFirst, chartData.labels, options.from, options.to, options.last);
        chartData.first = range.first;
        chartData.last = range.second;
        // Both ends of the range belong to the chart, hence the + 1: rows 100 to 149 need 50
        // values per cell.
        chartData.values.assign(options.cells.size(),
                                std::vector<double>(static_cast<std::size_t>(range.second - range.first + 1)));
        // The end passed here is one past the last charted row, unlike chartData.last, which is
        // that row itself.
        chartData.usable = UsablePairs(SettingsOf(options), series.values[0].data(), series.values[1].data(), rows,
                                       range.first, range.second + 1);
        chartData.completePairs = options.missing == Missing::Omit;
    }

    RollingLayout layout;
    layout.cells = &options.cells;
    layout.rows = rows;
    layout.period = options.period;
    layout.newestFirst = options.newestFirst;
    layout.windowColumns = options.windowColumns;
    layout.labels = chartData.labels;
    layout.labelName = chartData.labelName;

    RunSettings settings = SettingsOf(options);
    ProgressBar progress(rows, StandardErrorIsTerminal(), ProgressDelay());
    // The engine's count is rescaled to the bar's rows: 50 done of 200 over 1000 rows shows 250.
    // The division is done in double, so no integer product can overflow, and a total of 0 shows a
    // full bar. The callback holds references to locals, which outlive the RollSeries call.
    settings.progress = [&](std::int64_t done, std::int64_t total) {
        progress.Update(total > 0 ? static_cast<std::int64_t>(static_cast<double>(done) / static_cast<double>(total) *
                                                              static_cast<double>(rows))
                                  : rows);
    };
    // The header has to go out before RollSeries, whose callback starts writing lines at once.
    output.Write(RollingCsvHeader(layout));
    const int threads = options.jobs > 0 ? options.jobs : DuostatEngineThreads();
    const std::size_t cellCount = options.cells.size();
    RollSeries(options.cells, series.values[0].data(), series.values[1].data(), rows, settings,
               [&](const Block& block) {
                   WriteRollingLines(layout, block, threads, [&](const std::string& text) { output.Write(text); });
                   if (!chart) return;
                   for (std::int64_t p = 0; p < block.rowCount; ++p) {
                       // Block values lie row by row with the cells side by side, while the chart
                       // keeps one vector per cell. With 3 cells, p = 2 and c = 1 reads index 7;
                       // for row 104 of a chart that starts at row 100 it is stored in slot 4.
                       // Rows outside the chart's range are skipped, as they have no slot.
                       const std::int64_t row = block.firstRow + p;
                       if (row < chartData.first || row > chartData.last) continue;
                       for (std::size_t c = 0; c < cellCount; ++c) {
                           chartData.values[c][static_cast<std::size_t>(row - chartData.first)] =
                               block.values[static_cast<std::size_t>(p) * cellCount + c];
                       }
                   }
               });
    progress.Finish();
    output.Close();

    if (chart) {
        // The subtitle shows the min-periods in effect: a setting of 0 or less is shown as the
        // period, so period 20 with 0 reads "min-periods 20".
        std::string subtitle = "x: " + ColumnText(series.columns[0]) + ", y: " + ColumnText(series.columns[1]) +
                               "; period " + std::to_string(options.period) + ", min-periods " +
                               std::to_string(options.minPeriods > 0 ? options.minPeriods : options.period) +
                               "; missing: " + MissingName(options.missing) + "; rules: " + RulesName(options.rules) +
                               "; " + (options.newestFirst ? "newest first" : "time order") + "; rows " +
                               std::to_string(chartData.first) + " to " + std::to_string(chartData.last) + " of " +
                               std::to_string(rows);
        if (series.labelled) subtitle += "; labels: " + ColumnText(series.label);
        chartOutput->Write(RenderSvg(chartData, "duostat: " + series.source, subtitle));
        chartOutput->Close();
    }
    return 0;
}

int RollingPairs(const Options& options, const Series& series, Output& output) {
    const std::int64_t rows = static_cast<std::int64_t>(series.rows());
    const int k = static_cast<int>(series.columns.size());
    std::vector<std::pair<int, int>> pairs;
    // Against one column, that column is series 0 and is paired with each other one: 4 columns
    // give 3 pairs. Otherwise each unordered pair appears once, the lower index first, and no
    // column is paired with itself: 4 columns give 6 pairs.
    if (!options.input.againstColumn.empty()) {
        for (int j = 1; j < k; ++j) pairs.emplace_back(0, j);
    } else {
        for (int a = 0; a < k; ++a) {
            for (int b = a + 1; b < k; ++b) pairs.emplace_back(a, b);
        }
    }
    std::vector<std::string> names;
    for (const Column& column : series.columns) names.push_back(ColumnName(column));

    RollingLayout layout;
    layout.cells = &options.cells;
    layout.rows = rows;
    layout.period = options.period;
    layout.newestFirst = options.newestFirst;
    layout.windowColumns = options.windowColumns;
    if (series.labelled) {
        layout.labels = &series.labels;
        layout.labelName = series.label.name.empty() ? "label" : series.label.name;
    }
    // The layout only points at `names` and `pairs`, so both must stay alive and unchanged until
    // RollPairs has returned.
    layout.columnNames = &names;
    layout.pairs = &pairs;

    // The bar counts a row once for each pair: 1000 rows and 6 pairs make 6000 positions.
    const std::int64_t positions = rows * static_cast<std::int64_t>(pairs.size());
    RunSettings settings = SettingsOf(options);
    ProgressBar progress(positions, StandardErrorIsTerminal(), ProgressDelay());
    settings.progress = [&](std::int64_t done, std::int64_t total) {
        progress.Update(total > 0 ? static_cast<std::int64_t>(static_cast<double>(done) / static_cast<double>(total) *
                                                              static_cast<double>(positions))
                                  : positions);
    };
    output.Write(RollingCsvHeader(layout));
    const int threads = options.jobs > 0 ? options.jobs : DuostatEngineThreads();
    RollPairs(options.cells, Columns(series), rows, pairs, settings, [&](const Block& block) {
        WriteRollingLines(layout, block, threads, [&](const std::string& text) { output.Write(text); });
    });
    progress.Finish();
    output.Close();
    return 0;
}

// Computes the whole matrix first, then renders the same values as text and, if asked, as a
// heatmap. The argument 0 names series 0 as the reference column; -1 asks for all columns against
// all.
int Matrix(const Options& options, const Series& series, Output& output, Output* chartOutput) {
    const bool against = !options.input.againstColumn.empty();
    const std::vector<std::vector<double>> values =
        MatrixValues(options.cells, Columns(series), static_cast<std::int64_t>(series.rows()), against ? 0 : -1,
                     SettingsOf(options));
    MatrixReport report;
    report.series = &series;
    report.cells = &options.cells;
    report.against = against;
    report.missing = options.missing;
    report.rules = options.rules;
    report.values = &values;
    // The reference column is left out of the row names because it is the single column of the
    // result. With 4 series that means 3 rows by 1 column, otherwise 4 by 4; the names must match
    // this shape, since the heatmap finds its values by row and number of column names.
    for (std::size_t c = against ? 1 : 0; c < series.columns.size(); ++c)
        report.names.push_back(ColumnName(series.columns[c]));
    if (against) report.againstName = ColumnName(series.columns[0]);
    output.Write(options.csv ? RenderMatrixCsv(report) : RenderMatrixTable(report));
    output.Close();
    if (chartOutput) {
        HeatmapData heatmap;
        heatmap.cells = &options.cells;
        heatmap.rowNames = report.names;
        heatmap.columnNames = against ? std::vector<std::string>{report.againstName} : report.names;
        heatmap.values = &values;
        const std::string subtitle = std::to_string(series.rows()) + " rows; missing: " + MissingName(options.missing) +
                                     "; rules: " + RulesName(options.rules) +
                                     (against ? "; each column against " + report.againstName : "");
        chartOutput->Write(RenderHeatmap(heatmap, "duostat: " + series.source, subtitle));
        chartOutput->Close();
    }
    return 0;
}

// The mode's work, everything written to the outputs but not yet in place.
int Work(const Options& options, const Series& series, Output& output, Output* chartOutput) {
    // Table is exempt because it takes one window rather than whole columns; it reports a missing
    // value itself.
    if (options.mode != Mode::Table) RaiseFirstMissing(options, series);
    try {
        switch (options.mode) {
        case Mode::Table:
            return Table(options, series, output);
        case Mode::Rolling:
            return Rolling(options, series, output, chartOutput);
        case Mode::RollingPairs:
            return RollingPairs(options, series, output);
        case Mode::Matrix:
            break;
        }
        return Matrix(options, series, output, chartOutput);
    } catch (const MissingValue& missing) {
        // Covers a missing value that the computation itself reports, with the same file position
        // in the message as the check above.
        throw MissingError(series, missing.row, missing.series);
    }
}

// Options that need no data file are settled first, and --follow leaves before any result file is
// opened. If both help and version are set, help wins.
int Run(const std::vector<std::string>& arguments) {
    const Options options = ParseCommandLine(arguments);
    if (options.help || options.version) {
        WriteStandardOutput(options.help ? UsageText() : VersionText());
        return 0;
    }
    if (options.follow) return Follow(options);
    // The result files are opened (as temporaries) before the file is read,
    // so that a target that cannot be written fails at once; they replace
    // their targets only after the whole run has succeeded.
    RemoveTemporariesOnSignal();
    // Stays null when no chart is asked for; Matrix relies on that to skip the heatmap.
    std::unique_ptr<Output> chartOutput;
    if (!options.svgPath.empty()) chartOutput = std::make_unique<Output>(options.svgPath);
    Output output(options.outputPath);
    const Series series = ReadSeries(options.path, options.input);
    const int status = Work(options, series, output, chartOutput.get());
    // The count passed to Commit is 1 without a chart, so the null second entry is left out.
    Output* const files[] = {&output, chartOutput.get()};
    Output::Commit(files, chartOutput ? 2 : 1);
    return status;
}

}  // namespace
}  // namespace duostat_cli

int main(int argc, char** argv) {
    using namespace duostat_cli;
    try {
        // The program's own name, argv[0], is dropped before parsing.
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Failure& failure) {
        // A Failure carries its own exit status, so it is handled ahead of the general handlers,
        // which return EXIT_BAD_INPUT.
        std::fprintf(stderr, "duostat: %s\n", failure.what());
        return failure.status;
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception and must be caught before it to get this wording.
        // The text is a constant, so reporting it builds no string when memory has run out.
        std::fprintf(stderr, "duostat: out of memory\n");
        return EXIT_BAD_INPUT;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "duostat: %s\n", error.what());
        return EXIT_BAD_INPUT;
    }
}
