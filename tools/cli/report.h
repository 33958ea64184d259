// The program's text results: the table of one window, the CSV of a rolling
// run (one pair, or many pairs as a long CSV), and the matrix as a table or
// a CSV.
#ifndef DUOSTAT_CLI_REPORT_H
#define DUOSTAT_CLI_REPORT_H

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compute.h"
#include "data.h"
#include "measures.h"

namespace duostat_cli {

// "propagate", "omit", "raise", "library".
const char* MissingName(Missing missing);

// "statistic", "library".
const char* RulesName(Rules rules);

// What the table of one window shows: the input, the window, and one value
// per cell.
struct TableReport {
    const Series* series = nullptr;
    CallShape shape;
    Window window;
    Missing missing = Missing::Propagate;
    Rules rules = Rules::Statistic;
    std::int64_t missingPairs = 0;  // pairs of the window with a missing value
    std::vector<Cell> cells;
    std::vector<double> values;
};

// A header block (source, columns, window, missing values, rules, engine), a blank
// line, then one row per measure and one column per output kind that any
// chosen cell has; "-" where a measure has no such output. Values in
// ShortestText form ("nan" for a NaN).
std::string RenderTable(const TableReport& report);

// "x index 0 to 10 (forward), y index 10 to 0 (backward)".
std::string DescribeWindow(const Window& window, const CallShape& shape);

// The name of a column as the long CSV and the matrix give it: its header
// name, or without one its number.
std::string ColumnName(const Column& column);

// The columns of a rolling run's CSV.
struct RollingLayout {
    const std::vector<Cell>* cells = nullptr;
    std::int64_t rows = 0;
    std::int32_t period = 2;
    bool newestFirst = false;
    bool windowColumns = false;
    const Labels* labels = nullptr;  // with --label: one per data row
    std::string labelName;           // the label column's header: its name, or "label"
    // Many pairs: the columns' names and the pairs (indices into them).
    const std::vector<std::string>* columnNames = nullptr;
    const std::vector<std::pair<int, int>>* pairs = nullptr;
};

// The row's label or "row", with pairs "x,y", with windowColumns
// "shift,n,first,last", then one column per cell named by CellName.
std::string RollingCsvHeader(const RollingLayout& layout);

// Appends one line per position (and pair) of `block` to `out`: the label
// of the row (quoted as CSV needs) or its number, the pair's column names,
// the window's shift, n and first and last row when asked, and each cell's
// value in WriteShortest form, an empty field for a NaN. Line l of the
// block is pair l / rowCount at row firstRow + l % rowCount; only lines
// first .. end - 1 are written.
void AppendRollingLines(const RollingLayout& layout, const Block& block, std::int64_t first, std::int64_t end,
                        std::string& out);

// Every line of `block` (AppendRollingLines), handed to `write` in order in
// pieces of a few thousand lines, formatted on up to `threads` threads at
// once (the same text for any number). `write` runs on the calling thread.
void WriteRollingLines(const RollingLayout& layout, const Block& block, int threads,
                       const std::function<void(const std::string&)>& write);

// The window of a rolling run at `row` that holds `n` rows (WindowRows):
// the export's shift for it, n, and rows first .. last, the n rows up to
// and including `row` in time order, from it on with newestFirst.
struct RollingWindow {
    std::int64_t shift, n, first, last;
};
RollingWindow RollingWindowAt(std::int64_t rows, bool newestFirst, std::int64_t row, std::int64_t n);

// A field as CSV writes it: in double quotes, with quotes doubled, when it
// holds a comma, a quote or a line end, or starts or ends with a blank.
std::string CsvField(std::string_view text);

// The matrix of each cell over the columns (MatrixValues), or with
// `against` one column against each of the others.
struct MatrixReport {
    const Series* series = nullptr;
    const std::vector<Cell>* cells = nullptr;
    std::vector<std::string> names;  // of the columns, in the order of values
    std::string againstName;         // with against: that column; `names` are the others
    bool against = false;
    Missing missing = Missing::Propagate;
    Rules rules = Rules::Statistic;
    const std::vector<std::vector<double>>* values = nullptr;
};

// A header block, then per cell its name and the matrix with the columns'
// names along both sides (with against: one row per other column and one
// column per cell). Values in ShortestText form.
std::string RenderMatrixTable(const MatrixReport& report);

// "output,column,A,B,..." and a line per cell and column (with against:
// "column,Pearson.Coefficient,..." and a line per other column); an empty
// field for a NaN.
std::string RenderMatrixCsv(const MatrixReport& report);

}  // namespace duostat_cli

#endif
