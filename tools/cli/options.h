// The command line.
#ifndef DUOSTAT_CLI_OPTIONS_H
#define DUOSTAT_CLI_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "compute.h"
#include "data.h"
#include "measures.h"

namespace duostat_cli {

enum class Mode {
    Table,         // one window of two series
    Rolling,       // every row of two series: a CSV with a column per cell
    RollingPairs,  // every row of many pairs of columns: a long CSV
    Matrix,        // every pair of many columns, the whole of both
};

struct Options {
    bool help = false;
    bool version = false;
    std::string path;  // the data file, "-" for standard input
    InputOptions input;
    std::vector<Cell> cells;
    Mode mode = Mode::Table;
    CallShape shape;              // Table: the export-like arguments
    std::int32_t period = 0;      // Rolling, RollingPairs: rows per window
    std::int32_t minPeriods = 0;  // Rolling, RollingPairs, Matrix; 0: not given
    bool newestFirst = false;
    Missing missing = Missing::Omit;
    Rules rules = Rules::Statistic;
    // Rolling, RollingPairs: the engine's mode (--mode, DUOSTAT_MODE_*)
    std::int32_t computing = DUOSTAT_MODE_LIBRARY;
    bool windowColumns = false;  // Rolling, RollingPairs: shift, n, first, last
    bool csv = false;            // Matrix: CSV instead of a table
    int jobs = 0;                // threads; 0: every core the process may use
    std::string svgPath;         // Rolling: the chart; Matrix: the heatmap
    std::string outputPath;      // the table or CSV; empty: standard output
    // Rolling with --svg: the part of the run that is charted, by label or
    // row number (empty: from the first, to the last), or the last N rows.
    std::string from, to;
    std::int64_t last = 0;
    // --follow: rows as they come (follow.h), the streams' state in statePath.
    bool follow = false;
    std::string statePath;
};

// Reads the arguments that follow the program's name. Options may come
// before or after the file; "--name value" and "--name=value" are the same,
// and so are "-j 4" and "-j4" (every short form with a value); "--" ends
// the options. Throws a Failure (bad input) for anything unknown, missing,
// malformed or out of place, and for a number or name that the engine
// refuses (in its words: DuostatCheckPlan, DuostatFind*), before any data
// is read.
Options ParseCommandLine(const std::vector<std::string>& arguments);

// What --help prints.
std::string UsageText();

// What --version prints: "duostat 1.0.0" and a line end.
std::string VersionText();

}  // namespace duostat_cli

#endif
