// The input: a CSV, TSV, semicolon or white-space separated text with an
// optional header row, of which some columns become numeric series (two,
// x and y, or many for a matrix), and one, optionally, the labels of the rows.
#ifndef DUOSTAT_CLI_DATA_H
#define DUOSTAT_CLI_DATA_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duostat_cli {

enum class Delimiter {
    Automatic,  // from the first row (see ReadSeries)
    Comma,
    Tab,
    Semicolon,
    Whitespace,  // fields separated by runs of blanks and tabs
};

enum class HeaderMode {
    Automatic,  // the first row names the columns when none of its fields is a number
    Present,
    Absent,
};

enum class Decimal {
    Automatic,  // a comma in files that are not comma-separated and whose first row of data has one
    Point,
    Comma,
};

struct InputOptions {
    Delimiter delimiter = Delimiter::Automatic;
    HeaderMode header = HeaderMode::Automatic;
    Decimal decimal = Decimal::Automatic;
    // The series, by header name or 1-based column number (a header name
    // that is itself a number wins over the column of that number).
    // Two series: xColumn and yColumn, each, when empty, the first numeric
    // column not otherwise taken. Many series (`many`): the columns listed,
    // or when the list is empty every numeric column but the label's;
    // with `againstColumn` that column comes first and is not repeated.
    // "Numeric" is judged by the first row of data: a number or a missing
    // value there.
    std::string xColumn;
    std::string yColumn;
    bool many = false;
    std::vector<std::string> columns;
    std::string againstColumn;
    // The column whose fields label the rows (any text); empty: no labels.
    std::string labelColumn;
    // Every missing cell is listed in Series::missingCells.
    bool listMissing = false;
};

struct Column {
    int number = 0;    // 1-based
    std::string name;  // from the header; empty without one
};

// "column 3 ("price")", as messages name a column.
std::string DescribeColumn(const Column& column);

// The text of one field per data row, all in one buffer: row i is
// text[begin(i), ends[i]). Four bytes per row besides the text itself.
struct Labels {
    std::string text;
    std::vector<std::uint32_t> ends;

    std::size_t size() const { return ends.size(); }
    std::string_view operator[](std::size_t row) const {
        const std::size_t begin = row == 0 ? 0 : ends[row - 1];
        return std::string_view(text).substr(begin, ends[row] - begin);
    }
};

// A missing value where the file has it: series `series` (an index into
// Series::columns), data row `row`, at `line` and character `column`.
struct MissingCell {
    std::int64_t row;
    int series;
    int line;
    int column;
};

// The chosen columns read in file order: values[s][i] is series s at data
// row i (0-based), a NaN for a missing value. Nothing else of the file is
// kept, but the labels when a label column was chosen.
struct Series {
    std::string source;  // as messages name it: the path, or "<stdin>"
    bool header = false;
    Delimiter delimiter = Delimiter::Comma;  // as used
    bool decimalComma = false;               // as used
    bool decimalDetected = false;            // the comma came from Decimal::Automatic
    std::vector<Column> columns;             // two series: x, then y
    std::vector<std::vector<double>> values;
    bool labelled = false;
    Column label;                           // when labelled
    Labels labels;                          // when labelled: one per data row
    std::vector<MissingCell> missingCells;  // with InputOptions::listMissing, in file order

    std::size_t rows() const { return values.empty() ? 0 : values[0].size(); }
};

// The name that messages give to `path`.
std::string SourceName(const std::string& path);

// Reads the chosen columns of the file at `path`, or of standard input for
// "-". The file is read in pieces of bounded size, one line after another:
// only the values of the chosen columns stay in memory (8 bytes per value,
// and the labels' text when there are labels), whatever the file's size.
// Blank lines and lines whose first non-blank character is '#' are
// skipped; a UTF-8 byte order mark and CR line ends are accepted. A field
// may be quoted ("a ""b"""). The delimiter, when automatic, comes from the
// first row: a tab; else a semicolon when there is one outside quotes and
// every comma outside quotes stands between two digits (a decimal comma);
// else a comma; else a semicolon; else white space. Every row must have the
// chosen columns and no more fields than the header (or, without one, the
// first row); each chosen field must be a number as ParseDecimal reads it
// or a missing value (IsMissingText); other columns may hold anything.
// Throws a Failure (bad input) naming source, line and column and what is
// wrong, or that the file cannot be opened or read.
Series ReadSeries(const std::string& path, const InputOptions& options);

// The same from a text in memory, named `source` in messages.
Series ParseSeries(std::string_view text, const std::string& source, const InputOptions& options);

}  // namespace duostat_cli

#endif
