#include "data.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>

#include "failure.h"
#include "numbers.h"

namespace duostat_cli {
namespace {

// A file is read in pieces of this size; a line longer than that grows the
// buffer to hold it, and nothing more.
constexpr std::size_t READ_SIZE = 1 << 20;

// The lines of a file read piece by piece, or of a text in memory: each
// line without its line end (LF or CR LF), numbered from 1.
class LineSource {
  public:
    LineSource(std::FILE* file, const std::string& source) : file_(file), source_(source), buffer_(READ_SIZE, '\0') {}
    explicit LineSource(std::string_view text) : memory_(text), eof_(true) { end_ = text.size(); }

    // The next line; false at the end of the input. The view stays valid
    // until the next call.
    bool Next(std::string_view& line) {
        const char* data = file_ ? buffer_.data() : memory_.data();
        for (;;) {
            const void* newline = std::memchr(data + begin_, '\n', end_ - begin_);
            if (newline || (eof_ && begin_ < end_)) {
                const std::size_t stop =
                    newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - data) : end_;
                std::size_t contentEnd = stop;
                if (contentEnd > begin_ && data[contentEnd - 1] == '\r') --contentEnd;
                line = std::string_view(data + begin_, contentEnd - begin_);
                consumed_ += (newline ? stop + 1 : stop) - begin_;
                begin_ = newline ? stop + 1 : stop;
                if (++number_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
                return true;
            }
            if (eof_) return false;
            Fill();
            data = buffer_.data();
        }
    }

    int Number() const { return number_; }
    // Bytes of the input taken as lines so far.
    std::uint64_t Consumed() const { return consumed_; }
    bool Empty() const { return consumed_ == 0 && begin_ == end_; }

  private:
    // Keeps the unfinished line, at the start of the buffer, and reads more.
    void Fill() {
        const std::size_t kept = end_ - begin_;
        if (begin_ > 0) std::memmove(&buffer_[0], &buffer_[begin_], kept);
        begin_ = 0;
        end_ = kept;
        if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
        errno = 0;
        const std::size_t got = std::fread(&buffer_[end_], 1, buffer_.size() - end_, file_);
        end_ += got;
        if (got == 0) {
            if (std::ferror(file_)) {
                const int error = errno;
                throw InputError(source_, 0, 0,
                                 std::string("cannot read: ") + (error ? std::strerror(error) : "read error"));
            }
            eof_ = true;
        }
    }

    std::FILE* file_ = nullptr;
    std::string source_;
    std::string buffer_;
    std::string_view memory_;
    std::size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
    int number_ = 0;
    std::uint64_t consumed_ = 0;
};

struct Field {
    std::string_view text;
    int column;  // 1-based position of the field's first character in its line
};

// A line that holds data: its number and text, and its fields as far as
// they were split. Quoted fields with doubled quotes are unescaped into
// `unescaped`, whose elements stay where they are as it grows.
struct Row {
    int line = 0;
    std::string_view text;
    std::vector<Field> fields;
    std::deque<std::string> unescaped;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsSkipped(std::string_view line) {
    std::size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    return first == line.size() || line[first] == '#';
}

// Quoted text for a message, cut short when long.
std::string Quote(std::string_view text) {
    constexpr std::size_t LONGEST = 40;
    if (text.size() <= LONGEST) return "\"" + std::string(text) + "\"";
    return "\"" + std::string(text.substr(0, LONGEST)) + "...\"";
}

// Splits row.text into row.fields, stopping once `wanted` fields are there
// (0: all of them).
void SplitFields(Row& row, Delimiter delimiter, const std::string& source, std::size_t wanted) {
    const std::string_view s = row.text;
    row.fields.clear();
    row.unescaped.clear();
    const bool whitespace = delimiter == Delimiter::Whitespace;
    const char separator = delimiter == Delimiter::Tab ? '\t' : delimiter == Delimiter::Semicolon ? ';' : ',';
    // Blanks around a field are not part of it; a tab is a blank only when it
    // does not separate fields.
    auto blank = [&](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };

    std::size_t i = 0;
    if (whitespace) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i == s.size()) return;
    }
    for (;;) {
        if (wanted != 0 && row.fields.size() == wanted) return;
        while (i < s.size() && blank(s[i])) ++i;
        Field field{std::string_view(), static_cast<int>(i) + 1};
        if (i < s.size() && s[i] == '"') {
            std::size_t j = i + 1;
            const std::size_t contentStart = j;
            bool escaped = false;
            for (;;) {
                if (j >= s.size()) {
                    throw InputError(source, row.line, field.column, "the quote that opens this field is never closed");
                }
                if (s[j] == '"') {
                    if (j + 1 < s.size() && s[j + 1] == '"') {
                        escaped = true;
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const std::string_view content = s.substr(contentStart, j - contentStart);
            if (escaped) {
                std::string text;
                for (std::size_t k = 0; k < content.size(); ++k) {
                    text += content[k];
                    if (content[k] == '"') ++k;  // the second of a doubled quote
                }
                row.unescaped.push_back(std::move(text));
                field.text = row.unescaped.back();
            } else {
                field.text = content;
            }
            ++j;  // the closing quote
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
                const void* found = std::memchr(s.data() + i, separator, s.size() - i);
                j = found ? static_cast<std::size_t>(static_cast<const char*>(found) - s.data()) : s.size();
            }
            std::size_t end = j;
            while (end > i && blank(s[end - 1])) --end;
            field.text = s.substr(i, end - i);
            i = j;
        }
        row.fields.push_back(field);
        if (whitespace) {
            while (i < s.size() && IsBlank(s[i])) ++i;
            if (i == s.size()) return;
        } else {
            if (i == s.size()) return;
            ++i;  // the separator
        }
    }
}

// Counts the commas and semicolons of a line outside quoted fields, and the
// commas among them that stand between two digits.
struct SeparatorCount {
    std::size_t commas = 0, semicolons = 0, digitCommas = 0;
};

SeparatorCount CountSeparators(std::string_view line) {
    SeparatorCount count;
    bool quoted = false;
    auto digit = [&](std::size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == ';') ++count.semicolons;
        if (c == ',') {
            ++count.commas;
            if (i > 0 && digit(i - 1) && digit(i + 1)) ++count.digitCommas;
        }
    }
    return count;
}

Delimiter DetectDelimiter(std::string_view firstRow) {
    if (firstRow.find('\t') != std::string_view::npos) return Delimiter::Tab;
    const SeparatorCount count = CountSeparators(firstRow);
    if (count.semicolons > 0 && count.commas == count.digitCommas) return Delimiter::Semicolon;
    if (count.commas > 0) return Delimiter::Comma;
    if (count.semicolons > 0) return Delimiter::Semicolon;
    return Delimiter::Whitespace;
}

bool IsColumnNumber(const std::string& choice) {
    if (choice.empty()) return false;
    for (char c : choice) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The header row, kept while the data rows are read.
struct Header {
    int line = 0;
    std::vector<std::string> names;
    std::vector<int> columns;  // where each name starts in its line
};

// The column that `choice` names, looked up in the header row when there is one.
Column Resolve(const std::string& choice, const char* option, const Header* header, const std::string& source) {
    if (header) {
        int found = 0;
        for (std::size_t k = 0; k < header->names.size(); ++k) {
            if (header->names[k] != choice) continue;
            if (found != 0) {
                throw InputError(source, header->line, header->columns[k],
                                 "the header names two columns " + Quote(choice) + " (" + std::to_string(found) +
                                     " and " + std::to_string(k + 1) + "); choose --" + option + " by number");
            }
            found = static_cast<int>(k) + 1;
        }
        if (found != 0) return Column{found, choice};
    }
    if (IsColumnNumber(choice)) {
        const std::string digits = choice.substr(std::min(choice.find_first_not_of('0'), choice.size() - 1));
        if (digits == "0") throw UsageError("--" + std::string(option) + " 0: columns are numbered from 1");
        if (digits.size() > 9) {
            throw UsageError("--" + std::string(option) + " " + choice + ": no such column");
        }
        const int number = std::stoi(digits);
        if (header && number > static_cast<int>(header->names.size())) {
            throw InputError(source, header->line, 0,
                             "there is no column " + std::to_string(number) + " (--" + option + "): the header has " +
                                 std::to_string(header->names.size()) + " columns");
        }
        Column column{number, ""};
        if (header) column.name = header->names[number - 1];
        return column;
    }
    if (!header) {
        throw InputError(source, 0, 0,
                         "no column named " + Quote(choice) + " (--" + option +
                             "): there is no header row; give the column's number");
    }
    std::string names;
    for (const std::string& name : header->names) names += (names.empty() ? "" : ", ") + Quote(name);
    throw InputError(source, header->line, 0,
                     "no column named " + Quote(choice) + " (--" + option + "); the columns are " + names);
}

const Field& FieldOf(const Row& row, const Column& column, const std::string& source) {
    if (static_cast<int>(row.fields.size()) < column.number) {
        throw InputError(source, row.line, static_cast<int>(row.text.size()) + 1,
                         "too few fields: the row has " + std::to_string(row.fields.size()) + ", " +
                             DescribeColumn(column) + " needs " + std::to_string(column.number));
    }
    return row.fields[column.number - 1];
}

// How the fields of the chosen columns are read.
struct NumberFormat {
    bool decimalComma = false;
    bool detected = false;  // the decimal comma was detected, not chosen
};

// Whether a field counts as a number when the columns are chosen by
// default and the header is told apart: a number, or a missing value.
bool IsNumericField(std::string_view text, const NumberFormat& format) {
    double ignored;
    return IsMissingText(text) || ParseDecimal(text, format.decimalComma, ignored) != NumberStatus::NotANumber;
}

// The field's value, a NaN when it is missing; false for a missing value.
// Throws for a field that is neither a number nor missing, saying why.
bool ReadValue(const Row& row, const Column& column, const NumberFormat& format, const std::string& source,
               double& value, int& fieldColumn) {
    const Field& field = FieldOf(row, column, source);
    fieldColumn = field.column;
    if (IsMissingText(field.text)) {
        value = std::numeric_limits<double>::quiet_NaN();
        return false;
    }
    switch (ParseDecimal(field.text, format.decimalComma, value)) {
    case NumberStatus::Ok:
        return value == value;
    case NumberStatus::Overflow:
        throw InputError(source, row.line, field.column,
                         DescribeColumn(column) + ": " + Quote(field.text) + " is beyond the range of a double");
    case NumberStatus::Underflow:
        throw InputError(
            source, row.line, field.column,
            DescribeColumn(column) + ": " + Quote(field.text) + " is too small for a double (it would read as 0)");
    case NumberStatus::NotANumber:
        break;
    }
    // A decimal separator other than the one in use is the likely cause when
    // the field reads with the other one.
    double other;
    std::string why;
    if (ParseDecimal(field.text, !format.decimalComma, other) == NumberStatus::Ok) {
        why = format.decimalComma ? std::string(" with a decimal comma (") +
                                        (format.detected ? "found in the first row of data" : "--decimal comma") +
                                        "; --decimal point reads a decimal point)"
                                  : " with a decimal point (--decimal comma reads a decimal comma)";
    }
    throw InputError(source, row.line, field.column,
                     DescribeColumn(column) + ": " + Quote(field.text) + " is not a number" + why);
}

// The next line that holds data, or false at the end.
bool NextRow(LineSource& lines, Row& row) {
    std::string_view line;
    while (lines.Next(line)) {
        if (IsSkipped(line)) continue;
        row.line = lines.Number();
        row.text = line;
        row.fields.clear();
        row.unescaped.clear();
        return true;
    }
    return false;
}

// The series that `options` choose, given the header (when there is one)
// and the first row of data, whose fields decide which columns are numeric.
std::vector<Column> ChooseColumns(const InputOptions& options, const Header* header, const Row& first,
                                  const NumberFormat& format, const Column* label, const std::string& source) {
    auto named = [&](int number) {
        return Column{number, header && number <= static_cast<int>(header->names.size())
                                  ? header->names[static_cast<std::size_t>(number - 1)]
                                  : ""};
    };
    auto numeric = [&](int number) {
        return number <= static_cast<int>(first.fields.size()) &&
               IsNumericField(first.fields[static_cast<std::size_t>(number - 1)].text, format);
    };
    std::vector<Column> chosen;
    auto taken = [&](int number) {
        if (label && label->number == number) return true;
        for (const Column& c : chosen) {
            if (c.number == number) return true;
        }
        return false;
    };
    auto tooFew = [&](const char* what) {
        return InputError(
            source, first.line, 0,
            std::string("the first row of data has fewer than two numeric fields to use; choose ") + what);
    };

    if (!options.many) {
        if (!options.xColumn.empty()) chosen.push_back(Resolve(options.xColumn, "x", header, source));
        Column y;
        const bool haveY = !options.yColumn.empty();
        if (haveY) y = Resolve(options.yColumn, "y", header, source);
        // Columns not given: the first numeric ones not already taken.
        const int fields = static_cast<int>(first.fields.size());
        for (int number = 1; number <= fields && chosen.size() + (haveY ? 1 : 0) < 2; ++number) {
            if (taken(number) || (haveY && y.number == number) || !numeric(number)) continue;
            chosen.push_back(named(number));
        }
        if (haveY) chosen.push_back(y);
        if (chosen.size() < 2) throw tooFew("the columns with --x and --y");
        return chosen;
    }

    if (!options.againstColumn.empty()) chosen.push_back(Resolve(options.againstColumn, "against", header, source));
    for (const std::string& name : options.columns) {
        const Column column = Resolve(name, "columns", header, source);
        if (!chosen.empty() && !options.againstColumn.empty() && column.number == chosen.front().number) continue;
        for (const Column& c : chosen) {
            if (c.number == column.number) {
                throw UsageError("--columns: " + DescribeColumn(column) + " is given twice");
            }
        }
        chosen.push_back(column);
    }
    if (options.columns.empty()) {
        const int fields =
            std::max(static_cast<int>(first.fields.size()), header ? static_cast<int>(header->names.size()) : 0);
        for (int number = 1; number <= fields; ++number) {
            if (!taken(number) && numeric(number)) chosen.push_back(named(number));
        }
    }
    if (chosen.size() < 2) throw tooFew("them with --columns");
    return chosen;
}

// Reads every row of `lines`. `size` is the input's size in bytes when
// known (0 otherwise), from which the arrays are given their size at once
// rather than grown step by step to twice what they need.
Series ReadRows(LineSource& lines, const std::string& source, const InputOptions& options, std::uint64_t size) {
    Row row;
    if (!NextRow(lines, row)) {
        throw InputError(source, 0, 0, lines.Empty() ? "the file is empty" : "no rows: only blank lines and comments");
    }
    const Delimiter delimiter =
        options.delimiter == Delimiter::Automatic ? DetectDelimiter(row.text) : options.delimiter;
    SplitFields(row, delimiter, source, 0);

    // A field that reads with either decimal separator the file may use is a
    // number for telling the header apart.
    const NumberFormat point{false, false}, comma{true, false};
    bool header = options.header == HeaderMode::Present;
    if (options.header == HeaderMode::Automatic) {
        header = true;
        for (const Field& f : row.fields) {
            double ignored;
            if (ParseDecimal(f.text, false, ignored) != NumberStatus::NotANumber ||
                (delimiter != Delimiter::Comma && ParseDecimal(f.text, true, ignored) == NumberStatus::Ok)) {
                header = false;
            }
        }
    }
    Header names;
    if (header) {
        names.line = row.line;
        for (const Field& f : row.fields) {
            names.names.emplace_back(f.text);
            names.columns.push_back(f.column);
        }
        if (!NextRow(lines, row)) throw InputError(source, names.line, 0, "no rows of data after the header");
        SplitFields(row, delimiter, source, 0);
    }
    const Header* headerRow = header ? &names : nullptr;
    // The most fields a row may have.
    const std::size_t widest = header ? names.names.size() : row.fields.size();

    NumberFormat format = options.decimal == Decimal::Comma ? comma : point;
    if (options.decimal == Decimal::Automatic && delimiter != Delimiter::Comma) {
        for (const Field& f : row.fields) {
            double ignored;
            if (f.text.find(',') != std::string_view::npos && ParseDecimal(f.text, true, ignored) == NumberStatus::Ok) {
                format = NumberFormat{true, true};
            }
        }
    }

    Series series;
    series.source = source;
    series.header = header;
    series.delimiter = delimiter;
    series.decimalComma = format.decimalComma;
    series.decimalDetected = format.detected;
    series.labelled = !options.labelColumn.empty();
    if (series.labelled) series.label = Resolve(options.labelColumn, "label", headerRow, source);
    series.columns = ChooseColumns(options, headerRow, row, format, series.labelled ? &series.label : nullptr, source);
    const std::size_t count = series.columns.size();
    series.values.resize(count);

    const std::uint64_t headerBytes = lines.Consumed();
    bool sized = size == 0;
    std::vector<MissingCell> rowMissing;
    for (bool first = true;; first = false) {
        if (!first) {
            if (!NextRow(lines, row)) break;
            SplitFields(row, delimiter, source, 0);
        }
        const std::size_t rowIndex = series.values[0].size();
        if (rowIndex == static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            throw InputError(source, row.line, 0, "more rows than the program takes (2147483647)");
        }
        if (row.fields.size() > widest) {
            const bool comma = delimiter == Delimiter::Comma;
            throw InputError(source, row.line, row.fields[widest].column,
                             "the row has " + std::to_string(row.fields.size()) + " fields, more than the " +
                                 std::to_string(widest) + " of the " + (header ? "header" : "first row") +
                                 (comma ? " (a decimal comma in a comma-separated file?)" : ""));
        }
        rowMissing.clear();
        for (std::size_t s = 0; s < count; ++s) {
            double value;
            int column;
            if (!ReadValue(row, series.columns[s], format, source, value, column) && options.listMissing) {
                rowMissing.push_back(
                    MissingCell{static_cast<std::int64_t>(rowIndex), static_cast<int>(s), row.line, column});
            }
            series.values[s].push_back(value);
        }
        if (!rowMissing.empty()) {
            std::sort(rowMissing.begin(), rowMissing.end(),
                      [](const MissingCell& a, const MissingCell& b) { return a.column < b.column; });
            series.missingCells.insert(series.missingCells.end(), rowMissing.begin(), rowMissing.end());
        }
        if (series.labelled) {
            const std::string_view label = FieldOf(row, series.label, source).text;
            if (series.labels.text.size() + label.size() > std::numeric_limits<std::uint32_t>::max()) {
                throw InputError(source, row.line, 0, "the labels hold more than 4 GiB of text");
            }
            series.labels.text.append(label.data(), label.size());
            series.labels.ends.push_back(static_cast<std::uint32_t>(series.labels.text.size()));
        }
        if (!sized && series.values[0].size() == 1024) {
            // The rows so far tell the bytes per row; room for the rest of
            // the file at that rate, and a little more.
            sized = true;
            const std::uint64_t used = lines.Consumed() - headerBytes;
            if (used > 0 && size > lines.Consumed()) {
                const double estimate = static_cast<double>(size - headerBytes) / static_cast<double>(used) * 1024.0;
                const std::size_t rows = static_cast<std::size_t>(
                    std::min(estimate * 1.02 + 64.0, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
                for (std::vector<double>& values : series.values) values.reserve(rows);
                if (series.labelled) {
                    series.labels.ends.reserve(rows);
                    series.labels.text.reserve(static_cast<std::size_t>(static_cast<double>(series.labels.text.size()) /
                                                                        1024.0 * static_cast<double>(rows)));
                }
            }
        }
    }
    return series;
}

std::uint64_t FileSize(std::FILE* file) {
#if defined(_WIN32)
    struct _stati64 info;
    if (_fstati64(_fileno(file), &info) == 0 && (info.st_mode & _S_IFREG))
        return static_cast<std::uint64_t>(info.st_size);
#else
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) return static_cast<std::uint64_t>(info.st_size);
#endif
    return 0;
}

}  // namespace

std::string DescribeColumn(const Column& column) {
    std::string text = "column " + std::to_string(column.number);
    if (!column.name.empty()) text += " (" + Quote(column.name) + ")";
    return text;
}

std::string SourceName(const std::string& path) { return path == "-" ? "<stdin>" : path; }

Series ReadSeries(const std::string& path, const InputOptions& options) {
    const std::string source = SourceName(path);
    std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!file) throw InputError(source, 0, 0, std::string("cannot open: ") + std::strerror(errno));
    struct Closer {
        std::FILE* file;
        ~Closer() {
            if (file != stdin) std::fclose(file);
        }
    } closer{file};
    LineSource lines(file, source);
    return ReadRows(lines, source, options, FileSize(file));
}

Series ParseSeries(std::string_view text, const std::string& source, const InputOptions& options) {
    LineSource lines(text);
    return ReadRows(lines, source, options, 0);
}

}  // namespace duostat_cli
