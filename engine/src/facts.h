// The engine's facts in one place: the measures with their outputs (the
// library's, from duostat.h's DUOSTAT_*_OUTPUTS tables, and the engine's own
// statistics), the names of the policies, statuses, reasons and namings,
// and the three spellings of every argument a call checks. The checks, the
// messages and the table (DuostatEngineTable) all read them from here.
#ifndef DUOSTAT_ENGINE_FACTS_H
#define DUOSTAT_ENGINE_FACTS_H

#include <cstdint>

#include "duostat_engine.h"

namespace duostat_engine {

// One output of a measure: its number, its name as the header spells it
// ("FisherZ"), its key ("fisher_z"), and whether the library's export
// computes it (the engine's own statistics are not the library's).
struct OutputFact {
    std::int32_t number;
    const char* name;
    const char* key;
    bool library;
};

// One measure: its key, its export's name, the export's guard result and
// last output, and its outputs in number order (the library's, then the
// engine's), which is what "all" means in every tool.
struct MeasureFact {
    std::int32_t number;
    const char* key;
    const char* exportName;
    double guard;
    std::int32_t lastOutput;
    const OutputFact* outputs;
    std::int32_t outputCount;
};

constexpr std::int32_t MEASURE_COUNT = 3;

// Room for each measure's outputs: the header's tables hold six at most
// and the engine adds three to Kendall's; an output added there must stay
// within this (the table test checks that every one arrives).
constexpr std::int32_t MAX_OUTPUTS = 16;

// The measures in number order (MEASURE_COUNT of them).
const MeasureFact* Measures();

// The measure numbered `measure`, or null.
const MeasureFact* MeasureOf(std::int32_t measure);

// The output numbered `output` of `measure`, or null (not clamped).
const OutputFact* OutputOf(const MeasureFact& measure, std::int32_t output);

// A number and its name, for the enums that are a list of names.
struct NameFact {
    std::int32_t number;
    const char* name;
};

// A list of names in number order.
struct NameList {
    const NameFact* names;
    std::int32_t count;
};
NameList MissingNames();
NameList RulesNames();  // DuostatEngineRules
NameList ModeNames();   // DuostatEngineMode
NameList StatusNames();
NameList ReasonNames();  // without DUOSTAT_REASON_NONE
NameList NamingNames();

// The name of `number` in `list`, or null.
const char* NameOf(const NameList& list, std::int32_t number);

// An argument and its three spellings (DuostatEngineNaming).
struct ArgumentFact {
    std::int32_t number;
    const char* snake;
    const char* camel;
    const char* option;
};

// Every argument, DUOSTAT_ARGUMENT_MEASURE .. DUOSTAT_ARGUMENT_PLAN in order.
const ArgumentFact* Arguments();
std::int32_t ArgumentCount();

// The argument's name in `naming`, or "argument" for an unknown one.
const char* ArgumentName(std::int32_t argument, std::int32_t naming);

// True when two names are the same with case, '_' and '-' ignored.
bool SameName(const char* a, const char* b);

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_FACTS_H
