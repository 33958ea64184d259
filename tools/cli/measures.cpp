#include "measures.h"

#include <cctype>

#include "duostat.h"
#include "duostat_engine.h"
#include "failure.h"
#include "numbers.h"

namespace duostat_cli {

const MeasureInfo MEASURES[MEASURE_COUNT] = {
    {"Pearson", DUOSTAT_ENGINE_PEARSON},
    {"Kendall", DUOSTAT_ENGINE_KENDALL},
    {"Spearman", DUOSTAT_ENGINE_SPEARMAN},
};

namespace {
constexpr unsigned PEARSON = 1u << 0;
constexpr unsigned KENDALL = 1u << 1;
constexpr unsigned SPEARMAN = 1u << 2;
constexpr unsigned ALL_MEASURES = PEARSON | KENDALL | SPEARMAN;
}  // namespace

const OutputKindInfo OUTPUT_KINDS[OUTPUT_KIND_COUNT] = {
    {"Coefficient", "coefficient", Coefficient, ALL_MEASURES, true},
    {"FisherZ", "fisher_z", FisherZ, ALL_MEASURES, true},
    {"Significance", "significance", Significance, ALL_MEASURES, true},
    {"NormalScore", "normal_score", NormalScore, KENDALL, true},
    {"SquaredRankDiffSum", "squared_rank_diff_sum", SquaredRankDiffSum, SPEARMAN, true},
    {"ExpectedSquaredRankDiffSum", "expected_squared_rank_diff_sum", ExpectedSquaredRankDiffSum, SPEARMAN, true},
    {"SquaredRankDiffZ", "squared_rank_diff_z", SquaredRankDiffZ, SPEARMAN, true},
    {"TieCorrectedZ", "tie_corrected_z", DUOSTAT_ENGINE_KENDALL_TIE_SCORE, KENDALL, false},
    {"TieCorrectedSignificance", "tie_corrected_significance", DUOSTAT_ENGINE_KENDALL_TIE_P, KENDALL, false},
    {"ExactSignificance", "exact_significance", DUOSTAT_ENGINE_KENDALL_EXACT_P, KENDALL, false},
};

std::string CellName(const Cell& cell) {
    return std::string(MEASURES[cell.measure].name) + "." + OUTPUT_KINDS[cell.kind].name;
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
        const std::string key = NormalName(item);
        if (key == "all") {
            chosen |= ALL_MEASURES;
            continue;
        }
        int found = -1;
        for (int m = 0; m < MEASURE_COUNT; ++m) {
            if (key == NormalName(MEASURES[m].name)) found = m;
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
        const std::string key = NormalName(item);
        std::int32_t number = 0;
        bool matched = false;
        for (int k = 0; k < OUTPUT_KIND_COUNT; ++k) {
            const bool byName = (key == "all" && OUTPUT_KINDS[k].library) || key == NormalName(OUTPUT_KINDS[k].name);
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
