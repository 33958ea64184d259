// The input: a CSV, TSV or white-space separated text with an optional
// header row, of which two columns become the series x and y, and a third,
// optionally, the labels of the rows.
#ifndef DUOSTAT_CLI_DATA_H
#define DUOSTAT_CLI_DATA_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duostat_cli {

enum class Delimiter {
    Automatic,  // from the first row: a tab, else a comma, else white space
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

struct InputOptions {
    Delimiter delimiter = Delimiter::Automatic;
    HeaderMode header = HeaderMode::Automatic;
    // A header name, or a 1-based column number; empty: the first numeric
    // column not otherwise taken (neither by the other series nor by the
    // labels). A header name that is itself a number wins over the column
    // of that number.
    std::string xColumn;
    std::string yColumn;
    // The same for the column whose fields label the rows (any text);
    // empty: no labels.
    std::string labelColumn;
};

struct Column {
    int number = 0;    // 1-based
    std::string name;  // from the header; empty without one
};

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

// Two columns read in file order: element i of xs and ys comes from data
// row i (0-based). Nothing else of the file is kept, but the labels when a
// label column was chosen.
struct Series {
    std::string source;  // as messages name it: the path, or "<stdin>"
    bool header = false;
    Column x;
    Column y;
    std::vector<double> xs;
    std::vector<double> ys;
    bool labelled = false;
    Column label;   // when labelled
    Labels labels;  // when labelled: one per data row
};

// The name that messages give to `path`.
std::string SourceName(const std::string& path);

// Reads the chosen columns of the file at `path`, or of standard input for
// "-". The file is read in pieces of bounded size, one line after another:
// only the values of the chosen columns stay in memory (16 bytes per row,
// and the labels' text when there are labels), whatever the file's size.
// Blank lines and lines whose first non-blank character is '#' are
// skipped; a UTF-8 byte order mark and CR line ends are accepted. A CSV
// field may be quoted ("a ""b"""). Every row must have the chosen columns,
// and each x and y field must be a number as ParseNumber reads it; other
// columns may hold anything. Throws a Failure (bad input) naming source,
// line and column and what is wrong, or that the file cannot be opened or
// read.
Series ReadSeries(const std::string& path, const InputOptions& options);

// The same from a text in memory, named `source` in messages.
Series ParseSeries(std::string_view text, const std::string& source, const InputOptions& options);

}  // namespace duostat_cli

#endif
