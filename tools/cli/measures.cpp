#include "measures.h"

#include <cctype>
#include <limits>

#include "failure.h"
#include "numbers.h"

namespace duostat_cli {

const MeasureInfo MEASURES[MEASURE_COUNT] = {
    {"Pearson", "pearson"},
    {"Kendall", "kendall"},
    {"Spearman", "spearman"},
};

namespace {
constexpr unsigned ALL_MEASURES = (1u << MEASURE_COUNT) - 1;

// Each measure's outputs as the library's header lists them, in the order
// of MEASURES, every name between two spaces: " Coefficient  FisherZ ...".
#define DUOSTAT_CLI_SPACED(kind) " " #kind " "
constexpr const char* OUTPUT_LISTS[MEASURE_COUNT] = {
    DUOSTAT_PEARSON_OUTPUTS(DUOSTAT_CLI_SPACED),
    DUOSTAT_KENDALL_OUTPUTS(DUOSTAT_CLI_SPACED),
    DUOSTAT_SPEARMAN_OUTPUTS(DUOSTAT_CLI_SPACED),
};
#define DUOSTAT_CLI_ONE(kind) +1
constexpr int LISTED_OUTPUTS = 0 DUOSTAT_PEARSON_OUTPUTS(DUOSTAT_CLI_ONE) DUOSTAT_KENDALL_OUTPUTS(DUOSTAT_CLI_ONE)
    DUOSTAT_SPEARMAN_OUTPUTS(DUOSTAT_CLI_ONE);

constexpr bool Contains(const char* text, const char* part) {
    for (; *text != '\0'; ++text) {
        int k = 0;
        while (part[k] != '\0' && text[k] == part[k]) ++k;
        if (part[k] == '\0') return true;
    }
    return false;
}

// The measures whose list holds the spaced name.
constexpr unsigned MeasuresListing(const char* spaced) {
    unsigned measures = 0;
    for (int m = 0; m < MEASURE_COUNT; ++m) measures |= Contains(OUTPUT_LISTS[m], spaced) ? 1u << m : 0u;
    return measures;
}

constexpr int MeasureCount(unsigned measures) {
    return measures == 0 ? 0 : static_cast<int>(measures & 1u) + MeasureCount(measures >> 1);
}
}  // namespace

// Every OutputKind, with the measures that list it.
#define DUOSTAT_CLI_KIND(kind) \
    { #kind, kind, MeasuresListing(DUOSTAT_CLI_SPACED(kind)) }
constexpr OutputKindInfo OUTPUT_KINDS[OUTPUT_KIND_COUNT] = {
    DUOSTAT_CLI_KIND(Coefficient),        DUOSTAT_CLI_KIND(FisherZ),
    DUOSTAT_CLI_KIND(Significance),       DUOSTAT_CLI_KIND(NormalScore),
    DUOSTAT_CLI_KIND(SquaredRankDiffSum), DUOSTAT_CLI_KIND(ExpectedSquaredRankDiffSum),
    DUOSTAT_CLI_KIND(SquaredRankDiffZ),
};

namespace {
constexpr int CountListings() {
    int listings = 0;
    for (const OutputKindInfo& kind : OUTPUT_KINDS) listings += MeasureCount(kind.measures);
    return listings;
}
static_assert(CountListings() == LISTED_OUTPUTS, "every output that the header lists is one of the kinds here");
}  // namespace

std::string CellName(const Cell& cell) {
    return std::string(MEASURES[cell.measure].name) + "." + OUTPUT_KINDS[cell.kind].name;
}

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        items.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

std::string OutputsOf(int measure) {
    std::string text;
    for (const OutputKindInfo& kind : OUTPUT_KINDS) {
        if (!(kind.measures & (1u << measure))) continue;
        text += (text.empty() ? "" : ", ") + std::to_string(kind.number) + " " + kind.name;
    }
    return text;
}

}  // namespace

std::vector<Cell> SelectCells(const std::string& measures, const std::string& outputs) {
    unsigned chosen = 0;
    unsigned named = 0;  // measures named explicitly rather than through "all"
    for (const std::string& item : SplitList(measures)) {
        const std::string key = Lower(item);
        if (key == "all") {
            chosen |= ALL_MEASURES;
            continue;
        }
        int found = -1;
        for (int m = 0; m < MEASURE_COUNT; ++m) {
            if (key == MEASURES[m].key) found = m;
        }
        if (found < 0) {
            throw UsageError("--measure: unknown measure \"" + item + "\" (pearson, kendall, spearman or all)");
        }
        chosen |= 1u << found;
        named |= 1u << found;
    }

    // wanted[m] has bit k set when OUTPUT_KINDS[k] is asked of measure m.
    unsigned wanted[MEASURE_COUNT] = {};
    for (const std::string& item : SplitList(outputs)) {
        const std::string key = Lower(item);
        std::int32_t number = 0;
        bool matched = false;
        for (int k = 0; k < OUTPUT_KIND_COUNT; ++k) {
            const bool byName = key == "all" || key == Lower(OUTPUT_KINDS[k].name);
            const bool byNumber = ParseInteger(item, number) && number == OUTPUT_KINDS[k].number;
            if (!byName && !byNumber) continue;
            for (int m = 0; m < MEASURE_COUNT; ++m) {
                if ((chosen & (1u << m)) && (OUTPUT_KINDS[k].measures & (1u << m))) {
                    wanted[m] |= 1u << k;
                    matched = true;
                }
            }
        }
        if (!matched) {
            std::string known;
            for (int m = 0; m < MEASURE_COUNT; ++m) {
                if (chosen & (1u << m)) known += std::string("; ") + MEASURES[m].name + ": " + OutputsOf(m);
            }
            throw UsageError("--output: \"" + item + "\" is not an output of the chosen measures" + known);
        }
    }
    for (int m = 0; m < MEASURE_COUNT; ++m) {
        if ((named & (1u << m)) && wanted[m] == 0) {
            throw UsageError(std::string("--output: none of \"") + outputs + "\" is an output of " + MEASURES[m].name +
                             " (" + OutputsOf(m) + ")");
        }
    }

    std::vector<Cell> cells;
    for (int m = 0; m < MEASURE_COUNT; ++m) {
        for (int k = 0; k < OUTPUT_KIND_COUNT; ++k) {
            if (wanted[m] & (1u << k)) cells.push_back(Cell{m, k});
        }
    }
    return cells;
}

Window WindowOf(std::int32_t length, const CallShape& shape) {
    Window w;
    // As the library forms it: the difference in 32-bit arithmetic, the
    // smaller of it and the period.
    const std::int32_t remaining = length - shape.shift;
    w.n = remaining < shape.period ? remaining : shape.period;
    w.guarded = length <= 5 || w.n <= 1;
    if (w.n >= 1) {
        const std::int32_t last = w.n - 1;
        w.xFirst = shape.xForward ? shape.shift : length - 1 - shape.shift;
        w.xLast = shape.xForward ? w.xFirst + last : w.xFirst - last;
        w.yFirst = shape.yForward ? shape.shift : length - 1 - shape.shift;
        w.yLast = shape.yForward ? w.yFirst + last : w.yFirst - last;
    }
    return w;
}

void RequireMeasurableWindow(const std::string& source, std::int32_t length, const CallShape& shape, bool rolling) {
    auto plural = [](std::int32_t count, const char* one, const char* many) {
        return std::to_string(count) + " " + (count == 1 ? one : many);
    };
    if (length <= 5) {
        throw InputError(source, 0, 0,
                         plural(length, "row", "rows") +
                             " of data: the measures need at least 6 (and a window of at least 2 pairs)");
    }
    if (shape.shift >= length) {
        throw UsageError("--shift " + std::to_string(shape.shift) + " is past the last of the " +
                         std::to_string(length) + " rows of data");
    }
    const Window window = WindowOf(length, shape);
    if (!rolling && window.guarded) {
        throw UsageError("--shift " + std::to_string(shape.shift) + " leaves a window of " +
                         plural(window.n, "pair", "pairs") + ": the measures need at least 2");
    }
}

std::vector<double> Evaluate(const Exports& exports, const std::vector<Cell>& cells, const std::vector<double>& x,
                             const std::vector<double>& y, const CallShape& shape) {
    const std::int32_t length = static_cast<std::int32_t>(x.size());
    std::vector<double> values;
    values.reserve(cells.size());
    for (const Cell& cell : cells) {
        const MeasureFunction function = exports.functions[cell.measure];
        if (!function) {
            values.push_back(std::numeric_limits<double>::quiet_NaN());
            continue;
        }
        values.push_back(function(x.data(), shape.xForward ? 1 : 0, y.data(), shape.yForward ? 1 : 0, length,
                                  shape.shift, shape.period, OUTPUT_KINDS[cell.kind].number));
    }
    return values;
}

}  // namespace duostat_cli
