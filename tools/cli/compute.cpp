/*
 * Turns run settings into engine plans, runs the engine over slices of the data and turns its
 * status codes into exceptions. PlanOf fills the plans from the settings, and Refuse or Check
 * deals with the status that comes back. The rolling runs go block by block: SliceOf finds the
 * rows that the block's windows read, the engine computes that whole slice, the positions before
 * the block are dropped, and the rest goes to `deliver`. Nothing is kept between calls; a run's
 * progress count lives in a ProgressShare on its own stack.
 */
#include "compute.h"

#include <algorithm>
#include <new>

#include "duostat_engine.h"
#include "failure.h"

namespace duostat_cli {

// A number that is none of the three named here gives Propagate; it is not reported as an error.
Missing MissingOf(std::int32_t engine) {
    switch (engine) {
    case DUOSTAT_MISSING_OMIT:
        return Missing::Omit;
    case DUOSTAT_MISSING_RAISE:
        return Missing::Raise;
    case DUOSTAT_MISSING_LIBRARY:
        return Missing::Library;
    default:
        return Missing::Propagate;
    }
}

std::int32_t EngineMissing(Missing missing) {
    switch (missing) {
    case Missing::Propagate:
        return DUOSTAT_MISSING_PROPAGATE;
    case Missing::Omit:
        return DUOSTAT_MISSING_OMIT;
    case Missing::Raise:
        return DUOSTAT_MISSING_RAISE;
    // Library leaves the switch for the return at the end, so that the function returns a value on
    // every path, even for a value outside the enumeration.
    case Missing::Library:
        break;
    }
    return DUOSTAT_MISSING_LIBRARY;
}

// Any number other than the library's counts as Statistic.
Rules RulesOf(std::int32_t engine) { return engine == DUOSTAT_RULES_LIBRARY ? Rules::Library : Rules::Statistic; }

std::int32_t EngineRules(Rules rules) {
    return rules == Rules::Library ? DUOSTAT_RULES_LIBRARY : DUOSTAT_RULES_STATISTIC;
}

namespace {

// The progress of one engine call as part of a whole run: `base` done
// before it, and the call's own count scaled to `share` of the run's units.
struct ProgressShare {
    const RunSettings* settings;
    std::int64_t total;
    std::int64_t base;
    std::int64_t share;
};

std::int32_t ReportProgress(void* context, std::int64_t done, std::int64_t total) {
    const ProgressShare& p = *static_cast<const ProgressShare*>(context);
    // A total of 0 counts as finished, which also avoids a division by 0. With base 1000, share
    // 500 and 1 of 4 done, the report is 1000 + 125 = 1125.
    const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    p.settings->progress(p.base + static_cast<std::int64_t>(fraction * static_cast<double>(p.share)), p.total);
    return 0;
}

// `measure` is an index into Measures(), not the engine's number. The plan keeps `share` as a bare
// pointer, so it must outlive the engine call that uses the plan.
DuostatPlan PlanOf(const RunSettings& settings, int measure, std::int32_t defaultMinPeriods, ProgressShare* share) {
    DuostatPlan plan{};
    plan.measure = Measures()[measure].engine;
    plan.missing = EngineMissing(settings.missing);
    plan.period = settings.period;
    // The default differs by caller: the period for rolling runs, 1 for the matrix, and 0 where a
    // check wants the 0 to reach the engine unchanged.
    plan.minPeriods = settings.minPeriods != 0 ? settings.minPeriods : defaultMinPeriods;
    plan.newestFirst = settings.newestFirst ? 1 : 0;
    plan.threads = settings.threads;
    plan.rules = EngineRules(settings.rules);
    plan.mode = settings.computing;
    // ReportProgress calls settings.progress without testing it, so it is installed only when
    // there is a callback to call.
    if (settings.progress && share) {
        plan.progress = ReportProgress;
        plan.progressContext = share;
    }
    return plan;
}

// A plan for the engine's geometry alone, which is every measure's and
// every policy's when no row is missing.
DuostatPlan GeometryPlan(std::int32_t period, bool newestFirst) {
    DuostatPlan plan{};
    plan.measure = Measures()[0].engine;
    plan.missing = DUOSTAT_MISSING_PROPAGATE;
    plan.period = period;
    plan.minPeriods = period;
    plan.newestFirst = newestFirst ? 1 : 0;
    return plan;
}

// For the plan checks and the questions about windows: unlike Check, it throws the same exception
// type for each failure.
void Refuse(std::int32_t status, const DuostatWhere& where) {
    if (status != DUOSTAT_ENGINE_OK) throw EngineRefusal(status, where);
}

// Turns an engine status other than OK into what the program throws;
// `rowBase` is added to a missing value's row (a call on part of a series).
void Check(std::int32_t status, const DuostatWhere& where, std::int64_t rowBase) {
    switch (status) {
    case DUOSTAT_ENGINE_OK:
        return;
    case DUOSTAT_ENGINE_MISSING_VALUE:
        // The engine counts rows from the start of the slice it was given: row 12 of a slice that
        // starts at row 990 is row 1002 of the series.
        throw MissingValue(rowBase + where.row, where.column);
    case DUOSTAT_ENGINE_NO_MEMORY:
        throw std::bad_alloc();
    default:
        throw EngineRefusal(status, where);
    }
}

// The cells of each measure: indices into `cells`.
std::vector<std::vector<std::size_t>> ByMeasure(const std::vector<Cell>& cells) {
    std::vector<std::vector<std::size_t>> groups(MeasureCount());
    // Cells are added in their own order, so place j in a group is also output j of that measure's
    // engine call. A measure without cells keeps an empty group, and a cell's measure must be
    // below MeasureCount().
    for (std::size_t c = 0; c < cells.size(); ++c) groups[static_cast<std::size_t>(cells[c].measure)].push_back(c);
    return groups;
}

// The rows that the positions first .. end - 1 read, from the first row of
// the first one's window to the last row of the last one's.
std::pair<std::int64_t, std::int64_t> SliceOf(std::int64_t first, std::int64_t end, std::int64_t rows,
                                              const RunSettings& settings) {
    // Needs first < end, since it asks for the span at end - 1. With period 5, positions 100 ..
    // 199 in time order read rows 96 .. 199, giving {96, 200}; newest first they read 100 .. 203,
    // giving {100, 204}.
    return {SpanAt(rows, settings.period, settings.newestFirst, first).first,
            SpanAt(rows, settings.period, settings.newestFirst, end - 1).last + 1};
}

}  // namespace

DuostatSpan SpanAt(std::int64_t rows, std::int32_t period, bool newestFirst, std::int64_t position) {
    const DuostatPlan plan = GeometryPlan(period, newestFirst);
    DuostatSpan span{};
    DuostatWhere where{};
    Refuse(DuostatRollingSpan(&plan, nullptr, nullptr, rows, position, &span, &where), where);
    return span;
}

namespace {

// DuostatRollingUsable for positions first .. end - 1 of a run under `plan`,
// asked over the rows that those positions read: each position's window
// is the one it has over all rows.
std::vector<std::int64_t> UsableOver(const DuostatPlan& plan, const double* x, const double* y, std::int64_t rows,
                                     std::int64_t first, std::int64_t end) {
    // An empty range has no last position to ask a span for.
    if (first >= end) return {};
    const bool newestFirst = plan.newestFirst != 0;
    const std::int64_t from = SpanAt(rows, plan.period, newestFirst, first).first;
    const std::int64_t to = SpanAt(rows, plan.period, newestFirst, end - 1).last + 1;
    // One count for each row of the slice, including those before `first`, whose windows are cut
    // off by the start of the slice.
    std::vector<std::int64_t> usable(static_cast<std::size_t>(to - from));
    DuostatWhere where{};
    // Absent columns must stay null rather than be offset, because arithmetic on a null pointer is
    // undefined.
    Refuse(DuostatRollingUsable(&plan, x ? x + from : nullptr, y ? y + from : nullptr, to - from, usable.data(),
                                nullptr, &where),
           where);
    // Drops the counts outside the range asked for. In time order with period 5 and positions 100
    // .. 199, the slice starts at 96, so entries 4 .. 103 are returned.
    return std::vector<std::int64_t>(usable.begin() + (first - from), usable.begin() + (end - from));
}

}  // namespace

std::vector<std::int64_t> WindowRows(std::int64_t rows, std::int32_t period, bool newestFirst, std::int64_t first,
                                     std::int64_t end) {
    return UsableOver(GeometryPlan(period, newestFirst), nullptr, nullptr, rows, first, end);
}

std::vector<std::int64_t> UsablePairs(const RunSettings& settings, const double* x, const double* y, std::int64_t rows,
                                      std::int64_t first, std::int64_t end) {
    // The count is the same for all measures, so the plan takes the first one.
    return UsableOver(PlanOf(settings, 0, settings.period, nullptr), x, y, rows, first, end);
}

// Every measure takes the same plans, so the checks ask about the first; a
// minPeriods of 0 is checked as 0 (the caller gives the default it means).
void CheckRolling(const RunSettings& settings) {
    const DuostatPlan plan = PlanOf(settings, 0, 0, nullptr);
    DuostatWhere where{};
    Refuse(DuostatCheckPlan(&plan, &where), where);
}

void CheckMeasures(const RunSettings& settings, const std::vector<Cell>& cells) {
    for (const Cell& cell : cells) {
        // Here a minPeriods of 0 is checked as the period, which is what the rolling runs will
        // use. The first cell refused ends the check.
        const DuostatPlan plan = PlanOf(settings, cell.measure, settings.period, nullptr);
        DuostatWhere where{};
        Refuse(DuostatCheckPlan(&plan, &where), where);
    }
}

void CheckMatrix(const RunSettings& settings) {
    // A matrix of no columns: the engine checks the plan and computes nothing.
    const DuostatPlan plan = PlanOf(settings, 0, 0, nullptr);
    // The engine gets a list of columns and a place for the result, although with 0 columns and 0
    // rows there is nothing to read.
    const double* none = nullptr;
    double result = 0;
    DuostatWhere where{};
    Refuse(DuostatMatrix(&plan, 0, &none, 0, 0, nullptr, &result, &where), where);
}

void CheckWindow(const CallShape& shape, const RunSettings& settings) {
    // The period, when given, as a plan's; the rest of the plan as the
    // window's call takes it.
    RunSettings asPlan = settings;
    // A negative period means that none was given; 2 passes the plan check in its place.
    // minPeriods follows the period, so that a setting meant for rolling runs cannot get a single
    // window refused.
    asPlan.period = shape.period < 0 ? 2 : static_cast<std::int32_t>(shape.period);
    asPlan.minPeriods = asPlan.period;
    CheckRolling(asPlan);
    // A window of an empty series: the engine checks the shift, and there are
    // too few pairs.
    double none = 0, result = 0;
    DuostatWhere where{};
    const std::int32_t status = DuostatWindow(Measures()[0].engine, 0, EngineMissing(settings.missing), &none, 1, &none,
                                              1, 0, shape.shift, shape.period, &result, &where);
    // Too few pairs is the expected answer for an empty series, and means that the shift and
    // period were accepted.
    if (status != DUOSTAT_ENGINE_TOO_FEW) Refuse(status, where);
}

std::int64_t BlockRows(std::int64_t rows, std::int32_t period, std::size_t cells, std::int64_t blockValues) {
    // At least one cell is assumed, to avoid dividing by 0. With 524288 values and 4 cells this
    // gives 131072 rows; a period of 10000 raises the block to 160000, while a period of 20 asks
    // for just 320 and changes nothing.
    const std::int64_t byValues = blockValues / static_cast<std::int64_t>(std::max<std::size_t>(cells, 1));
    const std::int64_t byWindows = 16 * static_cast<std::int64_t>(period);
    // The result is at least 1 even for no rows, so a loop that steps by it moves forward.
    return std::max<std::int64_t>(1, std::min(rows, std::max(byValues, byWindows)));
}

std::vector<double> WindowValues(const std::vector<Cell>& cells, const double* x, const double* y, std::int64_t length,
                                 const CallShape& shape, Missing missing, Rules rules) {
    std::vector<double> values;
    for (const Cell& cell : cells) {
        double value = 0;
        DuostatWhere where{};
        // The window's call reads the measure, the policy and the rules of the plan.
        DuostatPlan plan{};
        plan.measure = Measures()[cell.measure].engine;
        plan.missing = EngineMissing(missing);
        plan.rules = EngineRules(rules);
        const std::int32_t status =
            DuostatWindowByPlan(&plan, OutputKinds()[cell.kind].number, x, shape.xForward ? 1 : 0, y,
                                shape.yForward ? 1 : 0, length, shape.shift, shape.period, &value, &where);
        if (status == DUOSTAT_ENGINE_TOO_FEW) {
            // A window of 2 or more pairs can be too small only through incomplete ones, so the
            // second count is added just then: "5 pairs, 1 of them complete".
            const Window w = WindowOf(length, shape);
            const std::int64_t usable = CompletePairs(x, y, length, shape);
            std::string what = "the window holds " + std::to_string(w.n) + (w.n == 1 ? " pair" : " pairs");
            if (w.n >= 2) what += ", " + std::to_string(usable) + " of them complete (--missing omit)";
            throw Failure(EXIT_BAD_INPUT, what + ": the measures need at least 2");
        }
        Check(status, where, 0);
        values.push_back(value);
    }
    return values;
}

void RollSeries(const std::vector<Cell>& cells, const double* x, const double* y, std::int64_t count,
                const RunSettings& settings, const std::function<void(const Block&)>& deliver) {
    const std::vector<std::vector<std::size_t>> groups = ByMeasure(cells);
    std::int64_t measures = 0;
    // Progress is counted in rows times measures in use, because each of those measures makes one
    // pass over the rows.
    for (const auto& group : groups) measures += group.empty() ? 0 : 1;
    const std::size_t width = cells.size();
    const std::int64_t blockRows = BlockRows(count, settings.period, width, settings.blockValues);
    std::vector<double> values, results;
    std::vector<std::int32_t> outputs;
    ProgressShare share{&settings, count * measures, 0, 0};
    for (std::int64_t first = 0; first < count; first += blockRows) {
        const std::int64_t end = std::min(count, first + blockRows);
        const std::pair<std::int64_t, std::int64_t> slice = SliceOf(first, end, count, settings);
        const std::int64_t sliceRows = slice.second - slice.first;
        // The slice's positions before `first` are computed too, but their windows lack earlier
        // rows; the copy below skips them.
        const std::int64_t lead = first - slice.first;
        values.resize(static_cast<std::size_t>(end - first) * width);
        for (int m = 0; m < MeasureCount(); ++m) {
            const std::vector<std::size_t>& group = groups[static_cast<std::size_t>(m)];
            if (group.empty()) continue;
            outputs.clear();
            for (std::size_t c : group) outputs.push_back(OutputKinds()[cells[c].kind].number);
            results.resize(static_cast<std::size_t>(sliceRows) * group.size());
            // Set for each block, since the last one may be shorter.
            share.share = end - first;
            const DuostatPlan plan = PlanOf(settings, m, settings.period, &share);
            DuostatWhere where{};
            Check(DuostatRolling(&plan, x + slice.first, y + slice.first, sliceRows, outputs.data(),
                                 static_cast<std::int32_t>(outputs.size()), results.data(), &where),
                  where, slice.first);
            // The engine writes one output after another, each sliceRows long, while a block holds
            // the cells of a row side by side. For group {0, 2} of 3 cells, output 1 at p = 4 goes
            // to values[4 * 3 + 2] = values[14].
            for (std::size_t j = 0; j < group.size(); ++j) {
                const double* from = results.data() + static_cast<std::int64_t>(j) * sliceRows + lead;
                for (std::int64_t p = 0; p < end - first; ++p)
                    values[static_cast<std::size_t>(p) * width + group[j]] = from[p];
            }
            share.base += end - first;
            if (settings.progress) settings.progress(share.base, share.total);
        }
        // The values lie in a buffer that the next block overwrites, so `deliver` must copy what
        // it wants to keep.
        deliver(Block{0, 1, first, end - first, values.data()});
    }
}

void RollPairs(const std::vector<Cell>& cells, const std::vector<const double*>& columns, std::int64_t rows,
               const std::vector<std::pair<int, int>>& pairs, const RunSettings& settings,
               const std::function<void(const Block&)>& deliver) {
    const std::int64_t width = static_cast<std::int64_t>(cells.size());
    const std::int64_t pairCount = static_cast<std::int64_t>(pairs.size());
    // Several pairs to a block when all their rows fit; else one pair, its
    // rows in blocks.
    const std::int64_t perPair = std::max<std::int64_t>(1, rows * width);
    const std::int64_t pairsPerBlock = std::max<std::int64_t>(1, settings.blockValues / perPair);
    const std::int64_t blockRows = pairsPerBlock > 1
                                       ? std::max<std::int64_t>(rows, 1)
                                       : BlockRows(rows, settings.period, cells.size(), settings.blockValues);
    std::vector<double> buffer;
    std::vector<const double*> sliced(columns.size());
    std::vector<std::int32_t> pairIndices;
    std::vector<std::int64_t> offsets;
    // Counted in rows times pairs times cells, as each cell has its own pass here.
    ProgressShare share{&settings, rows * pairCount * width, 0, 0};
    for (std::int64_t firstPair = 0; firstPair < pairCount; firstPair += pairsPerBlock) {
        const std::int64_t q = std::min(pairsPerBlock, pairCount - firstPair);
        pairIndices.clear();
        for (std::int64_t p = firstPair; p < firstPair + q; ++p) {
            pairIndices.push_back(pairs[static_cast<std::size_t>(p)].first);
            pairIndices.push_back(pairs[static_cast<std::size_t>(p)].second);
        }
        for (std::int64_t first = 0; first < rows; first += blockRows) {
            const std::int64_t end = std::min(rows, first + blockRows);
            const std::pair<std::int64_t, std::int64_t> slice = SliceOf(first, end, rows, settings);
            const std::int64_t sliceRows = slice.second - slice.first;
            // All columns move by the same amount, so the indices in pairIndices stay valid.
            for (std::size_t c = 0; c < columns.size(); ++c) sliced[c] = columns[c] + slice.first;
            buffer.resize(static_cast<std::size_t>(q * sliceRows * width));
            // Two entries per pair, of which the loop below fills the even ones and leaves the odd
            // ones at -1. With 1000 slice rows and 4 cells, cell 3 of pair 2 starts at 2 * 1000 *
            // 4 + 3 = 8003 and continues every 4 values.
            offsets.assign(static_cast<std::size_t>(2 * q), -1);
            for (std::int64_t c = 0; c < width; ++c) {
                const Cell& cell = cells[static_cast<std::size_t>(c)];
                for (std::int64_t p = 0; p < q; ++p)
                    offsets[static_cast<std::size_t>(2 * p)] = p * sliceRows * width + c;
                share.share = q * (end - first);
                const DuostatPlan plan = PlanOf(settings, cell.measure, settings.period, &share);
                DuostatWhere where{};
                Check(DuostatRollingPairs(&plan, OutputKinds()[cell.kind].number, sliced.data(), sliceRows,
                                          static_cast<std::int32_t>(columns.size()), pairIndices.data(), q,
                                          buffer.data(), offsets.data(), width, &where),
                      where, slice.first);
                share.base += q * (end - first);
                if (settings.progress) settings.progress(share.base, share.total);
            }
            // With several pairs a block holds every row (no rows read
            // before the first); with one, its positions start `lead` rows in.
            const std::int64_t lead = first - slice.first;
            // A Block spaces its pairs by rowCount, the buffer by sliceRows. The two agree when
            // there are several pairs, as the slice is then all the rows; with one pair the
            // spacing does not matter.
            deliver(Block{firstPair, q, first, end - first, buffer.data() + lead * width});
        }
    }
}

std::vector<std::vector<double>> MatrixValues(const std::vector<Cell>& cells, const std::vector<const double*>& columns,
                                              std::int64_t rows, int against, const RunSettings& settings) {
    std::vector<const double*> others;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (static_cast<int>(c) != against) others.push_back(columns[c]);
    }
    const std::vector<const double*>& chosen = against >= 0 ? others : columns;
    const std::int64_t k = static_cast<std::int64_t>(chosen.size());
    std::vector<std::vector<double>> result;
    for (const Cell& cell : cells) {
        // Filled in place by the engine: one value per other column, or the full square.
        result.emplace_back(static_cast<std::size_t>(against >= 0 ? k : k * k));
        const DuostatPlan plan = PlanOf(settings, cell.measure, 1, nullptr);
        DuostatWhere where{};
        const std::int32_t status = DuostatMatrix(
            &plan, OutputKinds()[cell.kind].number, chosen.data(), rows, static_cast<std::int32_t>(k),
            against >= 0 ? columns[static_cast<std::size_t>(against)] : nullptr, result.back().data(), &where);
        if (status == DUOSTAT_ENGINE_MISSING_VALUE && against >= 0) {
            // The engine counts the other columns, and `against` as -1.
            const int other = where.column;
            // With `against` 2, the engine's columns 0, 1, 2 are columns 0, 1, 3 of the caller,
            // and -1 is column 2.
            throw MissingValue(where.row, other < 0 ? against : other < against ? other : other + 1);
        }
        Check(status, where, 0);
    }
    return result;
}

}  // namespace duostat_cli
