// The engine's table (DuostatEngineTable, DuostatEngineTableJson): the facts
// of facts.h, the kernel forms of rolling_kernels.h and the layouts of the
// public structs, as C data and as one JSON text, both made once.

#include <cstddef>

#include "duostat_engine.h"
#include "facts.h"
#include "rolling_kernels.h"

using namespace duostat_engine;

namespace {

// Room for each list of names (the arguments, 22, are the longest).
constexpr std::int32_t MAX_NAMES = 32;

#define DUOSTAT_ENGINE_FIELD(type, name, kind) \
    { #name, kind, static_cast < std::int32_t>(offsetof(type, name)) }
const DuostatTableField PLAN_FIELDS[] = {
    DUOSTAT_ENGINE_FIELD(DuostatPlan, measure, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatPlan, missing, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatPlan, period, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatPlan, minPeriods, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatPlan, newestFirst, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatPlan, threads, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatPlan, progress, "pointer"),
    DUOSTAT_ENGINE_FIELD(DuostatPlan, progressContext, "pointer"),
};
const DuostatTableField WHERE_FIELDS[] = {
    DUOSTAT_ENGINE_FIELD(DuostatWhere, row, "int64"),     DUOSTAT_ENGINE_FIELD(DuostatWhere, column, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatWhere, reason, "int32"),  DUOSTAT_ENGINE_FIELD(DuostatWhere, argument, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatWhere, measure, "int32"), DUOSTAT_ENGINE_FIELD(DuostatWhere, value, "int64"),
    DUOSTAT_ENGINE_FIELD(DuostatWhere, limit, "int64"),
};
const DuostatTableField SPAN_FIELDS[] = {
    DUOSTAT_ENGINE_FIELD(DuostatSpan, first, "int64"),    DUOSTAT_ENGINE_FIELD(DuostatSpan, last, "int64"),
    DUOSTAT_ENGINE_FIELD(DuostatSpan, n, "int64"),        DUOSTAT_ENGINE_FIELD(DuostatSpan, complete, "int64"),
    DUOSTAT_ENGINE_FIELD(DuostatSpan, usable, "int64"),   DUOSTAT_ENGINE_FIELD(DuostatSpan, computed, "int32"),
    DUOSTAT_ENGINE_FIELD(DuostatSpan, reserved, "int32"),
};
#undef DUOSTAT_ENGINE_FIELD

template <class Struct, std::size_t N>
DuostatTableLayout LayoutOf(const DuostatTableField (&fields)[N]) {
    return {static_cast<std::int32_t>(sizeof(Struct)), static_cast<std::int32_t>(N), fields};
}

// The C data, filled once from the facts.
struct Table {
    DuostatTableOutput outputs[MEASURE_COUNT][MAX_OUTPUTS];
    DuostatTableMeasure measures[MEASURE_COUNT];
    DuostatTableName missing[MAX_NAMES], statuses[MAX_NAMES], reasons[MAX_NAMES], namings[MAX_NAMES];
    DuostatTableArgument arguments[MAX_NAMES];
    DuostatTableKernel kernels[KERNEL_FORM_COUNT];
    DuostatEngineTableData data;

    static std::int32_t Copy(const NameList& from, DuostatTableName* to) {
        for (std::int32_t k = 0; k < from.count; ++k) to[k] = {from.names[k].number, from.names[k].name};
        return from.count;
    }

    Table() {
        data.version = DuostatEngineVersion();
        for (std::int32_t m = 0; m < MEASURE_COUNT; ++m) {
            const MeasureFact& fact = Measures()[m];
            for (std::int32_t k = 0; k < fact.outputCount; ++k) {
                const OutputFact& o = fact.outputs[k];
                outputs[m][k] = {o.number, o.library ? 1 : 0, o.name, o.key};
            }
            measures[m] = {fact.number, fact.lastOutput,  fact.key,  fact.exportName,
                           fact.guard,  fact.outputCount, outputs[m]};
        }
        data.measureCount = MEASURE_COUNT;
        data.measures = measures;
        data.missingCount = Copy(MissingNames(), missing);
        data.missing = missing;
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
        data.kernel = ChosenKernels().name;
        data.kernelRequested = RequestedKernels();
        data.plan = LayoutOf<DuostatPlan>(PLAN_FIELDS);
        data.where = LayoutOf<DuostatWhere>(WHERE_FIELDS);
        data.span = LayoutOf<DuostatSpan>(SPAN_FIELDS);
    }
};

const Table& TheTable() {
    static const Table table;
    return table;
}

// JSON, written out by hand into room for three times today's text
// (5,600 characters; the table test would see it cut): strings escaped,
// integers and the guards (whole numbers: -1.0, 0.0) as such.
class Json {
  public:
    Json& operator+=(char c) {
        if (size_ < sizeof text_ - 1) text_[size_++] = c;
        return *this;
    }
    Json& operator+=(const char* text) {
        while (*text != '\0') *this += *text++;
        return *this;
    }
    void String(const char* text) {
        if (text == nullptr) {
            *this += "null";
            return;
        }
        *this += '"';
        for (const char* c = text; *c != '\0'; ++c) {
            const unsigned char u = static_cast<unsigned char>(*c);
            if (u == '"' || u == '\\') {
                *this += '\\';
                *this += *c;
            } else if (u < 0x20) {
                const char hex[] = "0123456789abcdef";
                *this += "\\u00";
                *this += hex[u >> 4];
                *this += hex[u & 15];
            } else {
                *this += *c;
            }
        }
        *this += '"';
    }
    void Integer(std::int64_t value) {
        char digits[24];
        int count = 0;
        std::int64_t rest = value < 0 ? value : -value;
        do {
            digits[count++] = static_cast<char>('0' - rest % 10);
            rest /= 10;
        } while (rest != 0);
        if (value < 0) *this += '-';
        while (count > 0) *this += digits[--count];
    }
    void Whole(double value) {
        Integer(static_cast<std::int64_t>(value));
        *this += ".0";
    }
    void Bool(bool value) { *this += value ? "true" : "false"; }
    // "key": before a value; `first` says whether a comma goes before it.
    void Key(const char* key, bool first = false) {
        if (!first) *this += ", ";
        String(key);
        *this += ": ";
    }
    void Raw(const char* text) { *this += text; }
    const char* Text() const { return text_; }

  private:
    char text_[16384] = {};
    std::size_t size_ = 0;
};

void Names(Json& json, const char* key, const DuostatTableName* names, std::int32_t count) {
    json.Key(key);
    json.Raw("[");
    for (std::int32_t k = 0; k < count; ++k) {
        json.Raw(k > 0 ? ", {" : "{");
        json.Key("name", true);
        json.String(names[k].name);
        json.Key("number");
        json.Integer(names[k].number);
        json.Raw("}");
    }
    json.Raw("]");
}

void Layout(Json& json, const char* key, const DuostatTableLayout& layout) {
    json.Key(key);
    json.Raw("{");
    json.Key("size", true);
    json.Integer(layout.size);
    json.Key("fields");
    json.Raw("[");
    for (std::int32_t k = 0; k < layout.fieldCount; ++k) {
        const DuostatTableField& f = layout.fields[k];
        json.Raw(k > 0 ? ", {" : "{");
        json.Key("name", true);
        json.String(f.name);
        json.Key("offset");
        json.Integer(f.offset);
        json.Key("type");
        json.String(f.type);
        json.Raw("}");
    }
    json.Raw("]}");
}

void WriteJson(Json& json, const DuostatEngineTableData& t) {
    json.Raw("{");
    json.Key("version", true);
    json.String(t.version);
    json.Key("measures");
    json.Raw("[");
    for (std::int32_t m = 0; m < t.measureCount; ++m) {
        const DuostatTableMeasure& measure = t.measures[m];
        json.Raw(m > 0 ? ", {" : "{");
        json.Key("name", true);
        json.String(measure.name);
        json.Key("number");
        json.Integer(measure.number);
        json.Key("export");
        json.String(measure.exportName);
        json.Key("guard");
        json.Whole(measure.guard);
        json.Key("last_output");
        json.Integer(measure.lastOutput);
        json.Key("outputs");
        json.Raw("[");
        for (std::int32_t k = 0; k < measure.outputCount; ++k) {
            const DuostatTableOutput& o = measure.outputs[k];
            json.Raw(k > 0 ? ", {" : "{");
            json.Key("number", true);
            json.Integer(o.number);
            json.Key("name");
            json.String(o.name);
            json.Key("key");
            json.String(o.key);
            json.Key("library");
            json.Bool(o.library != 0);
            json.Raw("}");
        }
        json.Raw("]}");
    }
    json.Raw("]");
    Names(json, "missing", t.missing, t.missingCount);
    Names(json, "statuses", t.statuses, t.statusCount);
    Names(json, "reasons", t.reasons, t.reasonCount);
    json.Key("arguments");
    json.Raw("[");
    for (std::int32_t k = 0; k < t.argumentCount; ++k) {
        const DuostatTableArgument& a = t.arguments[k];
        json.Raw(k > 0 ? ", {" : "{");
        json.Key("number", true);
        json.Integer(a.number);
        json.Key("snake");
        json.String(a.snake);
        json.Key("camel");
        json.String(a.camel);
        json.Key("option");
        json.String(a.option);
        json.Raw("}");
    }
    json.Raw("]");
    Names(json, "namings", t.namings, t.namingCount);
    json.Key("kernels");
    json.Raw("[");
    for (std::int32_t k = 0; k < t.kernelCount; ++k) {
        const DuostatTableKernel& kernel = t.kernels[k];
        json.Raw(k > 0 ? ", {" : "{");
        json.Key("name", true);
        json.String(kernel.name);
        json.Key("needs");
        json.Raw("[");
        for (std::int32_t n = 0; n < kernel.needCount; ++n) {
            if (n > 0) json.Raw(", ");
            json.String(kernel.needs[n]);
        }
        json.Raw("]");
        json.Key("available");
        json.Bool(kernel.available != 0);
        json.Raw("}");
    }
    json.Raw("]");
    json.Key("kernel");
    json.String(t.kernel);
    json.Key("kernel_requested");
    json.String(t.kernelRequested);
    Layout(json, "plan", t.plan);
    Layout(json, "where", t.where);
    Layout(json, "span", t.span);
    json.Raw("}");
}

}  // namespace

extern "C" const DuostatEngineTableData* DuostatEngineTable(void) { return &TheTable().data; }

extern "C" const char* DuostatEngineTableJson(void) {
    static const Json* const json = [] {
        static Json text;
        WriteJson(text, TheTable().data);
        return &text;
    }();
    return json->Text();
}
