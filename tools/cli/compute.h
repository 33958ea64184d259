// The program's calls of the engine (duostat_engine.h): one window, a
// rolling run over one pair of series, rolling runs over many pairs, and the
// matrix. Every value is the engine's, which is the export's bits for that
// window; the runs here only cut the work into blocks whose results are
// handed on in order, so that no run holds more than a block of results.
#ifndef DUOSTAT_CLI_COMPUTE_H
#define DUOSTAT_CLI_COMPUTE_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "duostat_engine.h"
#include "measures.h"

namespace duostat_cli {

enum class Missing { Propagate, Omit, Raise, Library };

// The policy of the engine's number (DUOSTAT_MISSING_*), and back.
Missing MissingOf(std::int32_t engine);
std::int32_t EngineMissing(Missing missing);

// Which statistic the values are: the one data users mean (NaN without
// spread, Pearson unchanged by scaling), or the export's bits.
enum class Rules { Statistic, Library };

// The rules of the engine's number (DUOSTAT_RULES_*), and back.
Rules RulesOf(std::int32_t engine);
std::int32_t EngineRules(Rules rules);

// How every window of a run is taken (the engine's DuostatPlan).
struct RunSettings {
    std::int32_t period = 2;      // rolling: rows per window
    std::int32_t minPeriods = 0;  // rolling and matrix: fewer usable pairs give NaN (0: the period; matrix: 1)
    bool newestFirst = false;     // rolling: the host's order
    Missing missing = Missing::Omit;
    Rules rules = Rules::Statistic;
    std::int32_t computing = DUOSTAT_MODE_LIBRARY;     // rolling: the engine's mode (DUOSTAT_MODE_*)
    int threads = 0;                                   // 0: every core the process may use
    std::int64_t blockValues = std::int64_t{1} << 19;  // about the most values a block of results holds
    // Called on the calling thread now and then with the work done and the
    // total; may be empty.
    std::function<void(std::int64_t, std::int64_t)> progress;
};

// The engine's checks of what a run asks, made before any data is read, so
// that a value it refuses is refused at once and in its words
// (EngineRefusal): a rolling run's plan (period, minPeriods, threads), the
// matrix's (minPeriods, threads), or one window's shift, period and threads
// (the period, when given, 2 or more as a plan's).
void CheckRolling(const RunSettings& settings);
// The rolling plan of each measure among `cells`, for what depends on the
// measure (the running mode is Pearson's alone).
void CheckMeasures(const RunSettings& settings, const std::vector<Cell>& cells);
void CheckMatrix(const RunSettings& settings);
void CheckWindow(const CallShape& shape, const RunSettings& settings);

// The rows that the window at `position` of a rolling run over `rows` rows
// covers, as the engine answers (DuostatRollingSpan; no row missing).
DuostatSpan SpanAt(std::int64_t rows, std::int32_t period, bool newestFirst, std::int64_t position);

// How many rows the windows at positions first .. end - 1 of such a run
// hold (n[p - first]), as the engine answers for every position at once
// (DuostatRollingUsable over the rows those windows read; no row missing).
std::vector<std::int64_t> WindowRows(std::int64_t rows, std::int32_t period, bool newestFirst, std::int64_t first,
                                     std::int64_t end);

// The pairs that --min-periods counts in the windows at positions first ..
// end - 1 of a run over x and y (`rows` values each) taken as `settings`
// say: the complete pairs under Missing::Omit, the window's rows otherwise
// (DuostatRollingUsable).
std::vector<std::int64_t> UsablePairs(const RunSettings& settings, const double* x, const double* y, std::int64_t rows,
                                      std::int64_t first, std::int64_t end);

// Where the engine met a missing value under Missing::Raise, and the
// message to give when it is not one of the cells of the run.
struct MissingValue : std::exception {
    std::int64_t row;
    int series;
    MissingValue(std::int64_t r, int s) : row(r), series(s) {}
    const char* what() const noexcept override { return "a missing value"; }
};

// One window as the per-window functions take it: `shape` as the export's
// arguments. Throws a Failure (bad input) when the window has fewer than two
// usable pairs, and MissingValue (the first missing cell of the window, in
// the order of the rows, x before y) under Missing::Raise.
std::vector<double> WindowValues(const std::vector<Cell>& cells, const double* x, const double* y, std::int64_t length,
                                 const CallShape& shape, Missing missing, Rules rules);

// Consecutive positions of a rolling run and their values, in the input's
// order: values[(q * rowCount + p) * cells + c] is cell c of pair
// firstPair + q at row firstRow + p.
struct Block {
    std::int64_t firstPair = 0;  // RollPairs: the pairs firstPair .. firstPair + pairCount - 1
    std::int64_t pairCount = 1;
    std::int64_t firstRow = 0;  // the positions (rows) firstRow .. firstRow + rowCount - 1
    std::int64_t rowCount = 0;
    const double* values = nullptr;
};

// Every position of one pair of series of `count` rows: in time order the
// window of the `period` rows up to and including each row, with
// newestFirst elements i, i + 1, ... Blocks come in the order of the rows,
// with one pair (firstPair 0, pairCount 1). Each measure's outputs come from
// one pass over its windows.
void RollSeries(const std::vector<Cell>& cells, const double* x, const double* y, std::int64_t count,
                const RunSettings& settings, const std::function<void(const Block&)>& deliver);

// The same for many pairs of columns (each pair (columns[a], columns[b])),
// one pair after the other: blocks come pair by pair (a block of several
// pairs holds all their rows) and, within a pair, in the order of the rows.
// One engine pass per cell. At most about settings.blockValues values are
// held at once, whatever the number of pairs and rows.
void RollPairs(const std::vector<Cell>& cells, const std::vector<const double*>& columns, std::int64_t rows,
               const std::vector<std::pair<int, int>>& pairs, const RunSettings& settings,
               const std::function<void(const Block&)>& deliver);

// The matrix of each cell over the columns: result[c][a * k + b] for the
// pair (a, b) of the k columns, the whole of both. With `against` (an index
// into columns), only that column against each of the others, in their
// order: result[c][j] for the j-th other column.
std::vector<std::vector<double>> MatrixValues(const std::vector<Cell>& cells, const std::vector<const double*>& columns,
                                              std::int64_t rows, int against, const RunSettings& settings);

// Positions per block of a rolling run of `cells` values per position and
// pair: about `blockValues` values, but at least 16 windows' worth of rows,
// so that the rows that each block reads before its first position (a
// window's worth) cost little.
std::int64_t BlockRows(std::int64_t rows, std::int32_t period, std::size_t cells, std::int64_t blockValues);

}  // namespace duostat_cli

#endif
