#include "measures.h"

#include <algorithm>
#include <cctype>

#include "duostat_engine.h"
#include "failure.h"
#include "numbers.h"

namespace duostat_cli {

// The measures and their outputs are the engine's table's
// (DuostatEngineTable), built from the library's header and the engine's
// own statistics; the program keeps no list of them.
const std::vector<MeasureInfo>& Measures() {
    static const std::vector<MeasureInfo> measures = [] {
        const DuostatEngineTableData& table = *DuostatEngineTable();
        std::vector<MeasureInfo> list;
        for (std::int32_t m = 0; m < table.measureCount; ++m) {
            list.push_back({table.measures[m].exportName, table.measures[m].name, table.measures[m].number});
        }
        return list;
    }();
    return measures;
}

const std::vector<OutputKindInfo>& OutputKinds() {
    static const std::vector<OutputKindInfo> kinds = [] {
        // One kind per name, with the measures that have it ...
        const DuostatEngineTableData& table = *DuostatEngineTable();
        std::vector<OutputKindInfo> list;
        for (std::int32_t m = 0; m < table.measureCount; ++m) {
            const DuostatTableMeasure& measure = table.measures[m];
            for (std::int32_t k = 0; k < measure.outputCount; ++k) {
                const DuostatTableOutput& output = measure.outputs[k];
                auto kind = std::find_if(list.begin(), list.end(),
                                         [&](const OutputKindInfo& known) { return known.snake == output.key; });
                if (kind == list.end()) {
                    list.push_back({output.name, output.key, output.number, 0u, output.library != 0});
                    kind = list.end() - 1;
                }
                kind->measures |= 1u << m;
            }
        }
        // ... in the order of their numbers, the first measure's first where
        // two measures give one number different outputs.
        std::stable_sort(list.begin(), list.end(),
                         [](const OutputKindInfo& a, const OutputKindInfo& b) { return a.number < b.number; });
        return list;
    }();
    return kinds;
}

std::string MeasureListText() {
    std::string text;
    for (int m = 0; m < MeasureCount(); ++m) text += (m > 0 ? ", " : "") + Measures()[m].key;
    return text;
}

std::string OutputListText() {
    std::string text;
    for (int m = 0; m < MeasureCount(); ++m) {
        text += (m > 0 ? "; " : "") + Measures()[m].name + ":";
        bool first = true, engine = false;
        for (const OutputKindInfo& kind : OutputKinds()) {
            if (!(kind.measures & (1u << m))) continue;
            // The engine's statistics come after the library's outputs.
            const char* separator = first ? " " : !kind.library && !engine ? " and the engine's " : ", ";
            engine = engine || !kind.library;
            text += separator + std::to_string(kind.number) + " " + kind.name;
            first = false;
        }
    }
    return text;
}

std::string CellName(const Cell& cell) {
    return std::string(Measures()[cell.measure].name) + "." + OutputKinds()[cell.kind].name;
}

const char* CellNote(const Cell& cell) {
    const bool kendall = Measures()[cell.measure].engine == DUOSTAT_ENGINE_KENDALL;
    return kendall && OutputKinds()[cell.kind].number == 2 ? "normal score, no tie correction" : "";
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
                // "all": every output the measure has, the library's and the engine's.
                const OutputKindInfo& kind = OutputKinds()[k];
                if (all && (kind.measures & (1u << m))) wanted[m] |= 1u << k;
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

std::int64_t CompletePairs(const double* x, const double* y, std::int64_t length, const CallShape& shape) {
    const Window w = WindowOf(length, shape);
    std::int64_t complete = 0;
    for (std::int64_t k = 0; k < w.n; ++k) {
        const double xv = x[w.xFirst + (shape.xForward ? k : -k)];
        const double yv = y[w.yFirst + (shape.yForward ? k : -k)];
        complete += xv == xv && yv == yv;
    }
    return complete;
}

}  // namespace duostat_cli
