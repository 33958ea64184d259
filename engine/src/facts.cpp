// The engine's facts (facts.h). The library's outputs come from duostat.h's
// DUOSTAT_*_OUTPUTS tables, their keys formed from the header's names
// ("FisherZ" -> "fisher_z"), so that an output added there reaches the
// checks, the messages and the table without another edit.

#include "facts.h"

#include <cstddef>

#include "duostat.h"

namespace duostat_engine {

namespace {

// ASCII case, whatever the locale: names are ASCII.
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }
// Characters outside 'A' to 'Z', such as digits, '_' and bytes above ASCII, come back unchanged.
// KeyOf and SameName both fold case through here, so a key formed from a name still matches that
// name.
char Lower(char c) { return IsCapital(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// The engine's own statistics and the measure they belong to.
struct Statistic {
    std::int32_t measure;
    std::int32_t number;
    const char* name;
};
// Built appends these after the library's outputs in the order they stand here, so entries of one
// measure must stay in number order to keep its output list in that order.
const Statistic STATISTICS[] = {
    {DUOSTAT_ENGINE_KENDALL, DUOSTAT_ENGINE_KENDALL_TIE_SCORE, "TieCorrectedZ"},
    {DUOSTAT_ENGINE_KENDALL, DUOSTAT_ENGINE_KENDALL_TIE_P, "TieCorrectedSignificance"},
    {DUOSTAT_ENGINE_KENDALL, DUOSTAT_ENGINE_KENDALL_EXACT_P, "ExactSignificance"},
    {DUOSTAT_ENGINE_KENDALL, DUOSTAT_ENGINE_KENDALL_P_VALUE, "PValue"},
};

// The header's name of a library output and its number.
struct Kind {
    std::int32_t number;
    const char* name;
};
// One token gives both the number and, through #, its spelling, so the two cannot drift apart. The
// comma after the brace lets a table's expansions follow one another as the elements of an array.
#define DUOSTAT_ENGINE_KIND(kind) {kind, #kind},
const Kind PEARSON_KINDS[] = {DUOSTAT_PEARSON_OUTPUTS(DUOSTAT_ENGINE_KIND)};
const Kind KENDALL_KINDS[] = {DUOSTAT_KENDALL_OUTPUTS(DUOSTAT_ENGINE_KIND)};
const Kind SPEARMAN_KINDS[] = {DUOSTAT_SPEARMAN_OUTPUTS(DUOSTAT_ENGINE_KIND)};
#undef DUOSTAT_ENGINE_KIND

// What is known of a measure before its outputs are put together. Built copies the scalar fields
// through unchanged; kindCount travels with kinds because a pointer no longer knows the length of
// its array.
struct MeasureSource {
    std::int32_t number;
    const char* key;
    const char* exportName;
    double guard;
    std::int32_t lastOutput;
    const Kind* kinds;
    std::size_t kindCount;
};
// The position of an entry must equal its measure's number: Built keeps this order in `measures`,
// and MeasureOf uses the number directly as the index.
const MeasureSource SOURCES[MEASURE_COUNT] = {
    {DUOSTAT_ENGINE_PEARSON, "pearson", "Pearson", DUOSTAT_PEARSON_GUARD, DUOSTAT_PEARSON_LAST_OUTPUT, PEARSON_KINDS,
     sizeof PEARSON_KINDS / sizeof PEARSON_KINDS[0]},
    {DUOSTAT_ENGINE_KENDALL, "kendall", "Kendall", DUOSTAT_KENDALL_GUARD, DUOSTAT_KENDALL_LAST_OUTPUT, KENDALL_KINDS,
     sizeof KENDALL_KINDS / sizeof KENDALL_KINDS[0]},
    {DUOSTAT_ENGINE_SPEARMAN, "spearman", "Spearman", DUOSTAT_SPEARMAN_GUARD, DUOSTAT_SPEARMAN_LAST_OUTPUT,
     SPEARMAN_KINDS, sizeof SPEARMAN_KINDS / sizeof SPEARMAN_KINDS[0]},
};

// Room for the keys of every output (about 300 characters now).

// The measures with their outputs, formed once. Each key ("FisherZ" ->
// "fisher_z": an underscore before each capital but the first) is written
// into one pool of characters.
struct Built {
    // The keys of all outputs lie here one after another, so their lengths, with underscores and
    // closing NULs, must add up to at most 2048. OutputFact::key points into this array and
    // MeasureFact::outputs into `outputs`, so a copy of a Built would still point into the object
    // it was copied from.
    char pool[2048];
    // Index of the first free character; between calls of KeyOf it stands just past the last NUL.
    std::size_t used = 0;
    OutputFact outputs[MEASURE_COUNT][MAX_OUTPUTS];
    MeasureFact measures[MEASURE_COUNT];

    // Appends the key of `name` to the pool and returns its start. "PValue" becomes "p_value" and
    // moves `used` on by 8, the NUL included. Capitals in a row are each split off, so "AB" would
    // give "a_b".
    const char* KeyOf(const char* name) {
        char* key = pool + used;
        for (const char* c = name; *c != '\0'; ++c) {
            if (IsCapital(*c) && c != name) pool[used++] = '_';
            pool[used++] = Lower(*c);
        }
        pool[used++] = '\0';
        return key;
    }

    // For each measure, the library's outputs go in first and the engine's statistics after them,
    // with `count` running on across both loops. The total must stay within MAX_OUTPUTS, the
    // length of `list`.
    Built() {
        for (std::int32_t m = 0; m < MEASURE_COUNT; ++m) {
            const MeasureSource& source = SOURCES[m];
            OutputFact* list = outputs[m];
            std::int32_t count = 0;
            for (std::size_t k = 0; k < source.kindCount; ++k) {
                list[count++] = {source.kinds[k].number, source.kinds[k].name, KeyOf(source.kinds[k].name), true};
            }
            // The whole table is scanned for each measure and filtered by number, so a measure
            // without statistics of its own simply keeps the library's outputs.
            for (const Statistic& s : STATISTICS) {
                if (s.measure == source.number) list[count++] = {s.number, s.name, KeyOf(s.name), false};
            }
            measures[m] = {source.number, source.key, source.exportName, source.guard, source.lastOutput, list, count};
        }
    }
};

// The first call builds the facts, and the language makes that happen once even when threads race
// for it. Later calls return the same object, so pointers handed out from it stay good until the
// program ends.
const Built& TheFacts() {
    static const Built built;
    return built;
}

const NameFact MISSING_NAMES[] = {{DUOSTAT_MISSING_PROPAGATE, "propagate"},
                                  {DUOSTAT_MISSING_OMIT, "omit"},
                                  {DUOSTAT_MISSING_RAISE, "raise"},
                                  {DUOSTAT_MISSING_LIBRARY, "library"}};
const NameFact RULES_NAMES[] = {{DUOSTAT_RULES_LIBRARY, "library"}, {DUOSTAT_RULES_STATISTIC, "statistic"}};
const NameFact MODE_NAMES[] = {{DUOSTAT_MODE_LIBRARY, "library"}, {DUOSTAT_MODE_RUNNING, "running"}};
const NameFact STATUS_NAMES[] = {{DUOSTAT_ENGINE_OK, "ok"},
                                 {DUOSTAT_ENGINE_MISSING_VALUE, "missing_value"},
                                 {DUOSTAT_ENGINE_BAD_ARGUMENT, "bad_argument"},
                                 {DUOSTAT_ENGINE_NO_MEMORY, "no_memory"},
                                 {DUOSTAT_ENGINE_TOO_FEW, "too_few"},
                                 {DUOSTAT_ENGINE_CANCELLED, "cancelled"}};
const NameFact REASON_NAMES[] = {{DUOSTAT_REASON_NULL, "null"},
                                 {DUOSTAT_REASON_UNKNOWN, "unknown"},
                                 {DUOSTAT_REASON_OTHER_MEASURE, "other_measure"},
                                 {DUOSTAT_REASON_TOO_SMALL, "too_small"},
                                 {DUOSTAT_REASON_TOO_LARGE, "too_large"},
                                 {DUOSTAT_REASON_REPEATED, "repeated"}};
const NameFact NAMING_NAMES[] = {
    {DUOSTAT_NAMING_SNAKE, "snake"}, {DUOSTAT_NAMING_CAMEL, "camel"}, {DUOSTAT_NAMING_OPTION, "option"}};

// The program's options where it has one for the argument; the others keep
// their snake name (the program never passes them wrong).
const ArgumentFact ARGUMENTS[] = {
    {DUOSTAT_ARGUMENT_MEASURE, "measure", "measure", "--measure"},
    {DUOSTAT_ARGUMENT_OUTPUT, "output", "output", "--output"},
    {DUOSTAT_ARGUMENT_MISSING, "missing", "missing", "--missing"},
    {DUOSTAT_ARGUMENT_PERIOD, "period", "period", "--period"},
    {DUOSTAT_ARGUMENT_MIN_PERIODS, "min_periods", "minPeriods", "--min-periods"},
    {DUOSTAT_ARGUMENT_NEWEST_FIRST, "newest_first", "newestFirst", "--newest-first"},
    {DUOSTAT_ARGUMENT_THREADS, "threads", "threads", "--jobs"},
    {DUOSTAT_ARGUMENT_LENGTH, "length", "length", "length"},
    {DUOSTAT_ARGUMENT_SHIFT, "shift", "shift", "--shift"},
    {DUOSTAT_ARGUMENT_X, "x", "x", "--x"},
    {DUOSTAT_ARGUMENT_Y, "y", "y", "--y"},
    {DUOSTAT_ARGUMENT_COUNT, "count", "count", "count"},
    {DUOSTAT_ARGUMENT_OUTPUTS, "outputs", "outputs", "outputs"},
    {DUOSTAT_ARGUMENT_RESULTS, "results", "results", "results"},
    {DUOSTAT_ARGUMENT_COLUMNS, "columns", "columns", "--columns"},
    {DUOSTAT_ARGUMENT_ROWS, "rows", "rows", "rows"},
    {DUOSTAT_ARGUMENT_K, "k", "k", "k"},
    {DUOSTAT_ARGUMENT_PAIRS, "pairs", "pairs", "pairs"},
    {DUOSTAT_ARGUMENT_OFFSETS, "offsets", "offsets", "offsets"},
    {DUOSTAT_ARGUMENT_AGAINST, "against", "against", "--against"},
    {DUOSTAT_ARGUMENT_POSITION, "position", "position", "position"},
    {DUOSTAT_ARGUMENT_PLAN, "plan", "plan", "plan"},
    {DUOSTAT_ARGUMENT_RULES, "rules", "rules", "--rules"},
    {DUOSTAT_ARGUMENT_MODE, "mode", "mode", "--mode"},
    {DUOSTAT_ARGUMENT_STREAM, "stream", "stream", "--state"},
};

// N is deduced from the array itself, so a name added to a table changes the count with it. The
// list only points at the table, which lives as long as the program.
template <std::size_t N>
NameList ListOf(const NameFact (&names)[N]) {
    return {names, static_cast<std::int32_t>(N)};
}

}  // namespace

const MeasureFact* Measures() { return TheFacts().measures; }

// Both bounds are tested before the number serves as an index: with MEASURE_COUNT 3, the numbers
// -1 and 3 give null.
const MeasureFact* MeasureOf(std::int32_t measure) {
    return measure >= 0 && measure < MEASURE_COUNT ? &Measures()[measure] : nullptr;
}

// Compares numbers instead of indexing with `output`, so the lookup does not depend on a measure's
// numbers being consecutive.
const OutputFact* OutputOf(const MeasureFact& measure, std::int32_t output) {
    for (std::int32_t k = 0; k < measure.outputCount; ++k) {
        if (measure.outputs[k].number == output) return &measure.outputs[k];
    }
    return nullptr;
}

NameList MissingNames() { return ListOf(MISSING_NAMES); }
NameList RulesNames() { return ListOf(RULES_NAMES); }
NameList ModeNames() { return ListOf(MODE_NAMES); }
NameList StatusNames() { return ListOf(STATUS_NAMES); }
NameList ReasonNames() { return ListOf(REASON_NAMES); }
NameList NamingNames() { return ListOf(NAMING_NAMES); }

const char* NameOf(const NameList& list, std::int32_t number) {
    for (std::int32_t k = 0; k < list.count; ++k) {
        if (list.names[k].number == number) return list.names[k].name;
    }
    return nullptr;
}

const ArgumentFact* Arguments() { return ARGUMENTS; }
std::int32_t ArgumentCount() { return static_cast<std::int32_t>(sizeof ARGUMENTS / sizeof ARGUMENTS[0]); }

// A `naming` that is neither camel nor option falls back to the snake spelling, and the result is
// never null, so a message can print it directly. DUOSTAT_ARGUMENT_THREADS gives "threads" in
// camel but "--jobs" as an option.
const char* ArgumentName(std::int32_t argument, std::int32_t naming) {
    for (const ArgumentFact& a : ARGUMENTS) {
        if (a.number != argument) continue;
        return naming == DUOSTAT_NAMING_CAMEL ? a.camel : naming == DUOSTAT_NAMING_OPTION ? a.option : a.snake;
    }
    return "argument";
}

// Walks both names in step, passing over separators on each side separately, so "FisherZ",
// "fisher_z" and "fisher-z" all match. Both pointers must be non-null and end in a NUL.
bool SameName(const char* a, const char* b) {
    // Takes the pointer by reference to move the caller's own position; it stops at the NUL, which
    // is no separator.
    const auto skip = [](const char*& c) {
        while (*c == '_' || *c == '-') ++c;
    };
    for (;;) {
        skip(a);
        skip(b);
        // Tested after the skips, so trailing separators do not count: "omit_" equals "omit". When
        // either name has ended, they match only if both have, and returning here keeps the steps
        // below from passing a NUL.
        if (*a == '\0' || *b == '\0') return *a == *b;
        if (Lower(*a) != Lower(*b)) return false;
        ++a;
        ++b;
    }
}

}  // namespace duostat_engine
