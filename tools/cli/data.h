// The input: a CSV, TSV or white-space separated text with an optional
// header row, of which two columns become the series x and y.
#ifndef DUOSTAT_CLI_DATA_H
#define DUOSTAT_CLI_DATA_H

#include <string>
#include <vector>

namespace duostat_cli {

enum class Delimiter {
    Automatic,   // from the first row: a tab, else a comma, else white space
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
    // column not otherwise taken. A header name that is itself a number
    // wins over the column of that number.
    std::string xColumn;
    std::string yColumn;
};

struct Column {
    int number = 0;    // 1-based
    std::string name;  // from the header; empty without one
};

// Two columns read in file order: element i of xs and ys comes from data
// row i (0-based), which is line lines[i] of the source.
struct Series {
    std::string source;  // as messages name it: the path, or "<stdin>"
    bool header = false;
    Column x;
    Column y;
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<int> lines;
};

// The text of the file at `path`, or of standard input for "-". Throws a
// Failure (bad input) when the file cannot be opened or read.
std::string ReadInput(const std::string& path);

// The name that messages give to `path`.
std::string SourceName(const std::string& path);

// Reads the two columns from `text`. Blank lines and lines whose first
// non-blank character is '#' are skipped; a UTF-8 byte order mark and CR
// line ends are accepted. A CSV field may be quoted ("a ""b"""). Every row
// must have both chosen columns, and each of those fields must be a number
// as ParseNumber reads it; other columns may hold anything. Throws a Failure
// (bad input) naming source, line and column and what is wrong.
Series ParseSeries(const std::string& text, const std::string& source, const InputOptions& options);

}  // namespace duostat_cli

#endif
