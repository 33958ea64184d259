// The checks of the engine's calls, the look-up of names, and the words for
// a status (DuostatMessage), all over the facts of facts.h.

#include "checks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "facts.h"

namespace duostat_engine {

std::int32_t Refuse(DuostatWhere* where, std::int32_t reason, std::int32_t argument, const Refusal& refusal) {
    if (where != nullptr) {
        *where = {refusal.row, 0, reason, argument, refusal.measure, refusal.value, refusal.limit};
    }
    return DUOSTAT_ENGINE_BAD_ARGUMENT;
}

std::int32_t MissingAt(DuostatWhere* where, std::int64_t row, std::int32_t column, std::int32_t argument) {
    if (where != nullptr) *where = {row, column, DUOSTAT_REASON_NONE, argument, 0, 0, 0};
    return DUOSTAT_ENGINE_MISSING_VALUE;
}

std::int32_t CheckMeasure(std::int32_t measure, DuostatWhere* where) {
    if (MeasureOf(measure) != nullptr) return DUOSTAT_ENGINE_OK;
    Refusal refusal;
    refusal.value = measure;
    return Refuse(where, DUOSTAT_REASON_UNKNOWN, DUOSTAT_ARGUMENT_MEASURE, refusal);
}

std::int32_t CheckMissing(std::int32_t missing, DuostatWhere* where) {
    if (NameOf(MissingNames(), missing) != nullptr) return DUOSTAT_ENGINE_OK;
    Refusal refusal;
    refusal.value = missing;
    return Refuse(where, DUOSTAT_REASON_UNKNOWN, DUOSTAT_ARGUMENT_MISSING, refusal);
}

namespace {

// The lowest-numbered measure other than `measure` whose output matches:
// by number when `name` is null, else by name (its number then in *number).
const MeasureFact* OwnerOf(std::int32_t measure, const char* name, std::int32_t* number) {
    for (std::int32_t m = 0; m < MEASURE_COUNT; ++m) {
        if (m == measure) continue;
        const MeasureFact& other = Measures()[m];
        for (std::int32_t k = 0; k < other.outputCount; ++k) {
            const OutputFact& output = other.outputs[k];
            if (name != nullptr ? SameName(name, output.key) : output.number == *number) {
                *number = output.number;
                return &other;
            }
        }
    }
    return nullptr;
}

// The refusal of an output `measure` does not have: OTHER_MEASURE when
// another measure has it, UNKNOWN otherwise.
std::int32_t RefuseOutput(std::int32_t measure, const char* name, std::int32_t number, std::int64_t row,
                          DuostatWhere* where) {
    Refusal refusal;
    refusal.row = row;
    const MeasureFact* owner = OwnerOf(measure, name, &number);
    refusal.value = owner != nullptr || name == nullptr ? number : 0;
    if (owner == nullptr) {
        refusal.measure = measure;
        return Refuse(where, DUOSTAT_REASON_UNKNOWN, DUOSTAT_ARGUMENT_OUTPUT, refusal);
    }
    refusal.measure = owner->number;
    refusal.limit = measure;
    return Refuse(where, DUOSTAT_REASON_OTHER_MEASURE, DUOSTAT_ARGUMENT_OUTPUT, refusal);
}

}  // namespace

std::int32_t CheckOutput(std::int32_t measure, std::int32_t output, DuostatWhere* where, std::int64_t row) {
    if (OutputOf(*MeasureOf(measure), output) != nullptr) return DUOSTAT_ENGINE_OK;
    return RefuseOutput(measure, nullptr, output, row, where);
}

std::int32_t CheckRollingPlan(const DuostatPlan* plan, DuostatWhere* where) {
    if (plan == nullptr) return Refuse(where, DUOSTAT_REASON_NULL, DUOSTAT_ARGUMENT_PLAN);
    std::int32_t status = CheckMeasure(plan->measure, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckMissing(plan->missing, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(plan->period, 2, DUOSTAT_ARGUMENT_PERIOD, where);
    if (status != DUOSTAT_ENGINE_OK) return status;
    if (plan->minPeriods < 1 || plan->minPeriods > plan->period) {
        // Either way the range is 1 .. period, which the message gives.
        Refusal refusal;
        refusal.value = plan->minPeriods;
        refusal.limit = plan->period;
        return Refuse(where, plan->minPeriods < 1 ? DUOSTAT_REASON_TOO_SMALL : DUOSTAT_REASON_TOO_LARGE,
                      DUOSTAT_ARGUMENT_MIN_PERIODS, refusal);
    }
    return CheckAtLeast(plan->threads, 0, DUOSTAT_ARGUMENT_THREADS, where);
}

namespace {

// Finds `name` among `count` candidates named by `nameOf(k)`, numbered by
// `numberOf(k)`; null name and no match are refusals of `argument`.
template <class NameOf, class NumberOf>
std::int32_t Find(const char* name, std::int32_t count, NameOf nameOf, NumberOf numberOf, std::int32_t argument,
                  std::int32_t* found, DuostatWhere* where) {
    if (name == nullptr || found == nullptr) return Refuse(where, DUOSTAT_REASON_NULL, argument);
    for (std::int32_t k = 0; k < count; ++k) {
        if (SameName(name, nameOf(k))) {
            *found = numberOf(k);
            return DUOSTAT_ENGINE_OK;
        }
    }
    return Refuse(where, DUOSTAT_REASON_UNKNOWN, argument);
}

void Append(std::string& text, std::int64_t number) { text += std::to_string(number); }

// "a, b, c": the keys of a measure's outputs, with their numbers when
// `numbered`.
std::string OutputList(const MeasureFact& measure, bool numbered) {
    std::string list;
    for (std::int32_t k = 0; k < measure.outputCount; ++k) {
        if (k > 0) list += ", ";
        list += measure.outputs[k].key;
        if (numbered) {
            list += " (";
            Append(list, measure.outputs[k].number);
            list += ')';
        }
    }
    return list;
}

std::string JoinNames(const duostat_engine::NameList& names) {
    std::string list;
    for (std::int32_t k = 0; k < names.count; ++k) {
        if (k > 0) list += ", ";
        list += names.names[k].name;
    }
    return list;
}

// The thing refused: 'name' as given, or the number.
std::string Refused(const char* name, std::int64_t value) {
    return name != nullptr ? "'" + std::string(name) + "'" : std::to_string(value);
}

std::string MissingMessage(const DuostatWhere* where, std::int32_t naming) {
    if (where == nullptr) return "missing value";
    std::string series;
    switch (where->argument) {
    case DUOSTAT_ARGUMENT_COLUMNS:
        series = "column " + std::to_string(where->column);
        break;
    case DUOSTAT_ARGUMENT_X:
    case DUOSTAT_ARGUMENT_Y:
    case DUOSTAT_ARGUMENT_AGAINST:
        series = ArgumentName(where->argument, naming);
        break;
    default:
        series = where->column == 0 ? "x" : "y";
    }
    return "missing value in " + series + " at row " + std::to_string(where->row);
}

std::string UnknownMessage(const DuostatWhere& where, const std::string& argument, const char* name) {
    std::string text = "unknown " + argument + " " + Refused(name, where.value) + "; ";
    switch (where.argument) {
    case DUOSTAT_ARGUMENT_MEASURE: {
        text += "the measures are ";
        for (std::int32_t m = 0; m < MEASURE_COUNT; ++m) text += std::string(m > 0 ? ", " : "") + Measures()[m].key;
        return text;
    }
    case DUOSTAT_ARGUMENT_MISSING:
        return text + "the policies are " + JoinNames(MissingNames());
    case DUOSTAT_ARGUMENT_OUTPUT:
        if (const MeasureFact* measure = MeasureOf(where.measure)) {
            return text + measure->key + "'s outputs are " + OutputList(*measure, name == nullptr);
        }
        break;
    default:
        break;
    }
    text.resize(text.size() - 2);
    return text;
}

std::string BadArgumentMessage(const DuostatWhere* where, std::int32_t naming, const char* name) {
    if (where == nullptr) return "an argument was refused";
    std::string argument = ArgumentName(where->argument, naming);
    // An entry of an array argument: columns[3].
    const std::string entry = where->row >= 0 ? argument + "[" + std::to_string(where->row) + "]" : argument;
    const std::string value = std::to_string(where->value);
    const std::string limit = std::to_string(where->limit);
    switch (where->reason) {
    case DUOSTAT_REASON_NULL:
        return entry + " must not be null";
    case DUOSTAT_REASON_UNKNOWN:
        return UnknownMessage(*where, argument, name);
    case DUOSTAT_REASON_OTHER_MEASURE: {
        const MeasureFact* asked = MeasureOf(static_cast<std::int32_t>(where->limit));
        const MeasureFact* owner = MeasureOf(where->measure);
        if (asked == nullptr || owner == nullptr) break;
        return std::string(asked->key) + " has no " + argument + " " + Refused(name, where->value) + " (an output of " +
               owner->key + "); its outputs are " + OutputList(*asked, name == nullptr);
    }
    case DUOSTAT_REASON_TOO_SMALL:
    case DUOSTAT_REASON_TOO_LARGE:
        if (where->argument == DUOSTAT_ARGUMENT_MIN_PERIODS && where->limit >= 1) {
            return entry + " must be between 1 and the period (" + limit + "), not " + value;
        }
        if (where->reason == DUOSTAT_REASON_TOO_LARGE) return entry + " must be " + limit + " or less, not " + value;
        if (where->argument == DUOSTAT_ARGUMENT_THREADS && where->limit == 0) {
            return entry + " must be 0 (every core the process may use) or more, not " + value;
        }
        if (where->argument == DUOSTAT_ARGUMENT_OUTPUTS) {
            return entry + " must name " + limit + " output or more, not " + value;
        }
        return entry + " must be " + limit + " or more, not " + value;
    case DUOSTAT_REASON_REPEATED:
        return (name != nullptr ? Refused(name, 0) : ArgumentName(DUOSTAT_ARGUMENT_OUTPUT, naming) + (" " + value)) +
               " is named twice in " + argument;
    default:
        break;
    }
    return argument + " was refused";
}

std::string MessageOf(std::int32_t status, const DuostatWhere* where, std::int32_t naming, const char* name) {
    switch (status) {
    case DUOSTAT_ENGINE_OK:
        return "no error";
    case DUOSTAT_ENGINE_MISSING_VALUE:
        return MissingMessage(where, naming);
    case DUOSTAT_ENGINE_BAD_ARGUMENT:
        return BadArgumentMessage(where, naming, name);
    case DUOSTAT_ENGINE_NO_MEMORY:
        return "not enough memory";
    case DUOSTAT_ENGINE_TOO_FEW:
        return "fewer than 2 pairs";
    case DUOSTAT_ENGINE_CANCELLED:
        return "cancelled";
    default:
        return "unknown status " + std::to_string(status);
    }
}

}  // namespace

}  // namespace duostat_engine

using namespace duostat_engine;

extern "C" int32_t DuostatFindMeasure(const char* name, int32_t* measure, DuostatWhere* where) {
    return Find(
        name, MEASURE_COUNT, [](std::int32_t k) { return Measures()[k].key; },
        [](std::int32_t k) { return Measures()[k].number; }, DUOSTAT_ARGUMENT_MEASURE, measure, where);
}

extern "C" int32_t DuostatFindMissing(const char* name, int32_t* missing, DuostatWhere* where) {
    const duostat_engine::NameList names = MissingNames();
    return Find(
        name, names.count, [&](std::int32_t k) { return names.names[k].name; },
        [&](std::int32_t k) { return names.names[k].number; }, DUOSTAT_ARGUMENT_MISSING, missing, where);
}

extern "C" int32_t DuostatFindOutput(int32_t measure, const char* name, int32_t* output, DuostatWhere* where) {
    const int32_t status = CheckMeasure(measure, where);
    if (status != DUOSTAT_ENGINE_OK) return status;
    const MeasureFact& fact = *MeasureOf(measure);
    if (Find(
            name, fact.outputCount, [&](std::int32_t k) { return fact.outputs[k].key; },
            [&](std::int32_t k) { return fact.outputs[k].number; }, DUOSTAT_ARGUMENT_OUTPUT, output,
            nullptr) == DUOSTAT_ENGINE_OK) {
        return DUOSTAT_ENGINE_OK;
    }
    if (name == nullptr || output == nullptr) return Refuse(where, DUOSTAT_REASON_NULL, DUOSTAT_ARGUMENT_OUTPUT);
    return RefuseOutput(measure, name, 0, -1, where);
}

extern "C" int32_t DuostatCheckPlan(const DuostatPlan* plan, DuostatWhere* where) {
    return CheckRollingPlan(plan, where);
}

extern "C" int64_t DuostatMessage(int32_t status, const DuostatWhere* where, int32_t naming, const char* name,
                                  char* buffer, int64_t size) {
    const std::string text = MessageOf(status, where, naming, name);
    if (buffer != nullptr && size > 0) {
        const std::size_t written = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, text.data(), written);
        buffer[written] = '\0';
    }
    return static_cast<int64_t>(text.size());
}
