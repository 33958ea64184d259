// The program's text results: the table of one window and the CSV of a
// rolling run.
#ifndef DUOSTAT_CLI_REPORT_H
#define DUOSTAT_CLI_REPORT_H

#include <string>
#include <vector>

#include "data.h"
#include "measures.h"
#include "rolling.h"

namespace duostat_cli {

// What the table shows: the input, the window, and one value per cell.
// Measures whose bit is set in `missing` are listed as absent from the
// library, and their values are not shown.
struct TableReport {
    const Series* series = nullptr;
    CallShape shape;
    Window window;
    std::string library;  // where the library was loaded from
    std::vector<Cell> cells;
    std::vector<double> values;
    unsigned missing = 0;
};

// A header block (source, columns, window, library), a blank line, then one
// row per measure and one column per output kind that any chosen cell has;
// "-" where a measure has no such output. Values in ShortestText form.
std::string RenderTable(const TableReport& report);

// "x index 0 to 10 (forward), y index 10 to 0 (backward)".
std::string DescribeWindow(const Window& window, const CallShape& shape);

// The columns of a rolling run's CSV.
struct RollingLayout {
    const std::vector<Cell>* cells = nullptr;
    std::int32_t length = 0;
    CallShape shape;
    const Labels* labels = nullptr;  // with --label: one per data row
    std::string labelName;           // the label column's header: its name, or "label"
};

// "shift,n,x_first,x_last,y_first,y_last," then one column per cell named by
// CellName; with labels, the label column's name comes second, after shift.
std::string RollingCsvHeader(const RollingLayout& layout);

// Appends one line per position of `chunk` to `out`: the shift, (the label
// of LabelRow, quoted as CSV needs,) the window's n and indices, and each
// cell's value in WriteShortest form.
void AppendRollingRows(const RollingLayout& layout, const RollingChunk& chunk, std::string& out);

// A field as CSV writes it: in double quotes, with quotes doubled, when it
// holds a comma, a quote or a line end, or starts or ends with a blank.
std::string CsvField(std::string_view text);

}  // namespace duostat_cli

#endif
