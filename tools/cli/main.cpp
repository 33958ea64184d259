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
#include "data.h"
#include "failure.h"
#include "library.h"
#include "measures.h"
#include "options.h"
#include "report.h"

namespace duostat_cli {
namespace {

void WriteFile(const std::string& path, const std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw Failure(EXIT_BAD_INPUT, path + ": cannot write: " + std::strerror(errno));
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(path.c_str());
        throw Failure(EXIT_BAD_INPUT, path + ": cannot write: " + std::strerror(errno));
    }
}

void WriteStandardOutput(const std::string& content) {
    std::fwrite(content.data(), 1, content.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        throw Failure(EXIT_BAD_INPUT, "cannot write the result to standard output");
    }
}

std::string ColumnText(const Column& column) {
    std::string text = "column " + std::to_string(column.number);
    if (!column.name.empty()) text += " (" + column.name + ")";
    return text;
}

int Run(const std::vector<std::string>& arguments) {
    const Options options = ParseCommandLine(arguments);
    if (options.help) {
        WriteStandardOutput(UsageText());
        return 0;
    }

    const std::string source = SourceName(options.path);
    const Series series = ParseSeries(ReadInput(options.path), source, options.input);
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
        const std::vector<RollingRow> rows = Roll(exports, options.cells, series.xs, series.ys, shape);
        const std::string csv = RenderRollingCsv(options.cells, rows);
        if (!options.svgPath.empty()) {
            std::string subtitle =
                "x: " + ColumnText(series.x) + (shape.xForward ? " forward" : " backward") + ", y: " +
                ColumnText(series.y) + (shape.yForward ? " forward" : " backward") + "; period " +
                std::to_string(shape.period) + "; shift " + std::to_string(rows.front().shift) + " to " +
                std::to_string(rows.back().shift);
            for (const RollingRow& row : rows) {
                if (row.window.n < shape.period) {
                    subtitle += "; from shift " + std::to_string(row.shift) + " on, fewer than " +
                                std::to_string(shape.period) + " rows remain for the window";
                    break;
                }
            }
            WriteFile(options.svgPath, RenderSvg(options.cells, rows, "duostat: " + source, subtitle));
        }
        if (options.outputPath.empty()) {
            WriteStandardOutput(csv);
        } else {
            WriteFile(options.outputPath, csv);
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
    const std::string table = RenderTable(report);
    if (options.outputPath.empty()) {
        WriteStandardOutput(table);
    } else {
        WriteFile(options.outputPath, table);
    }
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
