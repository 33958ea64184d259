#include "measures.h"

#include <cctype>

#include "duostat.h"
#include "duostat_engine.h"
#include "failure.h"
#include "numbers.h"

namespace duostat_cli {

namespace {
constexpr int MEASURE_COUNT = 3;
struct KindRow {
    const char* name;
    const char* snake;
    int number;
    unsigned measures;
    bool library;
};
constexpr unsigned KENDALL = 1u << 1;  // as MEASURES orders the measures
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

// The measures whose list in the header holds the spaced name.
constexpr unsigned MeasuresListing(const char* spaced) {
    unsigned measures = 0;
    for (int m = 0; m < MEASURE_COUNT; ++m) measures |= Contains(OUTPUT_LISTS[m], spaced) ? 1u << m : 0u;
    return measures;
}

constexpr int BitCount(unsigned measures) {
    return measures == 0 ? 0 : static_cast<int>(measures & 1u) + BitCount(measures >> 1);
}
}  // namespace

// The library's outputs with the measures that the header's table lists each
// of them for, then the engine's own statistics.
namespace {
#define DUOSTAT_CLI_LIBRARY_KIND(kind, snake) \
    { #kind, snake, kind, MeasuresListing(DUOSTAT_CLI_SPACED(kind)), true }
constexpr KindRow OUTPUT_KINDS[] = {
    DUOSTAT_CLI_LIBRARY_KIND(Coefficient, "coefficient"),
    DUOSTAT_CLI_LIBRARY_KIND(FisherZ, "fisher_z"),
    DUOSTAT_CLI_LIBRARY_KIND(Significance, "significance"),
    DUOSTAT_CLI_LIBRARY_KIND(NormalScore, "normal_score"),
    DUOSTAT_CLI_LIBRARY_KIND(SquaredRankDiffSum, "squared_rank_diff_sum"),
    DUOSTAT_CLI_LIBRARY_KIND(ExpectedSquaredRankDiffSum, "expected_squared_rank_diff_sum"),
    DUOSTAT_CLI_LIBRARY_KIND(SquaredRankDiffZ, "squared_rank_diff_z"),
    {"TieCorrectedZ", "tie_corrected_z", DUOSTAT_ENGINE_KENDALL_TIE_SCORE, KENDALL, false},
    {"TieCorrectedSignificance", "tie_corrected_significance", DUOSTAT_ENGINE_KENDALL_TIE_P, KENDALL, false},
    {"ExactSignificance", "exact_significance", DUOSTAT_ENGINE_KENDALL_EXACT_P, KENDALL, false},
};

constexpr int CountLibraryListings() {
    int listings = 0;
    for (const KindRow& kind : OUTPUT_KINDS) listings += kind.library ? BitCount(kind.measures) : 0;
    return listings;
}
static_assert(CountLibraryListings() == LISTED_OUTPUTS,
              "every output that the header lists is one of the library's kinds here");
}  // namespace

const std::vector<MeasureInfo>& Measures() {
    static const std::vector<MeasureInfo> measures = {{"Pearson", DUOSTAT_ENGINE_PEARSON},
                                                      {"Kendall", DUOSTAT_ENGINE_KENDALL},
                                                      {"Spearman", DUOSTAT_ENGINE_SPEARMAN}};
    return measures;
}

const std::vector<OutputKindInfo>& OutputKinds() {
    static const std::vector<OutputKindInfo> kinds = [] {
        std::vector<OutputKindInfo> list;
        for (const KindRow& k : OUTPUT_KINDS) list.push_back({k.name, k.snake, k.number, k.measures, k.library});
        return list;
    }();
    return kinds;
}

std::string CellName(const Cell& cell) {
    return std::string(Measures()[cell.measure].name) + "." + OutputKinds()[cell.kind].name;
}

std::string NormalName(const std::string& name) {
    std::string normal;
    for (char c : name) {
        if (c == '_' || c == '-') continue;
        normal += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return normal;
}

namespace {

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

// The index into Measures() of the engine's measure `engine`.
int MeasureIndex(std::int32_t engine) {
    for (int m = 0; m < MeasureCount(); ++m) {
        if (Measures()[m].engine == engine) return m;
    }
    return -1;
}

// The engine's refusal of `item` as an output of measure m, in its words.
std::string OutputRefusal(int m, const std::string& item) {
    std::int32_t output = 0;
    DuostatWhere where{};
    return EngineRefusal(DuostatFindOutput(Measures()[m].engine, item.c_str(), &output, &where), where, item.c_str())
        .what();
}

// The index into OutputKinds() of `item` (a name, which the engine finds,
// or a number) as an output of measure m, or -1.
int KindOf(int m, const std::string& item) {
    std::int32_t number = 0;
    DuostatWhere where{};
    const bool byNumber = ParseInteger(item, number);
    if (!byNumber && DuostatFindOutput(Measures()[m].engine, item.c_str(), &number, &where) != DUOSTAT_ENGINE_OK) {
        return -1;
    }
    for (int k = 0; k < KindCount(); ++k) {
        if (OutputKinds()[k].number == number && (OutputKinds()[k].measures & (1u << m))) return k;
    }
    return -1;
}

}  // namespace

std::vector<Cell> SelectCells(const std::string& measures, const std::string& outputs) {
    const unsigned every = (1u << MeasureCount()) - 1;
    unsigned chosen = 0;
    unsigned named = 0;  // measures named explicitly rather than through "all"
    for (const std::string& item : SplitList(measures)) {
        if (NormalName(item) == "all") {
            chosen = every;
            continue;
        }
        std::int32_t engine = 0;
        DuostatWhere where{};
        const std::int32_t status = DuostatFindMeasure(item.c_str(), &engine, &where);
        if (status != DUOSTAT_ENGINE_OK) {
            throw UsageError(std::string(EngineRefusal(status, where, item.c_str()).what()) + " (or all)");
        }
        chosen |= 1u << MeasureIndex(engine);
        named |= 1u << MeasureIndex(engine);
    }

    // wanted[m] has bit k set when OutputKinds()[k] is asked of measure m;
    // missed[m] is the first item that measure m does not have.
    const std::size_t count = static_cast<std::size_t>(MeasureCount());
    std::vector<unsigned> wanted(count);
    std::vector<std::string> missed(count);
    std::vector<bool> missing(count);
    for (const std::string& item : SplitList(outputs)) {
        const bool all = NormalName(item) == "all";
        bool matched = false;
        for (std::size_t m = 0; m < count; ++m) {
            if (!(chosen & (1u << m))) continue;
            for (int k = 0; k < KindCount(); ++k) {
                // "all": the library's outputs, as the program has always given.
                const OutputKindInfo& kind = OutputKinds()[k];
                if (all && kind.library && (kind.measures & (1u << m))) wanted[m] |= 1u << k;
            }
            const int k = all ? -1 : KindOf(static_cast<int>(m), item);
            if (k >= 0) wanted[m] |= 1u << k;
            matched = matched || all || k >= 0;
            if (!all && k < 0 && !missing[m]) {
                missing[m] = true;
                missed[m] = item;
            }
        }
        if (!matched) {
            // In the engine's words for each chosen measure.
            std::string words;
            for (std::size_t m = 0; m < count; ++m) {
                if (chosen & (1u << m)) words += (words.empty() ? "" : "; ") + OutputRefusal(static_cast<int>(m), item);
            }
            throw UsageError(words);
        }
    }
    for (std::size_t m = 0; m < count; ++m) {
        if ((named & (1u << m)) && wanted[m] == 0) throw UsageError(OutputRefusal(static_cast<int>(m), missed[m]));
    }

    std::vector<Cell> cells;
    for (std::size_t m = 0; m < count; ++m) {
        for (int k = 0; k < KindCount(); ++k) {
            if (wanted[m] & (1u << k)) cells.push_back(Cell{static_cast<int>(m), k});
        }
    }
    return cells;
}

Window WindowOf(std::int64_t length, const CallShape& shape) {
    Window w;
    const std::int64_t remaining = shape.shift < length ? length - shape.shift : 0;
    w.n = shape.period < 0 || shape.period > remaining ? remaining : shape.period;
    if (w.n >= 1) {
        const std::int64_t last = w.n - 1;
        w.xFirst = shape.xForward ? shape.shift : length - 1 - shape.shift;
        w.xLast = shape.xForward ? w.xFirst + last : w.xFirst - last;
        w.yFirst = shape.yForward ? shape.shift : length - 1 - shape.shift;
        w.yLast = shape.yForward ? w.yFirst + last : w.yFirst - last;
    }
    return w;
}

}  // namespace duostat_cli
