/*
 * Formats results as text: the table of one window, the lines of a rolling run, and the matrix as
 * a table or as CSV. The two table renderers collect their texts row by row and let Grid line them
 * up, while the CSV code appends fields directly. For a rolling run, WriteRollingLines cuts a
 * block into pieces, AppendRollingLines formats each piece into its own string, on several threads
 * if asked, and the calling thread writes the strings in order. A NaN value is spelled out in the
 * tables but leaves an empty field in CSV. The reports and layouts mostly hold pointers, so what
 * they point to must outlive the call.
 */
#include "report.h"

#include <algorithm>
#include <charconv>
#include <thread>

#include "duostat_engine.h"
#include "numbers.h"

namespace duostat_cli {
namespace {

// The size test comes first because the subtraction is unsigned: for a text longer than the width
// it would wrap to a huge count of blanks.
std::string Pad(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Rows of texts as aligned columns, two spaces apart.
std::string Grid(const std::vector<std::vector<std::string>>& grid) {
    // The first pass finds the widest text of each column, growing the list when a row is longer
    // than those before it, so rows may differ in length.
    std::vector<std::size_t> widths;
    for (const std::vector<std::string>& row : grid) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    std::string text;
    for (const std::vector<std::string>& row : grid) {
        // The last text of a row is not padded, so lines carry no trailing blanks. With the rows
        // "a", "b" and "ccc", "d" the widths are 3 and 1, and "a" is followed by two blanks of
        // padding and two of spacing.
        for (std::size_t c = 0; c < row.size(); ++c)
            text += c + 1 < row.size() ? Pad(row[c], widths[c]) + "  " : row[c];
        text += "\n";
    }
    return text;
}

}  // namespace

// Library leaves the switch for the return at the end, which also answers for a value outside the
// enumeration, so every path returns a string.
const char* MissingName(Missing missing) {
    switch (missing) {
    case Missing::Propagate:
        return "propagate";
    case Missing::Omit:
        return "omit";
    case Missing::Raise:
        return "raise";
    case Missing::Library:
        break;
    }
    return "library";
}

const char* RulesName(Rules rules) { return rules == Rules::Library ? "library" : "statistic"; }

std::string ColumnName(const Column& column) {
    return column.name.empty() ? std::to_string(column.number) : column.name;
}

std::string DescribeWindow(const Window& window, const CallShape& shape) {
    auto one = [](const char* axis, std::int64_t first, std::int64_t last, bool forward) {
        return std::string(axis) + " index " + std::to_string(first) + " to " + std::to_string(last) +
               (forward ? " (forward)" : " (backward)");
    };
    return one("x", window.xFirst, window.xLast, shape.xForward) + ", " +
           one("y", window.yFirst, window.yLast, shape.yForward);
}

std::string RenderTable(const TableReport& report) {
    const Series& series = *report.series;
    std::string text;
    const std::int64_t rows = static_cast<std::int64_t>(series.rows());
    text += "source:   " + series.source + " (" + std::to_string(rows) + " rows of data)\n";
    text += "x:        " + DescribeColumn(series.columns[0]) + "\n";
    text += "y:        " + DescribeColumn(series.columns[1]) + "\n";
    // A negative period is printed as the number of rows: with 500 rows, period -1 reads "period
    // 500".
    text += "window:   n = " + std::to_string(report.window.n) + " (shift " + std::to_string(report.shape.shift) +
            ", period " + std::to_string(report.shape.period < 0 ? rows : report.shape.period) + "); " +
            DescribeWindow(report.window, report.shape) + "\n";
    text += "missing:  ";
    if (report.missingPairs == 0) {
        text += "none in the window\n";
    } else {
        // With n = 20 and 3 missing pairs under Omit, the line reads "3 of the 20 pairs (omit:
        // computed on the 17 complete pairs)". Propagate and Raise share the last wording.
        const std::int64_t complete = report.window.n - report.missingPairs;
        text += std::to_string(report.missingPairs) + " of the " + std::to_string(report.window.n) + " pairs (" +
                MissingName(report.missing) + ": " +
                (report.missing == Missing::Omit ? "computed on the " + std::to_string(complete) + " complete pairs"
                 : report.missing == Missing::Library ? std::string("passed to the library as NaN")
                                                      : std::string("every value is NaN")) +
                ")\n";
    }
    text += std::string("rules:    ") + RulesName(report.rules) + "\n";
    text += "engine:   duostat " + std::string(DuostatEngineVersion()) + " (the library compiled in)\n\n";

    // The columns: the output kinds that any cell has, in their order.
    std::vector<int> kinds;
    // Walking the kinds by index, not the cells, fixes the order of the columns whatever order the
    // cells were chosen in. The break keeps a kind that several cells share from becoming several
    // columns.
    for (int k = 0; k < KindCount(); ++k) {
        for (const Cell& cell : report.cells) {
            if (cell.kind == k) {
                kinds.push_back(k);
                break;
            }
        }
    }
    // The rows are found the same way, so each measure gets one row however many of its outputs
    // were chosen.
    std::vector<int> measures;
    for (int m = 0; m < MeasureCount(); ++m) {
        for (const Cell& cell : report.cells) {
            if (cell.measure == m) {
                measures.push_back(m);
                break;
            }
        }
    }

    // The grid of texts, header row first.
    std::vector<std::vector<std::string>> grid;
    grid.push_back({"measure"});
    for (int k : kinds) grid.front().push_back(OutputKinds()[k].name);
    for (int m : measures) {
        std::vector<std::string> row = {Measures()[m].name};
        for (int k : kinds) {
            std::string cellText = "-";
            // Cells and values run in parallel, so there must be a value for every cell. If the
            // same measure and kind occur twice, the later value is the one shown; without a match
            // the "-" stays.
            for (std::size_t c = 0; c < report.cells.size(); ++c) {
                if (report.cells[c].measure == m && report.cells[c].kind == k)
                    cellText = ShortestText(report.values[c]);
            }
            row.push_back(cellText);
        }
        grid.push_back(row);
    }
    text += Grid(grid);
    // A note under the table for each heading whose name alone would mislead.
    for (const Cell& cell : report.cells) {
        // The first character of the note decides: an empty note prints nothing.
        if (*CellNote(cell)) text += "\n" + CellName(cell) + ": " + CellNote(cell) + "\n";
    }
    return text;
}

// Blanks at the ends force quotes because some CSV readers trim bare fields. The check for empty
// text must come before front() and back(), which have no meaning on an empty view. The text a"b
// becomes "a""b", and an empty text stays an empty field without quotes.
std::string CsvField(std::string_view text) {
    const bool quoted =
        text.find_first_of(",\"\r\n") != std::string_view::npos ||
        (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' || text.back() == '\t'));
    if (!quoted) return std::string(text);
    std::string field = "\"";
    for (char c : text) {
        field += c;
        if (c == '"') field += '"';
    }
    return field + "\"";
}

RollingWindow RollingWindowAt(std::int64_t rows, bool newestFirst, std::int64_t row, std::int64_t n) {
    // The shift counts from the newest row, as a host passes it at each bar.
    if (newestFirst) return {row, n, row, row + n - 1};
    // With the oldest row first, the shift is the distance from the last row: of 10 rows, row 9
    // with n = 3 gives shift 0 and rows 7 to 9. With the newest first, row 2 with n = 3 gives
    // shift 2 and rows 2 to 4.
    return {rows - 1 - row, n, row - n + 1, row};
}

// The order of the columns here must match the order in which AppendRollingLines writes its
// fields, or values end up under the wrong heading.
std::string RollingCsvHeader(const RollingLayout& layout) {
    std::string text = layout.labels ? CsvField(layout.labelName) : "row";
    if (layout.pairs) text += ",x,y";
    if (layout.windowColumns) text += ",shift,n,first,last";
    for (const Cell& cell : *layout.cells) text += "," + CsvField(CellName(cell));
    return text + "\n";
}

namespace {

// The caller must provide 21 characters of room; the longest 64-bit value, with its minus sign,
// takes 20. No terminating zero is written, and the result points just past the last digit.
char* WriteInteger(char* out, std::int64_t value) { return std::to_chars(out, out + 21, value).ptr; }

// A text field, quoted only when it must be.
void AppendField(std::string& out, std::string_view text) {
    // A quick filter that spares a temporary string for plain texts. It sends any text with a
    // blank to CsvField, which still returns "a b" unquoted, since only blanks at the ends need
    // quotes.
    if (text.find_first_of(",\"\r\n \t") == std::string_view::npos) {
        out.append(text.data(), text.size());
    } else {
        out += CsvField(text);
    }
}

}  // namespace

void AppendRollingLines(const RollingLayout& layout, const Block& block, std::int64_t first, std::int64_t end,
                        std::string& out) {
    const std::size_t cellCount = layout.cells->size();
    // The longest line after its texts (label, column names): four integers
    // and the values, each with its separator.
    const std::size_t longest = 4 * 22 + cellCount * (SHORTEST_TEXT_MAX + 1) + 1;
    // The values lie line by line, cellCount to a line, so after this start the pointer only has
    // to move on by one per cell, across rows and pairs alike.
    const double* value = block.values + static_cast<std::size_t>(first) * cellCount;
    // No line has pair number -1, so the first line always builds the names. They are then reused
    // until the pair changes, and stay empty when the layout has no pairs.
    std::int64_t pair = -1;
    std::string names;  // ",x,y" of the pair
    // With the window columns, the rows of each window of the lines' rows:
    // those from firstRow + first % rowCount on, or every row of the block
    // when the lines run into another pair.
    std::vector<std::int64_t> windowRows;
    std::int64_t windowBase = 0;
    if (layout.windowColumns && first < end) {
        const bool onePair = first / block.rowCount == (end - 1) / block.rowCount;
        windowBase = block.firstRow + (onePair ? first % block.rowCount : 0);
        const std::int64_t through =
            onePair ? block.firstRow + (end - 1) % block.rowCount + 1 : block.firstRow + block.rowCount;
        windowRows = WindowRows(layout.rows, layout.period, layout.newestFirst, windowBase, through);
    }
    for (std::int64_t l = first; l < end; ++l) {
        const std::int64_t q = l / block.rowCount;
        const std::int64_t row = block.firstRow + l % block.rowCount;
        if (layout.pairs && q != pair) {
            pair = q;
            // The quotient q counts from the first pair of this block, while the layout lists the
            // pairs of the whole run, hence the added firstPair.
            const std::pair<int, int>& columns = (*layout.pairs)[static_cast<std::size_t>(block.firstPair + q)];
            names = ",";
            AppendField(names, (*layout.columnNames)[static_cast<std::size_t>(columns.first)]);
            names += ',';
            AppendField(names, (*layout.columnNames)[static_cast<std::size_t>(columns.second)]);
        }
        if (layout.labels) {
            AppendField(out, (*layout.labels)[static_cast<std::size_t>(row)]);
        } else {
            char text[24];
            out.append(text, WriteInteger(text, row));
        }
        out += names;
        const std::size_t used = out.size();
        // The string grows to the worst case before anything is written through the raw cursor,
        // which checks no bounds. A new field in the line must therefore be added to `longest`
        // too. The pointer is taken after the resize, since growing may move the text.
        out.resize(used + longest);
        char* cursor = &out[used];
        if (layout.windowColumns) {
            // The list of window sizes starts at windowBase, not at row 0, so the row is made
            // relative to it.
            const RollingWindow w = RollingWindowAt(layout.rows, layout.newestFirst, row,
                                                    windowRows[static_cast<std::size_t>(row - windowBase)]);
            for (std::int64_t integer : {w.shift, w.n, w.first, w.last}) {
                *cursor++ = ',';
                cursor = WriteInteger(cursor, integer);
            }
        }
        for (std::size_t c = 0; c < cellCount; ++c) {
            *cursor++ = ',';
            const double v = *value++;
            // Only a NaN differs from itself. Its separator is already written and the value
            // pointer has moved on, so the field stays empty and the next cells keep their
            // columns.
            if (v == v) cursor = WriteShortest(cursor, v);
        }
        *cursor++ = '\n';
        // Cuts off the unused part of the reserved room, so the next line follows directly.
        out.resize(static_cast<std::size_t>(cursor - out.data()));
    }
}

void WriteRollingLines(const RollingLayout& layout, const Block& block, int threads,
                       const std::function<void(const std::string&)>& write) {
    constexpr std::int64_t LINES = 4096;  // per piece: a few hundred kilobytes at most
    const std::int64_t lines = block.pairCount * block.rowCount;
    const std::size_t pieces = static_cast<std::size_t>(std::max(threads, 1));
    // Each thread writes only to the string of its own piece, so formatting needs no lock. The
    // strings are kept from round to round to reuse their memory.
    std::vector<std::string> texts(pieces);
    std::vector<std::thread> workers;
    for (std::int64_t first = 0; first < lines; first += LINES * static_cast<std::int64_t>(pieces)) {
        // Piece t holds the LINES lines from first + t * LINES; piece 0 is
        // formatted on the calling thread.
        auto format = [&](std::size_t t) {
            texts[t].clear();
            const std::int64_t begin = first + static_cast<std::int64_t>(t) * LINES;
            AppendRollingLines(layout, block, begin, std::min(lines, begin + LINES), texts[t]);
        };
        workers.clear();
        for (std::size_t t = 1; t < pieces && first + static_cast<std::int64_t>(t) * LINES < lines; ++t) {
            workers.emplace_back(format, t);
        }
        format(0);
        // Every worker must be joined before its text is read, and before the next round clears
        // the list, since destroying a thread that is still joinable ends the program.
        for (std::thread& worker : workers) worker.join();
        // Only the pieces started in this round are written; in a short last round the other
        // strings still hold text of the round before.
        for (std::size_t t = 0; t <= workers.size(); ++t) write(texts[t]);
    }
}

namespace {

std::string CsvValue(double v) { return v == v ? ShortestText(v) : std::string(); }

// The header ends with a single line end; the renderer puts the blank line before whatever
// follows.
std::string MatrixHeader(const MatrixReport& report) {
    const Series& series = *report.series;
    std::string text = "source:   " + series.source + " (" + std::to_string(series.rows()) + " rows of data)\n";
    if (report.against) {
        text += "against:  " + report.againstName + "\n";
        text += "columns:  " + std::to_string(report.names.size()) + " others\n";
    } else {
        text += "columns:  " + std::to_string(report.names.size()) + "\n";
    }
    text += std::string("missing:  ") + MissingName(report.missing) + "\n";
    text += std::string("rules:    ") + RulesName(report.rules) + "\n";
    text += "engine:   duostat " + std::string(DuostatEngineVersion()) + " (the library compiled in)\n";
    return text;
}

}  // namespace

std::string RenderMatrixTable(const MatrixReport& report) {
    const std::vector<Cell>& cells = *report.cells;
    const std::vector<std::vector<double>>& values = *report.values;
    const std::size_t k = report.names.size();
    std::string text = MatrixHeader(report);
    // With `against`, values[c][j] is cell c for the other column j, so all the cells fit side by
    // side in one grid.
    if (report.against) {
        std::vector<std::vector<std::string>> grid;
        grid.push_back({"column"});
        for (const Cell& cell : cells) grid.front().push_back(CellName(cell));
        for (std::size_t j = 0; j < k; ++j) {
            grid.push_back({report.names[j]});
            for (std::size_t c = 0; c < cells.size(); ++c) grid.back().push_back(ShortestText(values[c][j]));
        }
        text += "\n" + Grid(grid);
        for (const Cell& cell : cells) {
            if (*CellNote(cell)) text += "\n" + CellName(cell) + ": " + CellNote(cell) + "\n";
        }
        return text;
    }
    for (std::size_t c = 0; c < cells.size(); ++c) {
        std::vector<std::vector<std::string>> grid;
        const std::string note = CellNote(cells[c]);
        // The note is left without a line end because the "\n" put before the grid ends it.
        // Without a note that same "\n" makes the blank line above the grid.
        if (!note.empty()) text += "\n" + CellName(cells[c]) + ": " + note;
        grid.push_back({CellName(cells[c])});
        for (const std::string& name : report.names) grid.front().push_back(name);
        for (std::size_t a = 0; a < k; ++a) {
            grid.push_back({report.names[a]});
            // Each matrix is stored row by row: with 3 columns, row 1 and column 2 are found at
            // index 1 * 3 + 2 = 5.
            for (std::size_t b = 0; b < k; ++b) grid.back().push_back(ShortestText(values[c][a * k + b]));
        }
        text += "\n" + Grid(grid);
    }
    return text;
}

std::string RenderMatrixCsv(const MatrixReport& report) {
    const std::vector<Cell>& cells = *report.cells;
    const std::vector<std::vector<double>>& values = *report.values;
    const std::size_t k = report.names.size();
    std::string text;
    if (report.against) {
        text += "column";
        for (const Cell& cell : cells) text += "," + CsvField(CellName(cell));
        text += "\n";
        for (std::size_t j = 0; j < k; ++j) {
            text += CsvField(report.names[j]);
            for (std::size_t c = 0; c < cells.size(); ++c) text += "," + CsvValue(values[c][j]);
            text += "\n";
        }
        return text;
    }
    text += "output,column";
    for (const std::string& name : report.names) text += "," + CsvField(name);
    text += "\n";
    // The cell's name is repeated on every line so that all matrices share one CSV: 2 cells over 3
    // columns give 6 lines below the header.
    for (std::size_t c = 0; c < cells.size(); ++c) {
        for (std::size_t a = 0; a < k; ++a) {
            text += CsvField(CellName(cells[c])) + "," + CsvField(report.names[a]);
            for (std::size_t b = 0; b < k; ++b) text += "," + CsvValue(values[c][a * k + b]);
            text += "\n";
        }
    }
    return text;
}

}  // namespace duostat_cli
