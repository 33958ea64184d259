// The engine's table (DuostatEngineTable, DuostatEngineTableJson): the facts
// of facts.h, the kernel forms of rolling_kernels.h and the layouts of the
// public structs, as C data and as one JSON text, both made once.

#include <cstddef>

#include "checks.h"
#include "duostat_engine.h"
#include "facts.h"
#include "rolling_kernels.h"

using namespace duostat_engine;

namespace {

// Room for each list of names (the arguments, 22, are the longest).
constexpr std::int32_t MAX_NAMES = 32;

// The sizes every binding's copy of these structs assumes, on every target.
static_assert(sizeof(DuostatWhere) == 40, "DuostatWhere is 40 bytes on every target");
// The size is pinned as well as the offsets because callers in other languages may lay out this
// struct themselves.
static_assert(sizeof(DuostatSpan) == 48, "DuostatSpan is 48 bytes on every target");

// The name text and the offset come from the same token, so they cannot disagree; the kind is
// written by hand and has to follow the field's declared type. offsetof is evaluated per target,
// so pointer fields get the right place on 32-bit and 64-bit builds.
#define DUOSTAT_ENGINE_FIELD(type, name, kind) \
    { #name, kind, static_cast < std::int32_t>(offsetof(type, name)) }
// This struct holds two pointers, so its layout follows the target's pointer width and has no
// fixed size asserted above. A reader takes the size and offsets from the table instead.
const DuostatTableField PLAN_FIELDS[] = {
    DUOSTAT_ENGINE_FIELD(DuostatPlan, measure, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatPlan, missing, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatPlan, period, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatPlan, minPeriods, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatPlan, newestFirst, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatPlan, threads, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatPlan, rules, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatPlan, mode, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatPlan, progress, "pointer"),
    DUOSTAT_ENGINE_FIELD(DuostatPlan, progressContext, "pointer"),
};
// The widths add up to the asserted size, 8 + 4 * 4 + 8 + 8 = 40, so no byte of the struct is
// padding.
const DuostatTableField WHERE_FIELDS[] = {
    DUOSTAT_ENGINE_FIELD(DuostatWhere, row, "int64"),     DUOSTAT_ENGINE_FIELD(DuostatWhere, column, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatWhere, reason, "int32"),  DUOSTAT_ENGINE_FIELD(DuostatWhere, argument, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatWhere, measure, "int32"), DUOSTAT_ENGINE_FIELD(DuostatWhere, value, "int64"),
    DUOSTAT_ENGINE_FIELD(DuostatWhere, limit, "int64"),
};
// Five int64 and two int32 make 5 * 8 + 2 * 4 = 48, the asserted size; `reserved` is listed too,
// so that every byte is accounted for.
const DuostatTableField SPAN_FIELDS[] = {
    DUOSTAT_ENGINE_FIELD(DuostatSpan, first, "int64"),    DUOSTAT_ENGINE_FIELD(DuostatSpan, last, "int64"),
    DUOSTAT_ENGINE_FIELD(DuostatSpan, n, "int64"),        DUOSTAT_ENGINE_FIELD(DuostatSpan, complete, "int64"),
    DUOSTAT_ENGINE_FIELD(DuostatSpan, usable, "int64"),   DUOSTAT_ENGINE_FIELD(DuostatSpan, computed, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatSpan, reserved, "int32"),
};
#undef DUOSTAT_ENGINE_FIELD

// N is deduced from the array, so a field added to a list is counted by itself. Struct is named by
// the caller, and nothing checks that it is the struct the fields belong to. The result points at
// `fields`, which therefore has to outlive it, as the constant arrays above do.
template <class Struct, std::size_t N>
DuostatTableLayout LayoutOf(const DuostatTableField (&fields)[N]) {
    return {static_cast<std::int32_t>(sizeof(Struct)), static_cast<std::int32_t>(N), fields};
}

// The C data, filled once from the facts.
struct Table {
    // One row per measure, filled only up to that measure's outputCount. The one Table is static,
    // so the entries past the count stay zero.
    DuostatTableOutput outputs[MEASURE_COUNT][MAX_OUTPUTS];
    DuostatTableMeasure measures[MEASURE_COUNT];
    // Each list has to fit in MAX_NAMES, as Copy writes as many entries as the source holds; raise
    // the constant along with a list that outgrows it.
    DuostatTableName missing[MAX_NAMES], rules[MAX_NAMES], modes[MAX_NAMES], statuses[MAX_NAMES], reasons[MAX_NAMES],
        namings[MAX_NAMES];
    DuostatTableArgument arguments[MAX_NAMES];
    DuostatTableKernel kernels[KERNEL_FORM_COUNT];
    // Its pointers lead into the arrays above in this same object, so a Table must stay where it
    // was built: a copy's data would still point into the original.
    DuostatEngineTableData data;

    // Returns the count so that each caller sets a list's length from the very copy that filled
    // it.
    static std::int32_t Copy(const NameList& from, DuostatTableName* to) {
        for (std::int32_t k = 0; k < from.count; ++k) to[k] = {from.names[k].number, from.names[k].name};
        return from.count;
    }

    // Fills the arrays from the facts and points `data` at them, setting each count beside its
    // pointer.
    Table() {
        data.version = DuostatEngineVersion();
        for (std::int32_t m = 0; m < MEASURE_COUNT; ++m) {
            const MeasureFact& fact = Measures()[m];
            for (std::int32_t k = 0; k < fact.outputCount; ++k) {
                const OutputFact& o = fact.outputs[k];
                outputs[m][k] = {o.number, o.library ? 1 : 0, o.name, o.key};
            }
            // Values go in by position, so this order has to follow the struct's declaration.
            // Swapping two neighbouring integers there would still compile and would exchange
            // their values here.
            measures[m] = {fact.number, fact.lastOutput,  fact.key,  fact.exportName,
                           fact.guard,  fact.outputCount, outputs[m]};
        }
        data.measureCount = MEASURE_COUNT;
        data.measures = measures;
        data.missingCount = Copy(MissingNames(), missing);
        data.missing = missing;
        data.rulesCount = Copy(RulesNames(), rules);
        data.rules = rules;
        data.modeCount = Copy(ModeNames(), modes);
        data.modes = modes;
        data.statusCount = Copy(StatusNames(), statuses);
        data.statuses = statuses;
        data.reasonCount = Copy(ReasonNames(), reasons);
        data.reasons = reasons;
        data.namingCount = Copy(NamingNames(), namings);
        data.namings = namings;
        for (std::int32_t k = 0; k < ArgumentCount(); ++k) {
            const ArgumentFact& a = Arguments()[k];
            arguments[k] = {a.number, a.snake, a.camel, a.option};
        }
        data.argumentCount = ArgumentCount();
        data.arguments = arguments;
        const KernelForms& forms = TheKernelForms();
        for (int k = 0; k < KERNEL_FORM_COUNT; ++k) {
            const KernelForm& form = forms.forms[k];
            kernels[k] = {form.name, form.needCount, form.needs, form.available ? 1 : 0};
        }
        data.kernelCount = KERNEL_FORM_COUNT;
        data.kernels = kernels;
        // Read once, when the table is built: the table keeps reporting the kernels as they stood
        // at its first use.
        data.kernel = ChosenKernels().name;
        data.kernelRequested = RequestedKernels();
        data.plan = LayoutOf<DuostatPlan>(PLAN_FIELDS);
        data.where = LayoutOf<DuostatWhere>(WHERE_FIELDS);
        data.span = LayoutOf<DuostatSpan>(SPAN_FIELDS);
    }
};

// Built at the first call. The language makes threads that arrive during construction wait for it,
// so no caller sees a half-filled table, and later calls return the same object.
const Table& TheTable() {
    static const Table table;
    return table;
}

// JSON, written out by hand into room for three times today's text
// (5,600 characters; the table test would see it cut): strings escaped,
// integers and the guards (whole numbers: -1.0, 0.0) as such, the commas
// between members and items put in as they are written.
class Json {
  public:
    // A member "key": value of the object being written.
    void Member(const char* key, const char* text) {
        Key(key);
        String(text);
    }
    // An int32 converts equally well to int64 and to bool, so passing one to Member would be
    // ambiguous; that is why the callers below wrap theirs in std::int64_t{}.
    void Member(const char* key, std::int64_t value) {
        Key(key);
        Integer(value);
    }
    void Member(const char* key, bool value) {
        Key(key);
        Raw(value ? "true" : "false");
    }
    // The cast drops any fraction, so the value has to be a whole number: -1.0 is written as "-1"
    // and then ".0". The suffix lets a reader see a floating-point number rather than an integer.
    void Whole(const char* key, double value) {
        Member(key, static_cast<std::int64_t>(value));
        Raw(".0");
    }
    // An object: `members()` writes its members; with a key, as a member.
    template <class Members>
    void Object(const char* key, const Members& members) {
        Open(key, '{');
        members();
        Close('}');
    }
    // An array of `count` items, `item(k)` writing item k.
    template <class Item>
    void List(const char* key, std::int32_t count, const Item& item) {
        // Each item writes its own comma, through Item or through an Object without a key, so the
        // loop adds none; a count of 0 gives "[]".
        Open(key, '[');
        for (std::int32_t k = 0; k < count; ++k) item(k);
        Close(']');
    }
    // A string as an item of an array.
    void Item(const char* text) {
        Comma();
        String(text);
    }
    // The pointer leads into this object and is valid only as long as it lives.
    const char* Text() const { return text_; }

  private:
    // All output passes through here, so this is the one place that checks the room. Text beyond
    // 16383 characters is dropped, and the last byte, zero from the start, always ends the string.
    void Raw(const char* text) {
        while (*text != '\0' && size_ < sizeof text_ - 1) text_[size_++] = *text++;
    }
    void Char(char c) {
        const char text[2] = {c, '\0'};
        Raw(text);
    }
    // ", " before every member or item but the first of its container.
    void Comma() {
        // The first member finds the flag false and only sets it; the second finds it true and
        // writes ", ". At depth 0 there is no container, so the outermost object gets no comma.
        if (depth_ > 0 && written_[depth_ - 1]) Raw(", ");
        if (depth_ > 0) written_[depth_ - 1] = true;
    }
    // The comma is written with the key, so the value that follows must not ask for another;
    // Member therefore calls String or Integer directly, not Item.
    void Key(const char* key) {
        Comma();
        String(key);
        Raw(": ");
    }
    void Open(const char* key, char bracket) {
        if (key != nullptr) {
            Key(key);
        } else {
            Comma();
        }
        Char(bracket);
        // Reset on every opening, as an earlier container at the same depth may have left the flag
        // true. The deepest nesting written below is five (table, measures, measure, outputs,
        // output), within the eight flags.
        written_[depth_++] = false;
    }
    void Close(char bracket) {
        // The parent's flag was set when this container opened, so the next sibling gets its
        // comma.
        --depth_;
        Char(bracket);
    }
    void String(const char* text) {
        // A missing text becomes a bare null, distinct from the empty string "".
        if (text == nullptr) {
            Raw("null");
            return;
        }
        Char('"');
        for (const char* c = text; *c != '\0'; ++c) {
            // Where char is signed, bytes from 0x80 up would be negative and be taken for control
            // characters; as unsigned they pass through unchanged.
            const unsigned char u = static_cast<unsigned char>(*c);
            if (u == '"' || u == '\\') {
                Char('\\');
                Char(*c);
            } else if (u < 0x20) {
                const char hex[] = "0123456789abcdef";
                Raw("\\u00");
                Char(hex[u >> 4]);
                Char(hex[u & 15]);
            } else {
                Char(*c);
            }
        }
        Char('"');
    }
    void Integer(std::int64_t value) {
        // The longest int64, -9223372036854775808, takes 20 characters and a terminator, which
        // fits in 24.
        char digits[24];
        FormatInteger(value, digits);
        Raw(digits);
    }

    char text_[16384] = {};
    std::size_t size_ = 0;
    bool written_[8] = {};  // per open container: whether it holds something yet
    int depth_ = 0;
};

void Names(Json& json, const char* key, const DuostatTableName* names, std::int32_t count) {
    json.List(key, count, [&](std::int32_t k) {
        json.Object(nullptr, [&] {
            json.Member("name", names[k].name);
            json.Member("number", std::int64_t{names[k].number});
        });
    });
}

// The offsets are written as numbers computed for this build, so the text describes the binary
// that returns it.
void Layout(Json& json, const char* key, const DuostatTableLayout& layout) {
    json.Object(key, [&] {
        json.Member("size", std::int64_t{layout.size});
        json.List("fields", layout.fieldCount, [&](std::int32_t k) {
            const DuostatTableField& f = layout.fields[k];
            json.Object(nullptr, [&] {
                json.Member("name", f.name);
                json.Member("offset", std::int64_t{f.offset});
                json.Member("type", f.type);
            });
        });
    });
}

// Reads the finished C data rather than the facts, so the two forms cannot differ. The lambdas
// capture by reference, which holds because Object and List call them before returning.
void WriteJson(Json& json, const DuostatEngineTableData& t) {
    json.Object(nullptr, [&] {
        json.Member("version", t.version);
        json.List("measures", t.measureCount, [&](std::int32_t m) {
            const DuostatTableMeasure& measure = t.measures[m];
            json.Object(nullptr, [&] {
                json.Member("name", measure.name);
                json.Member("number", std::int64_t{measure.number});
                json.Member("export", measure.exportName);
                json.Whole("guard", measure.guard);
                json.Member("last_output", std::int64_t{measure.lastOutput});
                json.List("outputs", measure.outputCount, [&](std::int32_t k) {
                    const DuostatTableOutput& o = measure.outputs[k];
                    json.Object(nullptr, [&] {
                        json.Member("number", std::int64_t{o.number});
                        json.Member("name", o.name);
                        json.Member("key", o.key);
                        json.Member("library", o.library != 0);
                    });
                });
            });
        });
        Names(json, "missing", t.missing, t.missingCount);
        Names(json, "rules", t.rules, t.rulesCount);
        Names(json, "modes", t.modes, t.modeCount);
        Names(json, "statuses", t.statuses, t.statusCount);
        Names(json, "reasons", t.reasons, t.reasonCount);
        json.List("arguments", t.argumentCount, [&](std::int32_t k) {
            const DuostatTableArgument& a = t.arguments[k];
            json.Object(nullptr, [&] {
                json.Member("number", std::int64_t{a.number});
                json.Member("snake", a.snake);
                json.Member("camel", a.camel);
                json.Member("option", a.option);
            });
        });
        Names(json, "namings", t.namings, t.namingCount);
        json.List("kernels", t.kernelCount, [&](std::int32_t k) {
            const DuostatTableKernel& kernel = t.kernels[k];
            json.Object(nullptr, [&] {
                json.Member("name", kernel.name);
                json.List("needs", kernel.needCount, [&](std::int32_t n) { json.Item(kernel.needs[n]); });
                json.Member("available", kernel.available != 0);
            });
        });
        json.Member("kernel", t.kernel);
        json.Member("kernel_requested", t.kernelRequested);
        Layout(json, "plan", t.plan);
        Layout(json, "where", t.where);
        Layout(json, "span", t.span);
    });
}

}  // namespace

// The caller gets a pointer to the shared table and must not free it.
extern "C" const DuostatEngineTableData* DuostatEngineTable(void) { return &TheTable().data; }

extern "C" const char* DuostatEngineTableJson(void) {
    // The initializer runs once, with other threads waiting for it, so the text is written a
    // single time. The buffer inside is static too: it outlives the lambda whose address of it is
    // kept, and its 16 KB stay off the stack.
    static const Json* const json = [] {
        static Json text;
        WriteJson(text, TheTable().data);
        return &text;
    }();
    return json->Text();
}
