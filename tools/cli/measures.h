// The library's three measures as the program knows them: their names,
// their outputs, the window that a call takes, and calls over one window or
// over every window position.
#ifndef DUOSTAT_CLI_MEASURES_H
#define DUOSTAT_CLI_MEASURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "duostat.h"

namespace duostat_cli {

// An export of the library, as found by name at run time.
using MeasureFunction = double(DUOSTAT_CALL*)(const double* x, std::int32_t xForward, const double* y,
                                              std::int32_t yForward, std::int32_t length, std::int32_t shift,
                                              std::int32_t period, std::int32_t output);

struct MeasureInfo {
    const char* name;  // the exported name: "Pearson"
    const char* key;   // as --measure spells it: "pearson"
};

constexpr int MEASURE_COUNT = 3;
extern const MeasureInfo MEASURES[MEASURE_COUNT];  // Pearson, Kendall, Spearman

struct OutputKindInfo {
    const char* name;   // "FisherZ"
    int number;         // the output argument that selects it
    unsigned measures;  // bit m set: MEASURES[m] has this output
};

// Every OutputKind of the library, each with the measures among whose
// outputs the header's table of the measures lists it.
constexpr int OUTPUT_KIND_COUNT = 7;
extern const OutputKindInfo OUTPUT_KINDS[OUTPUT_KIND_COUNT];

// One value to compute: an output of a measure.
struct Cell {
    int measure;  // index into MEASURES
    int kind;     // index into OUTPUT_KINDS
};

// "Pearson.FisherZ", as the rolling CSV and the chart name a cell.
std::string CellName(const Cell& cell);

// The cells that --measure and --output ask for, in the order of MEASURES
// and then of OUTPUT_KINDS. `measures`: "all" or a comma-separated list of
// pearson, kendall, spearman (any case). `outputs`: "all" or a comma-
// separated list of output names (any case) or numbers; a number selects
// that output of each chosen measure that has it. A measure named
// explicitly must get at least one output. Throws a Failure (bad input).
std::vector<Cell> SelectCells(const std::string& measures, const std::string& outputs);

// The arguments of a call other than the arrays and the output.
struct CallShape {
    std::int32_t shift = 0;
    std::int32_t period = 0;
    bool xForward = true;
    bool yForward = true;
};

// The window that the library takes for a call: n = min(period,
// length - shift) pairs; pair k joins x[xFirst + k * xStep] with
// y[yFirst + k * yStep], the step +1 for a forward series, -1 for a backward
// one. `guarded`: the library returns its guard result instead (length <= 5
// or n <= 1). The indices are meaningful when n >= 1.
struct Window {
    std::int32_t n = 0;
    std::int32_t xFirst = 0, xLast = 0;
    std::int32_t yFirst = 0, yLast = 0;
    bool guarded = true;
};
Window WindowOf(std::int32_t length, const CallShape& shape);

// Throws a Failure (bad input) when the library would answer with its guard
// result, which is not a measurement: fewer than 6 rows, a shift past the
// last row, or (for a single window, not `rolling`) a window of fewer than
// 2 pairs. A rolling run's last positions may still be guarded.
void RequireMeasurableWindow(const std::string& source, std::int32_t length, const CallShape& shape, bool rolling);

// The library's functions, indexed like MEASURES; null where it lacks one.
struct Exports {
    MeasureFunction functions[MEASURE_COUNT] = {};
};

// One call per cell over the window that `shape` gives; the series have the
// same length. A cell whose function is missing gets a NaN, which the caller
// must not present as a result.
std::vector<double> Evaluate(const Exports& exports, const std::vector<Cell>& cells, const std::vector<double>& x,
                             const std::vector<double>& y, const CallShape& shape);

}  // namespace duostat_cli

#endif
