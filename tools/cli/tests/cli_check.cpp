// End-to-end checks of the program's results against the library's exports
// on windows built here (reference_windows.h), never through the program's
// or the engine's code:
//
//   cli_check data FILE [--rows N] [--semicolon]
//       writes the test series: a label column "bar" (b00, b01, ...) and the
//       numeric columns x, y, z, 40 rows (or N) of values with full 53-bit
//       mantissas, ties, and missing cells written in each accepted form
//       (NA, blank, nan, N/A, null, Null); with --semicolon separated by
//       semicolons with decimal commas, as European spreadsheets write them;
//   cli_check data FILE --extremes [--rows N]
//       writes two columns x and y of N rows (default 2000) in which y
//       follows x loosely, but exactly (y = x) in rows 500 to 520 and
//       inversely (y = -x) in rows 1000 to 1020, so that the windows of 20
//       rows inside those stretches have coefficients of 1 and -1 and
//       Fisher transforms of about 23 and -23;
//   cli_check rolling CSV --columns X,Y --period P [options]
//       a rolling run of two columns: the header, a row per data row (its
//       label or number), the window columns on request, and every value's
//       bits (an empty field for NaN);
//   cli_check pairs CSV --columns A,B,... [--against C] --period P [options]
//       the long CSV of many pairs, pair after pair;
//   cli_check matrix CSV --columns A,B,... [--against C] [options]
//       the CSV of --matrix;
//   cli_check table OUT --columns X,Y [--shift S] [--period P]
//                       [--x-backward] [--y-backward] [options]
//       the table of one window.
//
// Options: --rows N (of the data file), --cells LIST (names such as
// Pearson.Coefficient, or "all": every output of every measure, the
// default), --min-periods M, --missing POLICY (default omit), --rules
// statistic|library (default statistic: a window in which x or y takes a
// single value is empty; on a matrix's diagonal only the coefficient, 1, is
// compared), --newest-first, --label, --window-columns. The engine's Kendall
// statistics (TieCorrectedZ, TieCorrectedSignificance, ExactSignificance,
// PValue) are worked out here from their definitions and compared within
// 1e-9 relative, not by their bits.
// Exits 0 when everything matches, 1 otherwise, naming each difference.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "duostat.h"
#include "reference_windows.h"

namespace {

using reference::Policy;

constexpr int ROWS = 40;

// The missing cells of every 40 rows: (row % 40, column, text).
struct Gap {
    int row;
    int column;  // 0 x, 1 y, 2 z
    const char* text;
};
const Gap GAPS[] = {{5, 0, "NA"}, {9, 1, ""}, {30, 2, "null"}, {33, 0, "nan"}, {36, 1, "N/A"}, {37, 2, "Null"}};

// The series: quotients of small integers by 7, 11 and 13, so that almost
// every value needs 17 digits; ties in each column; NaN where GAPS has a
// missing cell.
std::vector<std::vector<double>> Series(int rows) {
    std::uint32_t state = 12345u;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<std::vector<double>> s(3, std::vector<double>(static_cast<std::size_t>(rows)));
    for (int i = 0; i < rows; ++i) {
        const double a = static_cast<double>(static_cast<int>(next() % 200001u) - 100000) / 7.0;
        s[0][i] = a;
        s[1][i] = a / 3.0 + static_cast<double>(next() % 1001u) / 11.0;
        s[2][i] = -a / 5.0 + static_cast<double>(next() % 2001u) / 13.0;
    }
    for (int base = 0; base + 40 <= rows; base += 40) {
        s[0][base + 13] = s[0][base + 12];
        s[1][base + 8] = s[1][base + 7];
        s[2][base + 21] = s[2][base + 20];
    }
    for (int i = 0; i < rows; ++i) {
        for (const Gap& g : GAPS) {
            if (i % 40 == g.row) s[static_cast<std::size_t>(g.column)][static_cast<std::size_t>(i)] = reference::NaN();
        }
    }
    return s;
}

const char* GapText(int row, int column) {
    for (const Gap& g : GAPS) {
        if (row % 40 == g.row && column == g.column) return g.text;
    }
    return nullptr;
}

int WriteExtremes(const std::string& path, int rows) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return 1;
    std::uint32_t state = 777u;
    auto uniform = [&]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    };
    std::fprintf(file, "t,x,y\n");
    for (int i = 0; i < rows; ++i) {
        const double x = uniform();
        const double y = i >= 500 && i <= 520 ? x : i >= 1000 && i <= 1020 ? -x : 0.3 * x + uniform();
        std::fprintf(file, "r%04d,%.17g,%.17g\n", i, x, y);
    }
    return std::fclose(file) == 0 ? 0 : 1;
}

int WriteData(const std::string& path, int rows, bool semicolon) {
    const std::vector<std::vector<double>> s = Series(rows);
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        std::fprintf(stderr, "cli_check: cannot write %s\n", path.c_str());
        return 1;
    }
    const char separator = semicolon ? ';' : ',';
    std::fprintf(file, "bar%cx%cy%cz\n", separator, separator, separator);
    for (int i = 0; i < rows; ++i) {
        std::fprintf(file, "b%02d", i);
        for (int c = 0; c < 3; ++c) {
            const double v = s[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
            std::string text;
            if (const char* gap = GapText(i, c)) {
                text = gap;
            } else {
                char digits[40];
                std::snprintf(digits, sizeof digits, "%.17g", v);
                // The file must hold the series exactly, or the check proves nothing.
                const double back = std::strtod(digits, nullptr);
                if (std::memcmp(&back, &v, sizeof v) != 0) {
                    std::fprintf(stderr, "cli_check: row %d does not print exactly\n", i);
                    return 1;
                }
                text = digits;
                if (semicolon) {
                    for (char& ch : text) {
                        if (ch == '.') ch = ',';
                    }
                }
            }
            std::fprintf(file, "%c%s", separator, text.c_str());
        }
        std::fprintf(file, "\n");
    }
    return std::fclose(file) == 0 ? 0 : 1;
}

// A value that the program computes: an output of a measure.
struct Cell {
    std::string name;  // "Kendall.TieCorrectedZ"
    int measure;
    int output;
};

const char* const MEASURES[] = {"Pearson", "Kendall", "Spearman"};
// Each measure's outputs by number, as the library's header lists them.
#define DUOSTAT_CLI_CHECK_NAME(output) #output,
const std::vector<std::vector<const char*>> LIBRARY_OUTPUTS = {
    {DUOSTAT_PEARSON_OUTPUTS(DUOSTAT_CLI_CHECK_NAME)},
    {DUOSTAT_KENDALL_OUTPUTS(DUOSTAT_CLI_CHECK_NAME)},
    {DUOSTAT_SPEARMAN_OUTPUTS(DUOSTAT_CLI_CHECK_NAME)},
};
#undef DUOSTAT_CLI_CHECK_NAME
const std::map<std::string, int> KENDALL_STATISTICS = {
    {"TieCorrectedZ", 100}, {"TieCorrectedSignificance", 101}, {"ExactSignificance", 102}, {"PValue", 103}};

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::stringstream stream(text);
    while (std::getline(stream, part, separator)) parts.push_back(part);
    if (!text.empty() && text.back() == separator) parts.push_back("");
    return parts;
}

bool ParseCells(const std::string& list, std::vector<Cell>& cells) {
    for (int m = 0; m < 3 && list == "all"; ++m) {
        for (std::size_t k = 0; k < LIBRARY_OUTPUTS[m].size(); ++k) {
            cells.push_back(Cell{std::string(MEASURES[m]) + "." + LIBRARY_OUTPUTS[m][k], m, static_cast<int>(k)});
        }
        // The engine's statistics follow the library's outputs, in number order.
        std::vector<std::pair<int, std::string>> statistics;
        for (const auto& statistic : KENDALL_STATISTICS) statistics.emplace_back(statistic.second, statistic.first);
        std::sort(statistics.begin(), statistics.end());
        for (const auto& statistic : statistics) {
            if (m == 1) cells.push_back(Cell{std::string(MEASURES[m]) + "." + statistic.second, m, statistic.first});
        }
    }
    if (list == "all") return true;
    for (const std::string& name : Split(list, ',')) {
        const std::size_t dot = name.find('.');
        int measure = -1, output = -1;
        for (int m = 0; m < 3; ++m) {
            if (name.substr(0, dot) == MEASURES[m]) measure = m;
        }
        if (measure < 0 || dot == std::string::npos) return false;
        const std::string kind = name.substr(dot + 1);
        for (std::size_t k = 0; k < LIBRARY_OUTPUTS[measure].size(); ++k) {
            if (kind == LIBRARY_OUTPUTS[measure][k]) output = static_cast<int>(k);
        }
        if (measure == 1 && KENDALL_STATISTICS.count(kind)) output = KENDALL_STATISTICS.at(kind);
        if (output < 0) return false;
        cells.push_back(Cell{name, measure, output});
    }
    return true;
}

// Kendall's S of a window without missing values, with the tie sums that
// its tie-corrected variance needs.
struct KendallCounts {
    double s = 0;
    double n = 0;
    double t1 = 0, t2 = 0, t3 = 0;  // sums over x's ties of t(t-1)(2t+5), t(t-1)(t-2), t(t-1)
    double u1 = 0, u2 = 0, u3 = 0;  // the same over y's
    bool tied = false;
};

KendallCounts CountPairs(const std::vector<double>& x, const std::vector<double>& y) {
    KendallCounts k;
    const std::size_t n = x.size();
    k.n = static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const double a = (x[i] > x[j]) - (x[i] < x[j]);
            const double b = (y[i] > y[j]) - (y[i] < y[j]);
            k.s += a * b;
        }
    }
    auto ties = [&](const std::vector<double>& v, double& f1, double& f2, double& f3) {
        std::map<double, double> counts;
        for (double e : v) counts[e] += 1;
        for (const auto& c : counts) {
            const double t = c.second;
            f1 += t * (t - 1) * (2 * t + 5);
            f2 += t * (t - 1) * (t - 2);
            f3 += t * (t - 1);
            k.tied = k.tied || t > 1;
        }
    };
    ties(x, k.t1, k.t2, k.t3);
    ties(y, k.u1, k.u2, k.u3);
    return k;
}

// The number of permutations of n with each number of inversions.
std::vector<double> InversionCounts(int n) {
    std::vector<double> counts = {1};
    for (int m = 2; m <= n; ++m) {
        std::vector<double> next(counts.size() + static_cast<std::size_t>(m - 1), 0.0);
        for (std::size_t i = 0; i < counts.size(); ++i) {
            for (int j = 0; j < m; ++j) next[i + static_cast<std::size_t>(j)] += counts[i];
        }
        counts = next;
    }
    return counts;
}

// The engine's Kendall statistics, from their definitions: S over the
// square root of its variance with ties in both series; its two-sided
// normal probability; without ties and for fewer than 50 pairs the share
// of permutations whose |S| is at least as large; the p-value to read, the
// exact one where there is one, else the normal one.
double KendallStatistic(int output, const std::vector<double>& x, const std::vector<double>& y) {
    const KendallCounts k = CountPairs(x, y);
    const double n = k.n;
    // The term of triple ties is 0 below three pairs, where its divisor is too.
    const double triples = n > 2 ? k.t2 * k.u2 / (9 * n * (n - 1) * (n - 2)) : 0.0;
    const double variance = (n * (n - 1) * (2 * n + 5) - k.t1 - k.u1) / 18 + triples + k.t3 * k.u3 / (2 * n * (n - 1));
    const double z = k.s / std::sqrt(variance);
    if (output == 100) return z;
    const double normal = std::erfc(std::fabs(z) / std::sqrt(2.0));
    if (output == 101) return normal;
    if (k.tied || x.size() >= 50) return output == 103 ? normal : reference::NaN();
    const std::vector<double> counts = InversionCounts(static_cast<int>(x.size()));
    // S = pairs - 2 * inversions.
    const double pairs = n * (n - 1) / 2;
    double total = 0, beyond = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        total += counts[i];
        if (std::fabs(pairs - 2 * static_cast<double>(i)) >= std::fabs(k.s) - 1e-9) beyond += counts[i];
    }
    return beyond / total;
}

// Whether x or y takes a single value among the pairs that a window
// computes on under the policy (a NaN handed to the library counting as
// one more value).
bool NoSpread(const std::vector<double>& xw, const std::vector<double>& yw, Policy policy) {
    std::vector<double> xs, ys;
    for (std::size_t k = 0; k < xw.size(); ++k) {
        if (policy == Policy::Omit && (std::isnan(xw[k]) || std::isnan(yw[k]))) continue;
        xs.push_back(xw[k]);
        ys.push_back(yw[k]);
    }
    auto single = [](const std::vector<double>& v) {
        for (double e : v) {
            if (!(e == v[0] || (std::isnan(e) && std::isnan(v[0])))) return false;
        }
        return true;
    };
    return !xs.empty() && (single(xs) || single(ys));
}

// The expected value of `cell` for the window (newest value first) under
// the policy and the rules.
double Expected(const Cell& cell, const std::vector<double>& xw, const std::vector<double>& yw, Policy policy,
                std::int64_t minPeriods, bool statistic) {
    if (cell.output < 100) {
        if (statistic && NoSpread(xw, yw, policy)) return reference::NaN();
        return reference::UnderPolicy(reference::ExportOf(cell.measure), cell.output, xw, yw, policy, minPeriods);
    }
    std::vector<double> xs, ys;
    for (std::size_t k = 0; k < xw.size(); ++k) {
        if (std::isnan(xw[k]) || std::isnan(yw[k])) continue;
        xs.push_back(xw[k]);
        ys.push_back(yw[k]);
    }
    if (policy != Policy::Omit && xs.size() < xw.size()) return reference::NaN();
    if (static_cast<std::int64_t>(xs.size()) < std::max<std::int64_t>(minPeriods, 2)) return reference::NaN();
    return KendallStatistic(cell.output, xs, ys);
}

struct Settings {
    std::string mode, path;
    int rows = ROWS;
    std::vector<std::string> columns;
    std::string against;
    std::vector<Cell> cells;
    std::int64_t period = -1, minPeriods = 0, shift = 0;
    Policy policy = Policy::Omit;
    bool statistic = true;
    bool newestFirst = false, label = false, windowColumns = false, xForward = true, yForward = true;
};

int problems = 0;
int finite = 0;  // values compared that are numbers: a check of empty fields alone proves little
void Problem(const Settings& s, int line, const std::string& what) {
    if (++problems <= 20) std::cerr << s.path << ":" << line << ": " << what << "\n";
}

// Compares a printed value with the expected one: the same bits (an empty
// field or "nan" for NaN), or for the engine's statistics within 1e-9.
void CompareValue(const Settings& s, int line, const Cell& cell, const std::string& text, double expected) {
    char shown[80];
    std::snprintf(shown, sizeof shown, "%.17g (%a)", expected, expected);
    if (text.empty() || text == "nan") {
        if (!std::isnan(expected)) Problem(s, line, cell.name + " is empty, expected " + shown);
        return;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    ++finite;
    if (*end != '\0') {
        Problem(s, line, cell.name + ": \"" + text + "\" is not a number");
        return;
    }
    const bool same = cell.output < 100 ? std::memcmp(&value, &expected, sizeof value) == 0
                                        : std::fabs(value - expected) <= 1e-9 * std::fabs(expected) + 1e-300;
    if (!same) Problem(s, line, cell.name + " is " + text + ", expected " + shown);
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

int ColumnIndex(const std::string& name) { return name == "x" ? 0 : name == "y" ? 1 : name == "z" ? 2 : -1; }

std::string RowName(const Settings& s, std::int64_t row) {
    if (!s.label) return std::to_string(row);
    char bar[24];
    std::snprintf(bar, sizeof bar, "b%02lld", static_cast<long long>(row));
    return bar;
}

// The window at `row` of a rolling run, newest value first.
void WindowAt(const Settings& s, const std::vector<double>& x, const std::vector<double>& y, std::int64_t row,
              std::vector<double>& xw, std::vector<double>& yw) {
    xw.clear();
    yw.clear();
    for (std::int64_t k = 0; k < s.period; ++k) {
        const std::int64_t r = s.newestFirst ? row + k : row - k;
        if (r < 0 || r >= s.rows) break;
        xw.push_back(x[static_cast<std::size_t>(r)]);
        yw.push_back(y[static_cast<std::size_t>(r)]);
    }
}

// The lines of one pair of a rolling run, from lines[first] on.
void CheckRolling(const Settings& s, const std::vector<std::string>& lines, std::size_t first, int a, int b) {
    const std::vector<std::vector<double>> data = Series(s.rows);
    const std::vector<double>& x = data[static_cast<std::size_t>(a)];
    const std::vector<double>& y = data[static_cast<std::size_t>(b)];
    const std::int64_t minPeriods = s.minPeriods > 0 ? s.minPeriods : s.period;
    std::vector<double> xw, yw;
    for (std::int64_t row = 0; row < s.rows; ++row) {
        const std::size_t index = first + static_cast<std::size_t>(row);
        const int line = static_cast<int>(index) + 1;
        if (index >= lines.size()) {
            Problem(s, line, "missing");
            return;
        }
        std::vector<std::string> fields = Split(lines[index], ',');
        std::vector<std::string> expected = {RowName(s, row)};
        if (s.mode == "pairs") {
            expected.push_back(std::string(1, "xyz"[a]));
            expected.push_back(std::string(1, "xyz"[b]));
        }
        WindowAt(s, x, y, row, xw, yw);
        if (s.windowColumns) {
            const std::int64_t n = static_cast<std::int64_t>(xw.size());
            const std::int64_t shift = s.newestFirst ? row : s.rows - 1 - row;
            const std::int64_t lo = s.newestFirst ? row : row - n + 1, hi = s.newestFirst ? row + n - 1 : row;
            for (std::int64_t v : {shift, n, lo, hi}) expected.push_back(std::to_string(v));
        }
        if (fields.size() != expected.size() + s.cells.size()) {
            Problem(s, line,
                    std::to_string(fields.size()) + " fields, expected " +
                        std::to_string(expected.size() + s.cells.size()));
            continue;
        }
        for (std::size_t k = 0; k < expected.size(); ++k) {
            if (fields[k] != expected[k]) Problem(s, line, "field " + fields[k] + ", expected " + expected[k]);
        }
        for (std::size_t c = 0; c < s.cells.size(); ++c) {
            CompareValue(s, line, s.cells[c], fields[expected.size() + c],
                         Expected(s.cells[c], xw, yw, s.policy, minPeriods, s.statistic));
        }
    }
}

std::string CellHeader(const Settings& s) {
    std::string text;
    for (const Cell& c : s.cells) text += "," + c.name;
    return text;
}

int Verify(const Settings& s) {
    const std::vector<std::string> lines = ReadLines(s.path);
    if (lines.empty()) {
        Problem(s, 0, "empty or unreadable");
        return 1;
    }
    const std::vector<std::vector<double>> data = Series(s.rows);
    std::vector<int> columns;
    for (const std::string& name : s.columns) columns.push_back(ColumnIndex(name));
    const int against = s.against.empty() ? -1 : ColumnIndex(s.against);
    std::size_t expectedLines = 0;

    if (s.mode == "rolling" || s.mode == "pairs") {
        std::string header = s.label ? "bar" : "row";
        if (s.mode == "pairs") header += ",x,y";
        if (s.windowColumns) header += ",shift,n,first,last";
        header += CellHeader(s);
        if (lines[0] != header) Problem(s, 1, "header \"" + lines[0] + "\", expected \"" + header + "\"");
        std::vector<std::pair<int, int>> pairs;
        if (s.mode == "rolling") {
            pairs.emplace_back(columns[0], columns[1]);
        } else if (against >= 0) {
            for (int c : columns) {
                if (c != against) pairs.emplace_back(against, c);
            }
        } else {
            for (std::size_t a = 0; a < columns.size(); ++a) {
                for (std::size_t b = a + 1; b < columns.size(); ++b) pairs.emplace_back(columns[a], columns[b]);
            }
        }
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            CheckRolling(s, lines, 1 + p * static_cast<std::size_t>(s.rows), pairs[p].first, pairs[p].second);
        }
        expectedLines = 1 + pairs.size() * static_cast<std::size_t>(s.rows);
    } else if (s.mode == "matrix") {
        const std::int64_t minPeriods = s.minPeriods > 0 ? s.minPeriods : 1;
        std::vector<int> others;
        for (int c : columns) {
            if (c != against) others.push_back(c);
        }
        auto value = [&](const Cell& cell, int a, int b) {
            const double v = Expected(cell, data[static_cast<std::size_t>(a)], data[static_cast<std::size_t>(b)],
                                      s.policy, minPeriods, s.statistic);
            return a == b && s.statistic && cell.output == 0 && !std::isnan(v) ? 1.0 : v;
        };
        // The statistic's diagonal is that of r = 1, whose other outputs are
        // the engine's to define: only the coefficient is compared there.
        auto compared = [&](const Cell& cell, int a, int b) { return a != b || !s.statistic || cell.output == 0; };
        if (against >= 0) {
            if (lines[0] != "column" + CellHeader(s)) Problem(s, 1, "header \"" + lines[0] + "\"");
            for (std::size_t j = 0; j < others.size() && j + 1 < lines.size(); ++j) {
                const std::vector<std::string> fields = Split(lines[j + 1], ',');
                if (fields.size() != 1 + s.cells.size() || fields[0] != std::string(1, "xyz"[others[j]])) {
                    Problem(s, static_cast<int>(j) + 2, "line \"" + lines[j + 1] + "\"");
                    continue;
                }
                for (std::size_t c = 0; c < s.cells.size(); ++c) {
                    if (!compared(s.cells[c], against, others[j])) continue;
                    CompareValue(s, static_cast<int>(j) + 2, s.cells[c], fields[1 + c],
                                 value(s.cells[c], against, others[j]));
                }
            }
            expectedLines = 1 + others.size();
        } else {
            std::string header = "output,column";
            for (int c : columns) header += std::string(",") + "xyz"[c];
            if (lines[0] != header) Problem(s, 1, "header \"" + lines[0] + "\", expected \"" + header + "\"");
            std::size_t index = 1;
            for (const Cell& cell : s.cells) {
                for (int a : columns) {
                    const int line = static_cast<int>(index) + 1;
                    if (index >= lines.size()) break;
                    const std::vector<std::string> fields = Split(lines[index++], ',');
                    if (fields.size() != 2 + columns.size() || fields[0] != cell.name ||
                        fields[1] != std::string(1, "xyz"[a])) {
                        Problem(s, line, "line \"" + lines[index - 1] + "\"");
                        continue;
                    }
                    for (std::size_t b = 0; b < columns.size(); ++b) {
                        if (!compared(cell, a, columns[b])) continue;
                        CompareValue(s, line, cell, fields[2 + b], value(cell, a, columns[b]));
                    }
                }
            }
            expectedLines = 1 + s.cells.size() * columns.size();
        }
    } else if (s.mode == "table") {
        // The window as the export takes it: n = min(period, rows - shift).
        const std::vector<double>& x = data[static_cast<std::size_t>(columns[0])];
        const std::vector<double>& y = data[static_cast<std::size_t>(columns[1])];
        const std::int64_t available = s.rows - s.shift;
        const std::int64_t n = s.period < 0 || s.period > available ? available : s.period;
        std::vector<double> xw, yw;
        for (std::int64_t k = 0; k < n; ++k) {
            xw.push_back(x[static_cast<std::size_t>(s.xForward ? s.shift + k : s.rows - 1 - s.shift - k)]);
            yw.push_back(y[static_cast<std::size_t>(s.yForward ? s.shift + k : s.rows - 1 - s.shift - k)]);
        }
        std::size_t head = 0;
        while (head < lines.size() && lines[head].compare(0, 8, "measure ") != 0) ++head;
        if (head == lines.size()) {
            Problem(s, 0, "no table");
            return 1;
        }
        auto words = [](const std::string& line) {
            std::vector<std::string> w;
            std::stringstream stream(line);
            for (std::string word; stream >> word;) w.push_back(word);
            return w;
        };
        const std::vector<std::string> kinds = words(lines[head]);
        int compared = 0;
        // The table ends at the first blank line; the notes under it name cells.
        std::size_t end = head + 1;
        while (end < lines.size() && !lines[end].empty()) ++end;
        for (std::size_t i = head + 1; i < end; ++i) {
            const std::vector<std::string> row = words(lines[i]);
            for (std::size_t k = 1; k < row.size() && k < kinds.size(); ++k) {
                if (row[k] == "-") continue;
                std::vector<Cell> one;
                if (!ParseCells(row[0] + "." + kinds[k], one)) {
                    Problem(s, static_cast<int>(i) + 1, "unknown cell " + row[0] + "." + kinds[k]);
                    continue;
                }
                CompareValue(s, static_cast<int>(i) + 1, one[0], row[k],
                             Expected(one[0], xw, yw, s.policy, 2, s.statistic));
                ++compared;
            }
        }
        if (compared != static_cast<int>(s.cells.size())) {
            Problem(s, 0,
                    std::to_string(compared) + " values in the table, expected " + std::to_string(s.cells.size()));
        }
        expectedLines = lines.size();
    } else {
        std::cerr << "cli_check: unknown mode " << s.mode << "\n";
        return 1;
    }
    if (finite == 0) Problem(s, 0, "no value but NaN to compare: the case proves nothing");
    if (lines.size() != expectedLines) {
        Problem(s, static_cast<int>(lines.size()),
                std::to_string(lines.size()) + " lines, expected " + std::to_string(expectedLines));
    }
    if (problems) {
        std::cerr << problems << " differences\n";
        return 1;
    }
    std::cout << s.path << ": every value matches the exports on the windows built here\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: cli_check data|rolling|pairs|matrix|table FILE [options]\n";
        return 1;
    }
    Settings s;
    s.mode = argv[1];
    s.path = argv[2];
    bool semicolon = false, extremes = false;
    std::string cells = "all";
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (option == "--rows") {
            s.rows = std::atoi(value().c_str());
        } else if (option == "--semicolon") {
            semicolon = true;
        } else if (option == "--extremes") {
            extremes = true;
            if (s.rows == ROWS) s.rows = 2000;
        } else if (option == "--columns") {
            s.columns = Split(value(), ',');
        } else if (option == "--against") {
            s.against = value();
        } else if (option == "--cells") {
            cells = value();
        } else if (option == "--period") {
            s.period = std::atoi(value().c_str());
        } else if (option == "--min-periods") {
            s.minPeriods = std::atoi(value().c_str());
        } else if (option == "--shift") {
            s.shift = std::atoi(value().c_str());
        } else if (option == "--missing") {
            const std::string p = value();
            s.policy = p == "propagate" ? Policy::Propagate : p == "library" ? Policy::Library : Policy::Omit;
        } else if (option == "--rules") {
            s.statistic = value() != "library";
        } else if (option == "--newest-first") {
            s.newestFirst = true;
        } else if (option == "--label") {
            s.label = true;
        } else if (option == "--window-columns") {
            s.windowColumns = true;
        } else if (option == "--x-backward") {
            s.xForward = false;
        } else if (option == "--y-backward") {
            s.yForward = false;
        } else {
            std::cerr << "cli_check: unknown option " << option << "\n";
            return 1;
        }
    }
    if (s.mode == "data") return extremes ? WriteExtremes(s.path, s.rows) : WriteData(s.path, s.rows, semicolon);
    if (!ParseCells(cells, s.cells)) {
        std::cerr << "cli_check: unknown cells " << cells << "\n";
        return 1;
    }
    return Verify(s);
}
