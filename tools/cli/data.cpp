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

Delimiter DetectDelimiter(std::string_view firstRow) {
    if (firstRow.find('\t') != std::string_view::npos) return Delimiter::Tab;
    if (firstRow.find(',') != std::string_view::npos) return Delimiter::Comma;
    return Delimiter::Whitespace;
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
                         "too few fields: the row has " + std::to_string(row.fields.size()) + ", " + Describe(column) +
                             " needs " + std::to_string(column.number));
    }
    return row.fields[column.number - 1];
}

double ReadValue(const Row& row, const Column& column, const std::string& source) {
    const Field& field = FieldOf(row, column, source);
    double value = 0.0;
    switch (ParseNumber(field.text, value)) {
    case NumberStatus::Ok:
        return value;
    case NumberStatus::Overflow:
        throw InputError(source, row.line, field.column,
                         Describe(column) + ": " + Quote(field.text) + " is beyond the range of a double");
    case NumberStatus::Underflow:
        throw InputError(
            source, row.line, field.column,
            Describe(column) + ": " + Quote(field.text) + " is too small for a double (it would read as 0)");
    case NumberStatus::NotANumber:
        break;
    }
    if (field.text.empty()) throw InputError(source, row.line, field.column, Describe(column) + " is empty");
    throw InputError(source, row.line, field.column, Describe(column) + ": " + Quote(field.text) + " is not a number");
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
    bool header = options.header == HeaderMode::Present;
    if (options.header == HeaderMode::Automatic) {
        header = true;
        for (const Field& f : row.fields) {
            double ignored;
            if (ParseNumber(f.text, ignored) != NumberStatus::NotANumber) header = false;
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

    Series series;
    series.source = source;
    series.header = header;
    bool haveX = !options.xColumn.empty();
    bool haveY = !options.yColumn.empty();
    if (haveX) series.x = Resolve(options.xColumn, "x", headerRow, source);
    if (haveY) series.y = Resolve(options.yColumn, "y", headerRow, source);
    series.labelled = !options.labelColumn.empty();
    if (series.labelled) series.label = Resolve(options.labelColumn, "label", headerRow, source);
    // Columns not given: the first ones whose field in the first row of data
    // is a number, skipping a column already taken.
    for (std::size_t k = 0; k < row.fields.size() && (!haveX || !haveY); ++k) {
        const int number = static_cast<int>(k) + 1;
        if ((haveX && series.x.number == number) || (haveY && series.y.number == number) ||
            (series.labelled && series.label.number == number)) {
            continue;
        }
        double ignored;
        if (ParseNumber(row.fields[k].text, ignored) != NumberStatus::Ok) continue;
        Column column{number, header && k < names.names.size() ? names.names[k] : ""};
        if (!haveX) {
            series.x = column;
            haveX = true;
        } else {
            series.y = column;
            haveY = true;
        }
    }
    if (!haveX || !haveY) {
        throw InputError(source, row.line, 0,
                         "the first row of data has fewer than two numeric fields to use;"
                         " choose the columns with --x and --y");
    }

    // Fields past the last chosen column are not split.
    const std::size_t wanted = static_cast<std::size_t>(
        std::max({series.x.number, series.y.number, series.labelled ? series.label.number : 0}));
    const std::uint64_t headerBytes = lines.Consumed();
    bool sized = size == 0;
    for (bool first = true;; first = false) {
        if (!first) {
            if (!NextRow(lines, row)) break;
            SplitFields(row, delimiter, source, wanted);
        }
        if (series.xs.size() == static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            throw InputError(source, row.line, 0, "more rows than the library can take (2147483647)");
        }
        const double x = ReadValue(row, series.x, source);
        const double y = ReadValue(row, series.y, source);
        if (series.labelled) {
            const std::string_view label = FieldOf(row, series.label, source).text;
            if (series.labels.text.size() + label.size() > std::numeric_limits<std::uint32_t>::max()) {
                throw InputError(source, row.line, 0, "the labels hold more than 4 GiB of text");
            }
            series.labels.text.append(label.data(), label.size());
            series.labels.ends.push_back(static_cast<std::uint32_t>(series.labels.text.size()));
        }
        series.xs.push_back(x);
        series.ys.push_back(y);
        if (!sized && series.xs.size() == 1024) {
            // The rows so far tell the bytes per row; room for the rest of
            // the file at that rate, and a little more.
            sized = true;
            const std::uint64_t used = lines.Consumed() - headerBytes;
            if (used > 0 && size > lines.Consumed()) {
                const double estimate = static_cast<double>(size - headerBytes) / static_cast<double>(used) * 1024.0;
                const std::size_t rows = static_cast<std::size_t>(
                    std::min(estimate * 1.02 + 64.0, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
                series.xs.reserve(rows);
                series.ys.reserve(rows);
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
