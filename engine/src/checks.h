// The checks of the engine's calls and what they write to `where`: each
// refused argument is reported once, here, with its reason, and
// DuostatMessage (checks.cpp) turns a status and its `where` into words.
#ifndef DUOSTAT_ENGINE_CHECKS_H
#define DUOSTAT_ENGINE_CHECKS_H

#include <cstdint>

#include "duostat_engine.h"

namespace duostat_engine {

// What a refusal reports beyond its reason and argument.
struct Refusal {
    std::int64_t value = 0;  // the number refused
    std::int64_t limit = 0;  // the bound it broke
    std::int64_t row = -1;   // the entry of an array argument, -1 for the whole
    std::int32_t measure = 0;
};

// Fills `where` (when not null) for a refused argument and returns
// DUOSTAT_ENGINE_BAD_ARGUMENT.
std::int32_t Refuse(DuostatWhere* where, std::int32_t reason, std::int32_t argument, const Refusal& refusal = {});

// Fills `where` for a missing value at (row, column) of the series
// `argument` and returns DUOSTAT_ENGINE_MISSING_VALUE.
std::int32_t MissingAt(DuostatWhere* where, std::int64_t row, std::int32_t column, std::int32_t argument);

// The checks shared by the calls, each DUOSTAT_ENGINE_OK or a refusal:
// a known measure; a known missing-value policy; `output` one of the
// measure's (the measure known), as the entry `row` of an outputs list when
// row >= 0.
std::int32_t CheckMeasure(std::int32_t measure, DuostatWhere* where);
std::int32_t CheckMissing(std::int32_t missing, DuostatWhere* where);
std::int32_t CheckRules(std::int32_t rules, DuostatWhere* where);
// A known mode that `measure` has (running is Pearson's alone).
std::int32_t CheckMode(std::int32_t measure, std::int32_t mode, DuostatWhere* where);
std::int32_t CheckOutput(std::int32_t measure, std::int32_t output, DuostatWhere* where, std::int64_t row = -1);

// A pointer the call needs: DUOSTAT_ENGINE_OK when not null.
inline std::int32_t CheckPointer(const void* pointer, std::int32_t argument, DuostatWhere* where) {
    return pointer != nullptr ? DUOSTAT_ENGINE_OK : Refuse(where, DUOSTAT_REASON_NULL, argument);
}

// A count or an index of at least `least`.
inline std::int32_t CheckAtLeast(std::int64_t value, std::int64_t least, std::int32_t argument, DuostatWhere* where) {
    if (value >= least) return DUOSTAT_ENGINE_OK;
    Refusal refusal;
    refusal.value = value;
    refusal.limit = least;
    return Refuse(where, DUOSTAT_REASON_TOO_SMALL, argument, refusal);
}

// Writes `value` in decimal to `digits` (room for 21 characters with the
// NUL), as the messages and the table print numbers.
void FormatInteger(std::int64_t value, char* digits);

// The plan of a rolling run (DuostatCheckPlan).
std::int32_t CheckRollingPlan(const DuostatPlan* plan, DuostatWhere* where);

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_CHECKS_H
