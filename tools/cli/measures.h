// The measures as the program uses them: their names and their outputs (the
// library's and the engine's own statistics), read from the engine's table
// (DuostatEngineTable); the cells that --measure and --output choose, found
// by the engine's names; and the window that one call takes.
#ifndef DUOSTAT_CLI_MEASURES_H
#define DUOSTAT_CLI_MEASURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace duostat_cli {

struct MeasureInfo {
    std::string name;     // the library's exported name: "Pearson"
    std::string key;      // as --measure and the engine's messages name it: "pearson"
    std::int32_t engine;  // the engine's number: DUOSTAT_ENGINE_PEARSON, ...
};

// The measures in the order of the engine's numbers: Pearson, Kendall, Spearman.
const std::vector<MeasureInfo>& Measures();
inline int MeasureCount() { return static_cast<int>(Measures().size()); }

// An output that one or more measures have, by one name: "Coefficient" is
// every measure's output 0.
struct OutputKindInfo {
    std::string name;     // as the library names it ("FisherZ"), or the engine's statistic in the same style
    std::string snake;    // the same in snake_case: "fisher_z"
    std::int32_t number;  // the output number: the library's selector, or the engine's (100 ...)
    unsigned measures;    // bit m set: Measures()[m] has this output
    bool library;         // one of the library's outputs (the engine's statistics are not)
};

// Every output kind, in the order of their numbers (and of the measures
// that first have them, where two share a number).
const std::vector<OutputKindInfo>& OutputKinds();
inline int KindCount() { return static_cast<int>(OutputKinds().size()); }

// One value to compute: an output of a measure.
struct Cell {
    int measure;  // index into Measures()
    int kind;     // index into OutputKinds()
};

// For the usage text: the measures' keys ("pearson, kendall, spearman"),
// and each measure's outputs by number and name, the engine's statistics
// after the library's ("Pearson: 0 Coefficient, 1 FisherZ, 2 Significance;
// Kendall: ..., 3 NormalScore and the engine's 100 TieCorrectedZ, ...;
// Spearman: ...").
std::string MeasureListText();
std::string OutputListText();

// "Pearson.FisherZ", as the CSV, the tables and the charts name a cell.
std::string CellName(const Cell& cell);

// What a heading adds to a cell's name where the name alone would mislead
// ("" elsewhere): Kendall's library Significance is the normal score's p
// with no tie correction, not the p-value a user reads (PValue).
const char* CellNote(const Cell& cell);

// A name as the program compares names: lower case, without '_' and '-'
// ("Fisher_Z" and "fisher-z" are "fisherz").
std::string NormalName(const std::string& name);

// The cells that --measure and --output ask for, in the order of Measures()
// and then of OutputKinds(). `measures`: "all" or a comma-separated list of
// pearson, kendall, spearman. `outputs`: "all" (every output of the chosen
// measures, the library's and then the engine's statistics, in the engine
// table's order) or a comma-separated list of output names (the library's
// or snake_case, compared as NormalName) or numbers; a number selects that
// output of each chosen measure that has it. A measure named explicitly must
// get at least one output. Throws a Failure (bad input).
std::vector<Cell> SelectCells(const std::string& measures, const std::string& outputs);

// The arguments of one export-like call other than the arrays and the output.
struct CallShape {
    std::int64_t shift = 0;
    std::int64_t period = -1;  // below 0: every pair after shift
    bool xForward = true;
    bool yForward = true;
};

// The window that such a call takes over series of `length` values:
// n = min(period, length - shift) pairs (every pair after shift when period
// is negative); pair k joins x[xFirst + k * xStep] with y[yFirst + k * yStep],
// the step +1 for a forward series, -1 for a backward one. The indices are
// meaningful when n >= 1.
struct Window {
    std::int64_t n = 0;
    std::int64_t xFirst = 0, xLast = 0;
    std::int64_t yFirst = 0, yLast = 0;
};
Window WindowOf(std::int64_t length, const CallShape& shape);

// The pairs of that window with neither value missing (NaN). x and y may be
// read in opposite directions, which no rolling window of the engine's does.
std::int64_t CompletePairs(const double* x, const double* y, std::int64_t length, const CallShape& shape);

}  // namespace duostat_cli

#endif
