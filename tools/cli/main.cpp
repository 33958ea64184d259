// duostat: the library's measures over two columns of a data file, for one
// window (a table) or for every window position (--rolling, CSV and an
// optional SVG chart). See UsageText in options.cpp.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "chart.h"
#include "cores.h"
#include "data.h"
#include "failure.h"
#include "library.h"
#include "measures.h"
#include "options.h"
#include "progress.h"
#include "report.h"
#include "rolling.h"

namespace duostat_cli {
namespace {

// Where a result goes: a file (removed again if it cannot be written
// completely) or standard output.
class Output {
  public:
    explicit Output(const std::string& path) : path_(path) {
        if (path_.empty()) {
            file_ = stdout;
            return;
        }
        file_ = std::fopen(path_.c_str(), "wb");
        if (!file_) throw Failure(EXIT_BAD_INPUT, path_ + ": cannot write: " + std::strerror(errno));
    }
    ~Output() {
        if (file_ && file_ != stdout) {
            std::fclose(file_);
            std::remove(path_.c_str());
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Write(const std::string& content) {
        if (std::fwrite(content.data(), 1, content.size(), file_) != content.size()) Fail();
    }

    void Close() {
        if (file_ == stdout) {
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) Fail();
            return;
        }
        std::FILE* file = file_;
        file_ = nullptr;
        if (std::fclose(file) != 0) {
            std::remove(path_.c_str());
            Fail();
        }
    }

  private:
    [[noreturn]] void Fail() {
        if (path_.empty()) throw Failure(EXIT_BAD_INPUT, "cannot write the result to standard output");
        throw Failure(EXIT_BAD_INPUT, path_ + ": cannot write: " + std::strerror(errno));
    }

    std::string path_;
    std::FILE* file_ = nullptr;
};

void WriteFile(const std::string& path, const std::string& content) {
    Output output(path);
    output.Write(content);
    output.Close();
}

std::string ColumnText(const Column& column) {
    std::string text = "column " + std::to_string(column.number);
    if (!column.name.empty()) text += " (" + column.name + ")";
    return text;
}

int Run(const std::vector<std::string>& arguments) {
    const Options options = ParseCommandLine(arguments);
    if (options.help) {
        WriteFile("", UsageText());
        return 0;
    }

    const std::string source = SourceName(options.path);
    const Series series = ReadSeries(options.path, options.input);
    const std::int32_t length = static_cast<std::int32_t>(series.xs.size());
    const CallShape shape{options.shift, options.periodGiven ? options.period : length, options.xForward,
                          options.yForward};

    RequireMeasurableWindow(source, length, shape, options.rolling);

    const Library library(options.libraryPath);
    Exports exports;
    unsigned missing = 0;
    std::string missingNames;
    for (const Cell& cell : options.cells) {
        const int m = cell.measure;
        if (exports.functions[m] || (missing & (1u << m))) continue;
        exports.functions[m] = library.Find(MEASURES[m].name);
        if (!exports.functions[m]) {
            missing |= 1u << m;
            missingNames += (missingNames.empty() ? "" : ", ") + std::string(MEASURES[m].name);
        }
    }
    const bool several = missingNames.find(',') != std::string::npos;
    const std::string missingMessage = "the library " + library.Location() + " has no export " + missingNames +
                                       ": this build of it lacks " + (several ? "those measures" : "that measure") +
                                       " (choose others with --measure)";

    if (options.rolling) {
        // Nothing is written unless every chosen column can be computed.
        if (missing) throw Failure(EXIT_LIBRARY, missingMessage);
        const std::int32_t end = RollingEnd(length, shape, options.fullWindows);
        if (end <= shape.shift) {
            throw UsageError("--full-windows: no window of " + std::to_string(shape.period) + " rows from --shift " +
                             std::to_string(shape.shift) + " in " + std::to_string(length) + " rows of data");
        }
        RollingRun run;
        run.exports = &exports;
        run.cells = &options.cells;
        run.x = series.xs.data();
        run.y = series.ys.data();
        run.length = length;
        run.shape = shape;
        run.endShift = end;
        RollingLayout layout;
        layout.cells = &options.cells;
        layout.length = length;
        layout.shape = shape;
        if (series.labelled) {
            layout.labels = &series.labels;
            layout.labelName = series.label.name.empty() ? "label" : series.label.name;
        }

        const bool chart = !options.svgPath.empty();
        ChartData chartData;
        chartData.cells = &options.cells;
        chartData.length = length;
        chartData.shape = shape;
        chartData.endShift = end;
        chartData.labels = layout.labels;
        chartData.labelName = layout.labelName;
        if (chart)
            chartData.values.assign(options.cells.size(),
                                    std::vector<double>(static_cast<std::size_t>(end - shape.shift)));

        Output output(options.outputPath);
        output.Write(RollingCsvHeader(layout));
        ProgressBar progress(end - shape.shift, StandardErrorIsTerminal());
        Roll(
            run, options.jobsGiven ? options.jobs : AvailableCores(),
            ChunkPositions(shape.period, options.cells.size()),
            [&](RollingChunk& chunk) { AppendRollingRows(layout, chunk, chunk.text); },
            [&](const RollingChunk& chunk) {
                output.Write(chunk.text);
                if (!chart) return;
                const std::size_t cellCount = options.cells.size();
                const std::size_t base = static_cast<std::size_t>(chunk.firstShift - shape.shift);
                for (std::size_t p = 0; p < static_cast<std::size_t>(chunk.count); ++p) {
                    for (std::size_t c = 0; c < cellCount; ++c) {
                        chartData.values[c][base + p] = chunk.values[p * cellCount + c];
                    }
                }
            },
            [&](std::int64_t done) { progress.Update(done); });
        progress.Finish();
        output.Close();

        if (chart) {
            std::string subtitle = "x: " + ColumnText(series.x) + (shape.xForward ? " forward" : " backward") +
                                   ", y: " + ColumnText(series.y) + (shape.yForward ? " forward" : " backward") +
                                   "; period " + std::to_string(shape.period) + "; shift " +
                                   std::to_string(shape.shift) + " to " + std::to_string(end - 1);
            if (series.labelled) subtitle += "; labels: " + ColumnText(series.label);
            const std::int32_t firstShort = RollingEnd(length, shape, true);
            if (firstShort < end) {
                subtitle += "; from shift " + std::to_string(firstShort) + " on, fewer than " +
                            std::to_string(shape.period) + " rows remain for the window (shaded)";
            }
            WriteFile(options.svgPath, RenderSvg(chartData, "duostat: " + source, subtitle));
        }
        return 0;
    }

    TableReport report;
    report.series = &series;
    report.shape = shape;
    report.window = WindowOf(length, shape);
    report.library = library.Location();
    report.cells = options.cells;
    report.values = Evaluate(exports, options.cells, series.xs, series.ys, shape);
    report.missing = missing;
    WriteFile(options.outputPath, RenderTable(report));
    if (missing) throw Failure(EXIT_LIBRARY, missingMessage);
    return 0;
}

}  // namespace
}  // namespace duostat_cli

int main(int argc, char** argv) {
    using namespace duostat_cli;
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Failure& failure) {
        std::fprintf(stderr, "duostat: %s\n", failure.what());
        return failure.status;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "duostat: out of memory\n");
        return EXIT_BAD_INPUT;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "duostat: %s\n", error.what());
        return EXIT_BAD_INPUT;
    }
}
