#include "report.h"

#include <algorithm>
#include <charconv>

#include "numbers.h"

namespace duostat_cli {
namespace {

std::string DescribeColumn(const Column& column) {
    std::string text = "column " + std::to_string(column.number);
    if (!column.name.empty()) text += " (\"" + column.name + "\")";
    return text;
}

std::string Pad(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace

std::string DescribeWindow(const Window& window, const CallShape& shape) {
    auto one = [](const char* axis, std::int32_t first, std::int32_t last, bool forward) {
        return std::string(axis) + " index " + std::to_string(first) + " to " + std::to_string(last) +
               (forward ? " (forward)" : " (backward)");
    };
    return one("x", window.xFirst, window.xLast, shape.xForward) + ", " +
           one("y", window.yFirst, window.yLast, shape.yForward);
}

std::string RenderTable(const TableReport& report) {
    const Series& series = *report.series;
    std::string text;
    text += "source:   " + series.source + " (" + std::to_string(series.xs.size()) + " rows of data)\n";
    text += "x:        " + DescribeColumn(series.x) + "\n";
    text += "y:        " + DescribeColumn(series.y) + "\n";
    text += "window:   n = " + std::to_string(report.window.n) + " (shift " + std::to_string(report.shape.shift) +
            ", period " + std::to_string(report.shape.period) + "); " + DescribeWindow(report.window, report.shape) +
            "\n";
    text += "library:  " + report.library + "\n\n";

    // The columns: the output kinds that any cell has, in their order.
    std::vector<int> kinds;
    for (int k = 0; k < OUTPUT_KIND_COUNT; ++k) {
        for (const Cell& cell : report.cells) {
            if (cell.kind == k) {
                kinds.push_back(k);
                break;
            }
        }
    }
    std::vector<int> measures;
    for (int m = 0; m < MEASURE_COUNT; ++m) {
        for (const Cell& cell : report.cells) {
            if (cell.measure == m) {
                measures.push_back(m);
                break;
            }
        }
    }

    // The grid of texts, header row first. The row of a missing measure has
    // a note instead of values, which spans the value columns and so does
    // not widen the first of them.
    struct GridRow {
        std::vector<std::string> texts;
        bool note;
    };
    std::vector<GridRow> grid;
    grid.push_back(GridRow{{"measure"}, false});
    for (int k : kinds) grid.front().texts.push_back(OUTPUT_KINDS[k].name);
    for (int m : measures) {
        GridRow row{{MEASURES[m].name}, (report.missing & (1u << m)) != 0};
        if (row.note) {
            row.texts.push_back(std::string("not in this library: it has no export ") + MEASURES[m].name);
        } else {
            for (int k : kinds) {
                std::string cellText = "-";
                for (std::size_t c = 0; c < report.cells.size(); ++c) {
                    if (report.cells[c].measure == m && report.cells[c].kind == k) {
                        cellText = ShortestText(report.values[c]);
                    }
                }
                row.texts.push_back(cellText);
            }
        }
        grid.push_back(row);
    }

    std::vector<std::size_t> widths(kinds.size() + 1, 0);
    for (const GridRow& row : grid) {
        const std::size_t measured = row.note ? 1 : row.texts.size();
        for (std::size_t c = 0; c < measured; ++c) widths[c] = std::max(widths[c], row.texts[c].size());
    }
    for (const GridRow& row : grid) {
        std::string line;
        for (std::size_t c = 0; c < row.texts.size(); ++c) {
            line += c + 1 < row.texts.size() ? Pad(row.texts[c], widths[c]) + "  " : row.texts[c];
        }
        text += line + "\n";
    }
    return text;
}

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

std::string RollingCsvHeader(const RollingLayout& layout) {
    std::string text = "shift";
    if (layout.labels) text += "," + CsvField(layout.labelName);
    text += ",n,x_first,x_last,y_first,y_last";
    for (const Cell& cell : *layout.cells) text += "," + CellName(cell);
    return text + "\n";
}

namespace {

char* WriteInteger(char* out, std::int32_t value) { return std::to_chars(out, out + 12, value).ptr; }

}  // namespace

void AppendRollingRows(const RollingLayout& layout, const RollingChunk& chunk, std::string& out) {
    const std::size_t cellCount = layout.cells->size();
    // The longest line without its label: six integers and the values,
    // each with its separator.
    const std::size_t longest = 6 * 12 + cellCount * (SHORTEST_TEXT_MAX + 1) + 1;
    const double* value = chunk.values.data();
    for (std::int32_t p = 0; p < chunk.count; ++p) {
        const std::int32_t shift = chunk.firstShift + p;
        CallShape at = layout.shape;
        at.shift = shift;
        const Window w = WindowOf(layout.length, at);
        std::size_t used = out.size();
        out.resize(used + longest);
        char* cursor = &out[used];
        cursor = WriteInteger(cursor, shift);
        if (layout.labels) {
            // The label may be of any length: appended on its own.
            out.resize(static_cast<std::size_t>(cursor - out.data()));
            out += ',';
            const std::string_view text =
                (*layout.labels)[static_cast<std::size_t>(LabelRow(layout.length, layout.shape, shift))];
            if (text.find_first_of(",\"\r\n \t") == std::string_view::npos) {
                out.append(text.data(), text.size());
            } else {
                out += CsvField(text);
            }
            used = out.size();
            out.resize(used + longest);
            cursor = &out[used];
        }
        const std::int32_t integers[5] = {w.n, w.xFirst, w.xLast, w.yFirst, w.yLast};
        for (std::int32_t integer : integers) {
            *cursor++ = ',';
            cursor = WriteInteger(cursor, integer);
        }
        for (std::size_t c = 0; c < cellCount; ++c) {
            *cursor++ = ',';
            cursor = WriteShortest(cursor, *value++);
        }
        *cursor++ = '\n';
        out.resize(static_cast<std::size_t>(cursor - out.data()));
    }
}

}  // namespace duostat_cli
