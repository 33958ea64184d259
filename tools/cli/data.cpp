#include "data.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "failure.h"
#include "numbers.h"

namespace duostat_cli {
namespace {

struct Field {
    std::string text;
    int column;  // 1-based position of the field's first character in its line
};

struct Row {
    int line;
    std::string text;
    std::vector<Field> fields;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Quoted text for a message, cut short when long.
std::string Quote(const std::string& text) {
    constexpr std::size_t LONGEST = 40;
    if (text.size() <= LONGEST) return "\"" + text + "\"";
    return "\"" + text.substr(0, LONGEST) + "...\"";
}

std::vector<Field> SplitFields(const Row& row, Delimiter delimiter, const std::string& source) {
    const std::string& s = row.text;
    const bool whitespace = delimiter == Delimiter::Whitespace;
    const char separator = delimiter == Delimiter::Tab ? '\t' : delimiter == Delimiter::Semicolon ? ';' : ',';
    // Blanks around a field are not part of it; a tab is a blank only when it
    // does not separate fields.
    auto blank = [&](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };

    std::vector<Field> fields;
    std::size_t i = 0;
    if (whitespace) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i == s.size()) return fields;
    }
    for (;;) {
        while (i < s.size() && blank(s[i])) ++i;
        Field field{std::string(), static_cast<int>(i) + 1};
        if (i < s.size() && s[i] == '"') {
            std::size_t j = i + 1;
            for (;;) {
                if (j >= s.size()) {
                    throw InputError(source, row.line, field.column, "the quote that opens this field is never closed");
                }
                if (s[j] == '"') {
                    if (j + 1 < s.size() && s[j + 1] == '"') {
                        field.text += '"';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                field.text += s[j++];
            }
            while (j < s.size() && blank(s[j])) ++j;
            const bool atSeparator = j == s.size() || (whitespace ? IsBlank(s[j]) : s[j] == separator);
            if (!atSeparator) {
                throw InputError(source, row.line, static_cast<int>(j) + 1, "text after the closing quote of a field");
            }
            i = j;
        } else {
            std::size_t j = i;
            if (whitespace) {
                while (j < s.size() && !IsBlank(s[j])) ++j;
            } else {
                while (j < s.size() && s[j] != separator) ++j;
            }
            std::size_t end = j;
            while (end > i && blank(s[end - 1])) --end;
            field.text = s.substr(i, end - i);
            i = j;
        }
        fields.push_back(field);
        if (whitespace) {
            while (i < s.size() && IsBlank(s[i])) ++i;
            if (i == s.size()) return fields;
        } else {
            if (i == s.size()) return fields;
            ++i;  // the separator
        }
    }
}

std::vector<Row> SplitRows(const std::string& text) {
    std::vector<Row> rows;
    std::size_t start = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    int line = 0;
    while (start < text.size()) {
        ++line;
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        std::string content = text.substr(start, stop - start);
        start = end + 1;
        std::size_t first = 0;
        while (first < content.size() && IsBlank(content[first])) ++first;
        if (first == content.size() || content[first] == '#') continue;
        rows.push_back(Row{line, std::move(content), {}});
    }
    return rows;
}

Delimiter DetectDelimiter(const std::string& firstRow) {
    if (firstRow.find('\t') != std::string::npos) return Delimiter::Tab;
    if (firstRow.find(',') != std::string::npos) return Delimiter::Comma;
    return Delimiter::Whitespace;
}

bool LooksNumeric(const std::string& text) {
    double ignored;
    return ParseNumber(text, ignored) != NumberStatus::NotANumber;
}

bool IsColumnNumber(const std::string& choice) {
    if (choice.empty()) return false;
    for (char c : choice) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string Describe(const Column& column) {
    std::string text = "column " + std::to_string(column.number);
    if (!column.name.empty()) text += " (" + Quote(column.name) + ")";
    return text;
}

// The column that `choice` names, looked up in the header row when there is one.
Column Resolve(const std::string& choice, const char* axis, const Row* header, const std::string& source) {
    if (header) {
        int found = 0;
        for (std::size_t k = 0; k < header->fields.size(); ++k) {
            if (header->fields[k].text != choice) continue;
            if (found != 0) {
                throw InputError(source, header->line, header->fields[k].column,
                                 "the header names two columns " + Quote(choice) + " (" + std::to_string(found) +
                                     " and " + std::to_string(k + 1) + "); choose --" + axis + " by number");
            }
            found = static_cast<int>(k) + 1;
        }
        if (found != 0) return Column{found, choice};
    }
    if (IsColumnNumber(choice)) {
        const std::string digits = choice.substr(std::min(choice.find_first_not_of('0'), choice.size() - 1));
        if (digits == "0") throw UsageError("--" + std::string(axis) + " 0: columns are numbered from 1");
        if (digits.size() > 9) {
            throw UsageError("--" + std::string(axis) + " " + choice + ": no such column");
        }
        const int number = std::stoi(digits);
        if (header && number > static_cast<int>(header->fields.size())) {
            throw InputError(source, header->line, 0,
                             "there is no column " + std::to_string(number) + " (--" + axis + "): the header has " +
                                 std::to_string(header->fields.size()) + " columns");
        }
        Column column{number, ""};
        if (header) column.name = header->fields[number - 1].text;
        return column;
    }
    if (!header) {
        throw InputError(source, 0, 0,
                         "no column named " + Quote(choice) + " (--" + axis +
                             "): there is no header row; give the column's number");
    }
    std::string names;
    for (const Field& f : header->fields) names += (names.empty() ? "" : ", ") + Quote(f.text);
    throw InputError(source, header->line, 0,
                     "no column named " + Quote(choice) + " (--" + axis + "); the columns are " + names);
}

double ReadValue(const Row& row, const Column& column, const std::string& source) {
    if (static_cast<int>(row.fields.size()) < column.number) {
        throw InputError(source, row.line, static_cast<int>(row.text.size()) + 1,
                         "too few fields: the row has " + std::to_string(row.fields.size()) + ", " +
                             Describe(column) + " needs " + std::to_string(column.number));
    }
    const Field& field = row.fields[column.number - 1];
    double value = 0.0;
    switch (ParseNumber(field.text, value)) {
    case NumberStatus::Ok:
        return value;
    case NumberStatus::Overflow:
        throw InputError(source, row.line, field.column,
                         Describe(column) + ": " + Quote(field.text) + " is beyond the range of a double");
    case NumberStatus::Underflow:
        throw InputError(source, row.line, field.column,
                         Describe(column) + ": " + Quote(field.text) + " is too small for a double (it would read as 0)");
    case NumberStatus::NotANumber:
        break;
    }
    if (field.text.empty()) throw InputError(source, row.line, field.column, Describe(column) + " is empty");
    throw InputError(source, row.line, field.column, Describe(column) + ": " + Quote(field.text) + " is not a number");
}

}  // namespace

std::string SourceName(const std::string& path) { return path == "-" ? "<stdin>" : path; }

std::string ReadInput(const std::string& path) {
    const std::string source = SourceName(path);
    std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!file) throw InputError(source, 0, 0, std::string("cannot open: ") + std::strerror(errno));
    std::string text;
    char buffer[65536];
    std::size_t got;
    errno = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    if (file != stdin) std::fclose(file);
    if (failed) {
        throw InputError(source, 0, 0, std::string("cannot read: ") + (error ? std::strerror(error) : "read error"));
    }
    return text;
}

Series ParseSeries(const std::string& text, const std::string& source, const InputOptions& options) {
    std::vector<Row> rows = SplitRows(text);
    if (rows.empty()) {
        throw InputError(source, 0, 0, text.empty() ? "the file is empty" : "no rows: only blank lines and comments");
    }
    const Delimiter delimiter =
        options.delimiter == Delimiter::Automatic ? DetectDelimiter(rows.front().text) : options.delimiter;

    Row& first = rows.front();
    first.fields = SplitFields(first, delimiter, source);
    bool header = options.header == HeaderMode::Present;
    if (options.header == HeaderMode::Automatic) {
        header = true;
        for (const Field& f : first.fields) {
            if (LooksNumeric(f.text)) header = false;
        }
    }
    const Row* headerRow = header ? &first : nullptr;
    const std::size_t firstData = header ? 1 : 0;
    if (rows.size() == firstData) {
        throw InputError(source, first.line, 0, "no rows of data after the header");
    }
    Row& firstDataRow = rows[firstData];
    if (header) firstDataRow.fields = SplitFields(firstDataRow, delimiter, source);

    Series series;
    series.source = source;
    series.header = header;
    bool haveX = !options.xColumn.empty();
    bool haveY = !options.yColumn.empty();
    if (haveX) series.x = Resolve(options.xColumn, "x", headerRow, source);
    if (haveY) series.y = Resolve(options.yColumn, "y", headerRow, source);
    // Columns not given: the first ones whose field in the first row of data
    // is a number, skipping a column already taken.
    for (std::size_t k = 0; k < firstDataRow.fields.size() && (!haveX || !haveY); ++k) {
        const int number = static_cast<int>(k) + 1;
        if ((haveX && series.x.number == number) || (haveY && series.y.number == number)) continue;
        double ignored;
        if (ParseNumber(firstDataRow.fields[k].text, ignored) != NumberStatus::Ok) continue;
        Column column{number, header && k < first.fields.size() ? first.fields[k].text : ""};
        if (!haveX) {
            series.x = column;
            haveX = true;
        } else {
            series.y = column;
            haveY = true;
        }
    }
    if (!haveX || !haveY) {
        throw InputError(source, firstDataRow.line, 0,
                         "the first row of data has fewer than two numeric fields to use;"
                         " choose the columns with --x and --y");
    }

    const std::size_t count = rows.size() - firstData;
    if (count > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw InputError(source, 0, 0, "more rows than the library can take (2147483647)");
    }
    series.xs.reserve(count);
    series.ys.reserve(count);
    series.lines.reserve(count);
    for (std::size_t r = firstData; r < rows.size(); ++r) {
        Row& row = rows[r];
        if (r != firstData) row.fields = SplitFields(row, delimiter, source);
        series.xs.push_back(ReadValue(row, series.x, source));
        series.ys.push_back(ReadValue(row, series.y, source));
        series.lines.push_back(row.line);
    }
    return series;
}

}  // namespace duostat_cli
