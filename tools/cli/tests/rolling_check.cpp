// End-to-end check of a rolling run. Two modes:
//
//   rolling_check data FILE [ROWS]
//       writes the test series as CSV: a text column "bar" (b00, b01, ...),
//       then x and y, 40 rows (or ROWS) of values with full 53-bit
//       mantissas, ties and a NaN;
//   rolling_check verify CSV MEASURES PERIOD SHIFT X_FORWARD Y_FORWARD [--label] [--full-windows]
//       reads the CSV that `duostat --rolling` wrote from the 40-row file
//       and compares every row with direct calls of the library's functions
//       (loaded here, as a host would) on the same series: the shifts, the
//       label (with --label: the bar of the x window's newest row), the
//       window's n and indices, and the bits of every value. With
//       --full-windows the run must stop at the last window of PERIOD rows.
//
// MEASURES is a comma-separated list of exported names; the run must have
// asked for every output of each, in the order of the library's selectors.
// Exits 0 when everything matches, 1 otherwise, naming each difference.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "duostat.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using Measure = double(DUOSTAT_CALL*)(const double*, int32_t, const double*, int32_t, int32_t, int32_t, int32_t,
                                      int32_t);

constexpr int ROWS = 40;  // of the file that verify checks

// The series: quotients of small integers by 7 and 11, so that almost every
// value needs 17 digits; x[12] = x[13] and y[7] = y[8] are ties; x[25] is a
// NaN, which every window over it carries into Pearson's results.
void Series(std::vector<double>& x, std::vector<double>& y, int rows = ROWS) {
    std::uint32_t state = 12345u;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    x.clear();
    y.clear();
    for (int i = 0; i < rows; ++i) {
        const double a = static_cast<double>(static_cast<int>(next() % 200001u) - 100000) / 7.0;
        const double noise = static_cast<double>(next() % 1001u) / 11.0;
        x.push_back(a);
        y.push_back(a / 3.0 + noise);
    }
    x[13] = x[12];
    y[8] = y[7];
    x[25] = std::nan("");
}

int WriteData(const char* path, int rows) {
    std::vector<double> x, y;
    Series(x, y, rows);
    std::FILE* file = std::fopen(path, "w");
    if (!file) {
        std::fprintf(stderr, "rolling_check: cannot write %s\n", path);
        return 1;
    }
    std::fprintf(file, "\"bar\",\"x\",\"y\"\n");
    for (int i = 0; i < rows; ++i) {
        char xs[40], ys[40];
        std::snprintf(xs, sizeof xs, "%.17g", x[i]);
        std::snprintf(ys, sizeof ys, "%.17g", y[i]);
        if (std::isnan(x[i])) std::snprintf(xs, sizeof xs, "nan");
        // The file must hold the series exactly, or the check proves nothing.
        const double xBack = std::strtod(xs, nullptr), yBack = std::strtod(ys, nullptr);
        if ((!std::isnan(x[i]) && std::memcmp(&xBack, &x[i], sizeof xBack) != 0) ||
            std::memcmp(&yBack, &y[i], sizeof yBack) != 0) {
            std::fprintf(stderr, "rolling_check: row %d does not print exactly\n", i);
            return 1;
        }
        std::fprintf(file, "b%02d,%s,%s\n", i, xs, ys);
    }
    return std::fclose(file) == 0 ? 0 : 1;
}

struct ExportInfo {
    const char* name;
    std::vector<const char*> outputs;  // by selector value
};

const ExportInfo EXPORTS[] = {
    {"Pearson", {"Coefficient", "FisherZ", "Significance"}},
    {"Kendall", {"Coefficient", "FisherZ", "Significance", "NormalScore"}},
    {"Spearman",
     {"Coefficient", "FisherZ", "Significance", "SquaredRankDiffSum", "ExpectedSquaredRankDiffSum",
      "SquaredRankDiffZ"}},
};

Measure Load(const char* name) {
#if defined(_WIN32)
    static HMODULE module = LoadLibraryA(DUOSTAT_LIBRARY_NAME);
    return module ? reinterpret_cast<Measure>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
#else
    static void* module = dlopen(DUOSTAT_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
    return module ? reinterpret_cast<Measure>(dlsym(module, name)) : nullptr;
#endif
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) parts.push_back(part);
    if (!text.empty() && text.back() == separator) parts.push_back("");
    return parts;
}

bool SameBits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// One value column expected in the CSV.
struct Column {
    std::string name;
    Measure function;
    int output;
};

int Verify(int argc, char** argv) {
    const char* csvPath = argv[2];
    const std::vector<std::string> measures = Split(argv[3], ',');
    const int32_t period = std::atoi(argv[4]);
    const int32_t firstShift = std::atoi(argv[5]);
    const int32_t xForward = std::atoi(argv[6]);
    const int32_t yForward = std::atoi(argv[7]);
    bool labelled = false, fullWindows = false;
    for (int i = 8; i < argc; ++i) {
        if (std::strcmp(argv[i], "--label") == 0) {
            labelled = true;
        } else if (std::strcmp(argv[i], "--full-windows") == 0) {
            fullWindows = true;
        } else {
            std::cerr << "rolling_check: unknown option " << argv[i] << "\n";
            return 1;
        }
    }

    std::vector<Column> columns;
    std::string expectedHeader =
        labelled ? "shift,bar,n,x_first,x_last,y_first,y_last" : "shift,n,x_first,x_last,y_first,y_last";
    for (const std::string& measure : measures) {
        const ExportInfo* info = nullptr;
        for (const ExportInfo& e : EXPORTS) {
            if (measure == e.name) info = &e;
        }
        if (!info) {
            std::cerr << "rolling_check: unknown measure " << measure << "\n";
            return 1;
        }
        const Measure function = Load(info->name);
        if (!function) {
            std::cerr << "rolling_check: the library has no " << info->name << "\n";
            return 1;
        }
        for (std::size_t k = 0; k < info->outputs.size(); ++k) {
            const std::string name = std::string(info->name) + "." + info->outputs[k];
            expectedHeader += "," + name;
            columns.push_back(Column{name, function, static_cast<int>(k)});
        }
    }

    std::ifstream csv(csvPath, std::ios::binary);
    if (!csv) {
        std::cerr << "rolling_check: cannot read " << csvPath << "\n";
        return 1;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(csv, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }

    std::vector<double> x, y;
    Series(x, y);
    int problems = 0;
    auto problem = [&](int line, const std::string& what) {
        if (++problems <= 20) std::cerr << csvPath << ":" << line << ": " << what << "\n";
    };

    const int expectedRows = fullWindows ? ROWS - period + 1 - firstShift : ROWS - firstShift;
    if (lines.empty() || lines[0] != expectedHeader) {
        problem(
            1, "header is \"" + (lines.empty() ? std::string() : lines[0]) + "\", expected \"" + expectedHeader + "\"");
    }
    if (static_cast<int>(lines.size()) != expectedRows + 1) {
        problem(static_cast<int>(lines.size()),
                std::to_string(lines.size() - 1) + " rows, expected " + std::to_string(expectedRows));
    }
    int compared = 0;
    for (int r = 0; r < expectedRows && r + 1 < static_cast<int>(lines.size()); ++r) {
        const int line = r + 2;
        std::vector<std::string> fields = Split(lines[r + 1], ',');
        const int32_t shift = firstShift + r;
        if (labelled && fields.size() > 1) {
            char bar[16];
            std::snprintf(bar, sizeof bar, "b%02d", xForward ? shift : ROWS - 1 - shift);
            if (fields[1] != bar) problem(line, "label " + fields[1] + ", expected " + bar);
            fields.erase(fields.begin() + 1);
        }
        if (fields.size() != 6 + columns.size()) {
            problem(line, std::to_string(fields.size()) + " fields");
            continue;
        }
        // The window as the library defines it, worked out here.
        const int32_t n = ROWS - shift < period ? ROWS - shift : period;
        const int32_t xFirst = xForward ? shift : ROWS - 1 - shift;
        const int32_t yFirst = yForward ? shift : ROWS - 1 - shift;
        const int32_t xLast = xForward ? xFirst + n - 1 : xFirst - (n - 1);
        const int32_t yLast = yForward ? yFirst + n - 1 : yFirst - (n - 1);
        const int32_t expected[6] = {shift, n, xFirst, xLast, yFirst, yLast};
        static const char* const names[6] = {"shift", "n", "x_first", "x_last", "y_first", "y_last"};
        for (int k = 0; k < 6; ++k) {
            if (fields[k] != std::to_string(expected[k])) {
                problem(line, std::string(names[k]) + " is " + fields[k] + ", expected " + std::to_string(expected[k]));
            }
        }
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string& text = fields[6 + c];
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            const double direct =
                columns[c].function(x.data(), xForward, y.data(), yForward, ROWS, shift, period, columns[c].output);
            if (text.empty() || *end != '\0') {
                problem(line, columns[c].name + ": \"" + text + "\" is not a number");
            } else if (!SameBits(value, direct)) {
                char shown[80];
                std::snprintf(shown, sizeof shown, "%.17g (%a)", direct, direct);
                problem(line, columns[c].name + " is " + text + ", a direct call gives " + shown);
            }
            ++compared;
        }
    }
    if (compared == 0) problem(0, "no values compared");
    if (problems) {
        std::cerr << problems << " differences\n";
        return 1;
    }
    std::cout << compared << " values in " << expectedRows << " rows match direct calls of the library\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "data") == 0) {
        return WriteData(argv[2], argc == 4 ? std::atoi(argv[3]) : ROWS);
    }
    if (argc >= 8 && std::strcmp(argv[1], "verify") == 0) return Verify(argc, argv);
    std::cerr << "usage: rolling_check data FILE [ROWS] | verify CSV MEASURES PERIOD SHIFT X_FORWARD Y_FORWARD "
                 "[--label] [--full-windows]\n";
    return 1;
}
