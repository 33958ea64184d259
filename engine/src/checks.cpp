// The checks of the engine's calls, the look-up of names, and the words for
// a status (DuostatMessage), all over the facts of facts.h.

#include "checks.h"

#include <algorithm>
#include <cstring>

#include "facts.h"

namespace duostat_engine {

// Records why a call was refused and returns the bad-argument status, so a check can end in
// `return Refuse(...)`. The braces fill DuostatWhere by position: row, column (0 here), reason,
// argument, measure, value, limit. Reordering the struct's fields would mix these up. With a null
// `where` the caller still gets the status, but no details.
std::int32_t Refuse(DuostatWhere* where, std::int32_t reason, std::int32_t argument, const Refusal& refusal) {
    if (where != nullptr) {
        *where = {refusal.row, 0, reason, argument, refusal.measure, refusal.value, refusal.limit};
    }
    return DUOSTAT_ENGINE_BAD_ARGUMENT;
}

// The counterpart of Refuse for a gap in the data. The reason is NONE and measure, value and limit
// are zero, because MissingMessage reads only the argument, column and row.
std::int32_t MissingAt(DuostatWhere* where, std::int64_t row, std::int32_t column, std::int32_t argument) {
    if (where != nullptr) *where = {row, column, DUOSTAT_REASON_NONE, argument, 0, 0, 0};
    return DUOSTAT_ENGINE_MISSING_VALUE;
}

// Writes the decimal text and its terminator without checking for room. `digits` needs at least 21
// bytes: a sign, the 19 digits of INT64_MIN and the '\0'.
void FormatInteger(std::int64_t value, char* digits) {
    char reversed[20];
    int count = 0;
    // From the negative side, so that INT64_MIN has its digits too.
    std::int64_t rest = value < 0 ? value : -value;
    // The body runs at least once, so that 0 gives "0" and not an empty string.
    do {
        // `rest` is zero or negative here and C++ division truncates toward zero, so `rest % 10`
        // lies in -9 .. 0 and subtracting it from '0' gives the digit. For -305 the remainders are
        // -5, 0 and -3, stored as "503" and copied out backwards after the sign as "-305".
        reversed[count++] = static_cast<char>('0' - rest % 10);
        rest /= 10;
    } while (rest != 0);
    // The sign comes from `value`, since `rest` has been divided down to 0 by now.
    if (value < 0) *digits++ = '-';
    while (count > 0) *digits++ = reversed[--count];
    *digits = '\0';
}

std::int32_t CheckMeasure(std::int32_t measure, DuostatWhere* where) {
    if (MeasureOf(measure) != nullptr) return DUOSTAT_ENGINE_OK;
    Refusal refusal;
    // The refused number travels in `value`, from which UnknownMessage prints it when the caller
    // has no name to show.
    refusal.value = measure;
    return Refuse(where, DUOSTAT_REASON_UNKNOWN, DUOSTAT_ARGUMENT_MEASURE, refusal);
}

std::int32_t CheckMissing(std::int32_t missing, DuostatWhere* where) {
    if (NameOf(MissingNames(), missing) != nullptr) return DUOSTAT_ENGINE_OK;
    Refusal refusal;
    refusal.value = missing;
    return Refuse(where, DUOSTAT_REASON_UNKNOWN, DUOSTAT_ARGUMENT_MISSING, refusal);
}

// A number that must be one of `names`.
std::int32_t CheckNamed(const NameList& names, std::int32_t number, std::int32_t argument, DuostatWhere* where) {
    if (NameOf(names, number) != nullptr) return DUOSTAT_ENGINE_OK;
    Refusal refusal;
    refusal.value = number;
    return Refuse(where, DUOSTAT_REASON_UNKNOWN, argument, refusal);
}

std::int32_t CheckRules(std::int32_t rules, DuostatWhere* where) {
    return CheckNamed(RulesNames(), rules, DUOSTAT_ARGUMENT_RULES, where);
}

// `measure` should have passed CheckMeasure first: it goes into the refusal as it is, and the
// message can name it only if it is a known measure.
std::int32_t CheckMode(std::int32_t measure, std::int32_t mode, DuostatWhere* where) {
    const std::int32_t status = CheckNamed(ModeNames(), mode, DUOSTAT_ARGUMENT_MODE, where);
    // Three cases end here: an unknown mode, whose refusal is already in `where`; the library
    // mode, which suits every measure; and Pearson, which takes any mode that has a name.
    if (status != DUOSTAT_ENGINE_OK || mode == DUOSTAT_MODE_LIBRARY || measure == DUOSTAT_ENGINE_PEARSON) {
        return status;
    }
    // Running sums are Pearson's alone: the refusal names Pearson as the
    // measure that has the mode and the measure asked about as the limit.
    Refusal refusal;
    refusal.value = mode;
    refusal.measure = DUOSTAT_ENGINE_PEARSON;
    refusal.limit = measure;
    return Refuse(where, DUOSTAT_REASON_OTHER_MEASURE, DUOSTAT_ARGUMENT_MODE, refusal);
}

namespace {

// The lowest-numbered measure other than `measure` whose output matches:
// by number when `name` is null, else by name (its number then in *number).
const MeasureFact* OwnerOf(std::int32_t measure, const char* name, std::int32_t* number) {
    for (std::int32_t m = 0; m < MEASURE_COUNT; ++m) {
        // The table index is compared with a measure's number, so the skip relies on measure m
        // standing at index m of Measures().
        if (m == measure) continue;
        const MeasureFact& other = Measures()[m];
        for (std::int32_t k = 0; k < other.outputCount; ++k) {
            const OutputFact& output = other.outputs[k];
            // `*number` is an input when searching by number and an output when searching by name.
            // It is left alone when nothing matches.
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
    // A name that no measure knows has no number, so 0 is recorded and the message has to show the
    // name instead. In the other cases `number` is either what the caller asked for or what
    // OwnerOf filled in.
    refusal.value = owner != nullptr || name == nullptr ? number : 0;
    if (owner == nullptr) {
        // The meaning of `measure` differs between the two refusals. For UNKNOWN it is the measure
        // asked about, whose outputs the message then lists. For OTHER_MEASURE it is the owner,
        // and the measure asked about moves to `limit`.
        refusal.measure = measure;
        return Refuse(where, DUOSTAT_REASON_UNKNOWN, DUOSTAT_ARGUMENT_OUTPUT, refusal);
    }
    refusal.measure = owner->number;
    refusal.limit = measure;
    return Refuse(where, DUOSTAT_REASON_OTHER_MEASURE, DUOSTAT_ARGUMENT_OUTPUT, refusal);
}

}  // namespace

// `measure` must already have passed CheckMeasure, because the result of MeasureOf is dereferenced
// without a test. `row` is passed on to the refusal, where a value of 0 or more makes the message
// treat the output as an entry of an array.
std::int32_t CheckOutput(std::int32_t measure, std::int32_t output, DuostatWhere* where, std::int64_t row) {
    if (OutputOf(*MeasureOf(measure), output) != nullptr) return DUOSTAT_ENGINE_OK;
    return RefuseOutput(measure, nullptr, output, row, where);
}

// The checks run in a fixed order and stop at the first failure, so `where` describes one fault
// even if the plan has several. The order matters: minPeriods is measured against a period already
// known to be at least 2, and CheckMode gets a measure already known to exist.
std::int32_t CheckRollingPlan(const DuostatPlan* plan, DuostatWhere* where) {
    if (plan == nullptr) return Refuse(where, DUOSTAT_REASON_NULL, DUOSTAT_ARGUMENT_PLAN);
    std::int32_t status = CheckMeasure(plan->measure, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckMissing(plan->missing, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(plan->period, 2, DUOSTAT_ARGUMENT_PERIOD, where);
    if (status != DUOSTAT_ENGINE_OK) return status;
    // With a period of 20, a minPeriods of 0 is TOO_SMALL and 21 is TOO_LARGE. Both carry the
    // limit 20, and the message for the first ends in "must be between 1 and the period (20), not
    // 0".
    if (plan->minPeriods < 1 || plan->minPeriods > plan->period) {
        // Either way the range is 1 .. period, which the message gives.
        Refusal refusal;
        refusal.value = plan->minPeriods;
        refusal.limit = plan->period;
        return Refuse(where, plan->minPeriods < 1 ? DUOSTAT_REASON_TOO_SMALL : DUOSTAT_REASON_TOO_LARGE,
                      DUOSTAT_ARGUMENT_MIN_PERIODS, refusal);
    }
    // Zero is accepted as a thread count; the message for this argument explains it as every core
    // the process may use.
    status = CheckAtLeast(plan->threads, 0, DUOSTAT_ARGUMENT_THREADS, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckRules(plan->rules, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckMode(plan->measure, plan->mode, where);
    return status;
}

namespace {

// Finds `name` among `count` candidates named by `nameOf(k)`, numbered by
// `numberOf(k)`; null name and no match are refusals of `argument`.
template <class NameOf, class NumberOf>
std::int32_t Find(const char* name, std::int32_t count, NameOf nameOf, NumberOf numberOf, std::int32_t argument,
                  std::int32_t* found, DuostatWhere* where) {
    // A null result pointer is reported under the same argument as a null name. `*found` is
    // written only on a match, so a refusal leaves the caller's variable as it was.
    if (name == nullptr || found == nullptr) return Refuse(where, DUOSTAT_REASON_NULL, argument);
    for (std::int32_t k = 0; k < count; ++k) {
        if (SameName(name, nameOf(k))) {
            *found = numberOf(k);
            return DUOSTAT_ENGINE_OK;
        }
    }
    return Refuse(where, DUOSTAT_REASON_UNKNOWN, argument);
}

// A message as it is put together: text appended to a buffer long enough
// for the longest (a measure's outputs with their numbers), cut there.
class Text {
  public:
    // At most 1023 characters are kept and the rest is dropped silently. The terminator is
    // rewritten after each append, so c_str() is a complete string at any point. `text` must not
    // be null.
    Text& operator<<(const char* text) {
        while (*text != '\0' && size_ < sizeof text_ - 1) text_[size_++] = *text++;
        text_[size_] = '\0';
        return *this;
    }
    Text& operator<<(std::int64_t number) {
        // 24 bytes cover the 21 that FormatInteger can need.
        char digits[24];
        FormatInteger(number, digits);
        return *this << digits;
    }
    const char* c_str() const { return text_; }
    std::size_t size() const { return size_; }

  private:
    char text_[1024] = {};
    std::size_t size_ = 0;
};

// "a, b, c": the keys of a measure's outputs, with their numbers when
// `numbered`.
void OutputList(Text& text, const MeasureFact& measure, bool numbered) {
    for (std::int32_t k = 0; k < measure.outputCount; ++k) {
        text << (k > 0 ? ", " : "") << measure.outputs[k].key;
        // Callers ask for numbers when the output was refused by number, so that the reader sees
        // the valid choices in the form they used.
        if (numbered) text << " (" << std::int64_t{measure.outputs[k].number} << ")";
    }
}

// The thing refused: 'name' as given, or the number.
void Refused(Text& text, const char* name, std::int64_t value) {
    if (name != nullptr) {
        text << "'" << name << "'";
    } else {
        text << value;
    }
}

void MissingMessage(Text& text, const DuostatWhere* where, std::int32_t naming) {
    text << "missing value";
    if (where == nullptr) return;
    text << " in ";
    // The argument decides how the place is named. Column 3 of a COLUMNS argument at row 17 gives
    // "missing value in column 3 at row 17". Under an argument not listed here, column 0 is called
    // x and any other column y.
    switch (where->argument) {
    case DUOSTAT_ARGUMENT_COLUMNS:
        text << "column " << std::int64_t{where->column};
        break;
    case DUOSTAT_ARGUMENT_X:
    case DUOSTAT_ARGUMENT_Y:
    case DUOSTAT_ARGUMENT_AGAINST:
        text << ArgumentName(where->argument, naming);
        break;
    default:
        text << (where->column == 0 ? "x" : "y");
    }
    text << " at row " << where->row;
}

// "a, b, c": the names of a list.
void NameListText(Text& text, const NameList& names) {
    for (std::int32_t k = 0; k < names.count; ++k) text << (k > 0 ? ", " : "") << names.names[k].name;
}

void UnknownMessage(Text& text, const DuostatWhere& where, const char* argument, const char* name) {
    // A policy is named for what it is ("unknown missing-value policy
    // 'drop'"), except where the option's name says it ("unknown --missing").
    const bool policy = where.argument == DUOSTAT_ARGUMENT_MISSING && argument[0] != '-';
    text << "unknown " << (policy ? "missing-value policy" : argument) << " ";
    Refused(text, name, where.value);
    switch (where.argument) {
    case DUOSTAT_ARGUMENT_MEASURE:
        text << "; the measures are ";
        for (std::int32_t m = 0; m < MEASURE_COUNT; ++m) text << (m > 0 ? ", " : "") << Measures()[m].key;
        break;
    case DUOSTAT_ARGUMENT_MISSING:
        text << "; the policies are ";
        NameListText(text, MissingNames());
        break;
    case DUOSTAT_ARGUMENT_RULES:
        text << "; the rules are ";
        NameListText(text, RulesNames());
        break;
    case DUOSTAT_ARGUMENT_MODE:
        text << "; the modes are ";
        NameListText(text, ModeNames());
        break;
    case DUOSTAT_ARGUMENT_OUTPUT:
        // For an unknown output RefuseOutput stored the measure asked about here. If the number is
        // not a known measure, the list is left out and the message ends after the refused thing.
        if (const MeasureFact* measure = MeasureOf(where.measure)) {
            text << "; " << measure->key << "'s outputs are ";
            OutputList(text, *measure, name == nullptr);
        }
        break;
    default:
        break;
    }
}

// Two pairs of argument and reason have a wording of their own and are handled before the switch,
// whose general cases would otherwise claim them. The switch then goes by reason: a case that has
// its text returns, and one that cannot build it breaks to the plain "was refused" at the end.
void BadArgumentMessage(Text& text, const DuostatWhere* where, std::int32_t naming, const char* name) {
    if (where == nullptr) {
        text << "an argument was refused";
        return;
    }
    const char* argument = ArgumentName(where->argument, naming);
    // The general TOO_LARGE case would print this as "must be ... or less", which says nothing
    // useful about a mode. `value` has to be the number of a named mode, as the result of NameOf
    // is appended without a null test.
    if (where->argument == DUOSTAT_ARGUMENT_MODE && where->reason == DUOSTAT_REASON_TOO_LARGE) {
        // A stream's plan: running sums are a rolling run's mode alone.
        text << argument << " " << NameOf(ModeNames(), static_cast<std::int32_t>(where->value))
             << " is for rolling runs; a stream computes every window afresh (" << argument << " library)";
        return;
    }
    // Tested ahead of the switch because UNKNOWN would otherwise go to UnknownMessage, which would
    // present the byte position as an unknown stream.
    if (where->argument == DUOSTAT_ARGUMENT_STREAM && where->reason == DUOSTAT_REASON_UNKNOWN) {
        // A snapshot refused: where->value is the first byte found wrong.
        text << argument << ": not a valid snapshot of a stream (from byte " << where->value << ")";
        return;
    }
    // The argument, or the entry of an array argument: columns[3].
    Text entry;
    entry << argument;
    // A negative row means that the refusal is not about an entry of an array; DuostatFindOutput
    // passes -1 for that.
    if (where->row >= 0) entry << "[" << where->row << "]";
    switch (where->reason) {
    case DUOSTAT_REASON_NULL:
        text << entry.c_str() << " must not be null";
        return;
    case DUOSTAT_REASON_UNKNOWN:
        UnknownMessage(text, *where, argument, name);
        return;
    case DUOSTAT_REASON_OTHER_MEASURE: {
        // `limit` holds the measure asked about and `measure` the one that has the output or mode,
        // as CheckMode and RefuseOutput store them. If either is not a known measure, the break
        // leads to the general wording.
        const MeasureFact* asked = MeasureOf(static_cast<std::int32_t>(where->limit));
        const MeasureFact* owner = MeasureOf(where->measure);
        if (asked == nullptr || owner == nullptr) break;
        if (where->argument == DUOSTAT_ARGUMENT_MODE) {
            // mode running is pearson's alone; kendall computes every window afresh (mode library)
            text << argument << " " << NameOf(ModeNames(), static_cast<std::int32_t>(where->value)) << " is "
                 << owner->key << "'s alone; " << asked->key << " computes every window afresh (" << argument
                 << " library)";
            return;
        }
        text << asked->key << " has no " << argument << " ";
        Refused(text, name, where->value);
        text << " (an output of " << owner->key << "); its outputs are ";
        OutputList(text, *asked, name == nullptr);
        return;
    }
    case DUOSTAT_REASON_TOO_SMALL:
    case DUOSTAT_REASON_TOO_LARGE:
        text << entry.c_str() << " must ";
        // A limit below 1 would give an empty range such as "between 1 and 0", so that case falls
        // through to the plainer wordings below.
        if (where->argument == DUOSTAT_ARGUMENT_MIN_PERIODS && where->limit >= 1) {
            text << "be between 1 and the period (" << where->limit << ")";
        } else if (where->reason == DUOSTAT_REASON_TOO_LARGE) {
            text << "be " << where->limit << " or less";
        } else if (where->argument == DUOSTAT_ARGUMENT_THREADS && where->limit == 0) {
            text << "be 0 (every core the process may use) or more";
        } else if (where->argument == DUOSTAT_ARGUMENT_OUTPUTS) {
            text << "name " << where->limit << " output or more";
        } else {
            text << "be " << where->limit << " or more";
        }
        // Completes each of the wordings above. A period refused as TOO_SMALL with limit 2 and
        // value 1 reads "must be 2 or more, not 1".
        text << ", not " << where->value;
        return;
    case DUOSTAT_REASON_REPEATED:
        if (name != nullptr) {
            // The 0 is a filler: Refused ignores the value when it has a name.
            Refused(text, name, 0);
        } else {
            text << ArgumentName(DUOSTAT_ARGUMENT_OUTPUT, naming) << " " << where->value;
        }
        text << " is named twice in " << argument;
        return;
    default:
        break;
    }
    // Reached for a reason without a case of its own, and for OTHER_MEASURE when one of its two
    // measures is unknown.
    text << argument << " was refused";
}

// `where`, `naming` and `name` matter only to the missing-value and bad-argument statuses; the
// others have fixed text. A status not listed is printed with its number, so the message is never
// empty.
void MessageOf(Text& text, std::int32_t status, const DuostatWhere* where, std::int32_t naming, const char* name) {
    switch (status) {
    case DUOSTAT_ENGINE_OK:
        text << "no error";
        break;
    case DUOSTAT_ENGINE_MISSING_VALUE:
        MissingMessage(text, where, naming);
        break;
    case DUOSTAT_ENGINE_BAD_ARGUMENT:
        BadArgumentMessage(text, where, naming, name);
        break;
    case DUOSTAT_ENGINE_NO_MEMORY:
        text << "not enough memory";
        break;
    case DUOSTAT_ENGINE_TOO_FEW:
        text << "fewer than 2 pairs";
        break;
    case DUOSTAT_ENGINE_CANCELLED:
        text << "cancelled";
        break;
    default:
        text << "unknown status " << std::int64_t{status};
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
    // The lambdas below capture this local list by reference, which holds because Find has
    // finished with them before the function returns.
    const duostat_engine::NameList names = MissingNames();
    return Find(
        name, names.count, [&](std::int32_t k) { return names.names[k].name; },
        [&](std::int32_t k) { return names.names[k].number; }, DUOSTAT_ARGUMENT_MISSING, missing, where);
}

extern "C" int32_t DuostatFindRules(const char* name, int32_t* rules, DuostatWhere* where) {
    const duostat_engine::NameList names = RulesNames();
    return Find(
        name, names.count, [&](std::int32_t k) { return names.names[k].name; },
        [&](std::int32_t k) { return names.names[k].number; }, DUOSTAT_ARGUMENT_RULES, rules, where);
}

extern "C" int32_t DuostatFindMode(const char* name, int32_t* mode, DuostatWhere* where) {
    const duostat_engine::NameList names = ModeNames();
    return Find(
        name, names.count, [&](std::int32_t k) { return names.names[k].name; },
        [&](std::int32_t k) { return names.names[k].number; }, DUOSTAT_ARGUMENT_MODE, mode, where);
}

extern "C" int32_t DuostatFindOutput(int32_t measure, const char* name, int32_t* output, DuostatWhere* where) {
    // Comes first because the measure's fact is dereferenced next and must exist.
    const int32_t status = CheckMeasure(measure, where);
    if (status != DUOSTAT_ENGINE_OK) return status;
    const MeasureFact& fact = *MeasureOf(measure);
    // Find is given a null `where`, since it could only report the name as unknown. The lines
    // after it work out the fuller reason, such as the name belonging to another measure.
    if (Find(
            name, fact.outputCount, [&](std::int32_t k) { return fact.outputs[k].key; },
            [&](std::int32_t k) { return fact.outputs[k].number; }, DUOSTAT_ARGUMENT_OUTPUT, output,
            nullptr) == DUOSTAT_ENGINE_OK) {
        return DUOSTAT_ENGINE_OK;
    }
    // Find returns the same status for a null pointer as for an unknown name, so the nulls are
    // told apart here. A null name must not reach RefuseOutput, which would take it as a search by
    // number.
    if (name == nullptr || output == nullptr) return Refuse(where, DUOSTAT_REASON_NULL, DUOSTAT_ARGUMENT_OUTPUT);
    // The 0 only fills the number's place, as the search goes by name, and -1 says that no array
    // entry is involved.
    return RefuseOutput(measure, name, 0, -1, where);
}

extern "C" int32_t DuostatCheckPlan(const DuostatPlan* plan, DuostatWhere* where) {
    return CheckRollingPlan(plan, where);
}

// Returns the length of the whole message without its terminator, even when the buffer is too
// small or null. A caller can therefore ask for the length first and then pass a buffer one byte
// larger. Messages longer than Text can hold are counted as cut there.
extern "C" int64_t DuostatMessage(int32_t status, const DuostatWhere* where, int32_t naming, const char* name,
                                  char* buffer, int64_t size) {
    Text text;
    MessageOf(text, status, where, naming, name);
    if (buffer != nullptr && size > 0) {
        // One byte is held back for the terminator. For "no error" (8 characters) and a size of 5,
        // the buffer gets "no e" and '\0', while 8 is returned. A size of 1 yields an empty
        // string.
        const std::size_t written = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, text.c_str(), written);
        buffer[written] = '\0';
    }
    return static_cast<int64_t>(text.size());
}
