// The engine's table against duostat.h and the engine's header: every entry
// of the header's DUOSTAT_*_OUTPUTS tables with its number, guard and last
// output; the engine's statistics; the layouts against offsetof; the kernel
// in use against the list and the request; and the JSON text, parsed here,
// against the C data, value for value.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "duostat.h"
#include "duostat_engine.h"

namespace {

// A JSON value, parsed by the little reader below (enough for the table:
// objects, arrays, strings without escapes beyond \" \\ \u00XX, numbers,
// true, false, null).
struct Value {
    // The kind tells which field below holds the data. The others keep their defaults, so asking a
    // STRING for its number gives 0 and not an error.
    enum Kind { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    // A vector of pairs and not a map, because the tests compare the order in which the keys stand
    // in the text. A repeated key is kept too and shows up in Keys().
    std::vector<std::pair<std::string, Value>> members;

    // Looks a key up from the front, so the first of two equal keys wins. A missing key records a
    // failure without ending the test, and the caller gets a shared null value with empty text and
    // no items.
    const Value& operator[](const std::string& key) const {
        for (const auto& m : members) {
            if (m.first == key) return m.second;
        }
        ADD_FAILURE() << "no key " << key;
        // Static because a reference to it is returned and has to outlive the call.
        static const Value none;
        return none;
    }
    // A bad index throws std::out_of_range, which would end the test without naming the list. The
    // callers therefore assert the item count before they index.
    const Value& operator[](std::size_t k) const { return items.at(k); }
    // The keys in the order of the text; the list is empty for a value that is not an object.
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const auto& m : members) keys.push_back(m.first);
        return keys;
    }
};

// A recursive descent parser with one cursor that its methods share and move forward. Mistakes in
// the text are recorded as test failures, not thrown, and parsing goes on after them.
class Reader {
  public:
    explicit Reader(const char* text) : at_(text) {}
    // Reads one value and expects nothing but white space after it, so a second value or a stray
    // bracket at the end is a failure.
    Value Read() {
        Value v = ReadValue();
        Space();
        EXPECT_EQ(*at_, '\0') << "text after the value";
        return v;
    }

  private:
    void Space() {
        while (*at_ == ' ' || *at_ == '\n' || *at_ == '\t' || *at_ == '\r') ++at_;
    }
    // Skips white space, checks the next character and steps over it even if it is the wrong one,
    // so that the parser keeps moving. The terminating zero is not stepped over.
    void Expect(char c) {
        Space();
        EXPECT_EQ(*at_, c) << "at " << at_;
        if (*at_ != '\0') ++at_;
    }
    std::string ReadString() {
        // Expect skips white space before the quote, not after it, so blanks at the start of the
        // string's content are kept.
        Expect('"');
        std::string s;
        while (*at_ != '"' && *at_ != '\0') {
            if (*at_ == '\\') {
                ++at_;
                if (*at_ == 'u') {
                    s += static_cast<char>(std::strtol(std::string(at_ + 1, 4).c_str(), nullptr, 16));
                    // Steps over the u and its four digits; the backslash was passed above.
                    at_ += 5;
                    continue;
                }
            }
            s += *at_++;
        }
        Expect('"');
        return s;
    }
    // Chooses the kind by the first characters and leaves the cursor just after the value. Objects
    // and arrays call this method again for their contents.
    Value ReadValue() {
        Space();
        Value v;
        if (*at_ == '{') {
            v.kind = Value::OBJECT;
            ++at_;
            Space();
            while (*at_ != '}' && *at_ != '\0') {
                std::string key = ReadString();
                Expect(':');
                v.members.emplace_back(key, ReadValue());
                Space();
                // A comma is stepped over where there is one; the loop itself ends at the closing
                // brace or at the end of the text.
                if (*at_ == ',') ++at_;
                Space();
            }
            Expect('}');
        } else if (*at_ == '[') {
            v.kind = Value::ARRAY;
            ++at_;
            Space();
            while (*at_ != ']' && *at_ != '\0') {
                v.items.push_back(ReadValue());
                Space();
                if (*at_ == ',') ++at_;
                Space();
            }
            Expect(']');
        } else if (*at_ == '"') {
            v.kind = Value::STRING;
            v.text = ReadString();
        } else if (std::strncmp(at_, "true", 4) == 0 || std::strncmp(at_, "false", 5) == 0) {
            v.kind = Value::BOOL;
            // The first letter is enough here, since the condition has already matched the whole
            // word.
            v.boolean = *at_ == 't';
            at_ += v.boolean ? 4 : 5;
        } else if (std::strncmp(at_, "null", 4) == 0) {
            at_ += 4;
        } else {
            v.kind = Value::NUMBER;
            char* end = nullptr;
            // strtod takes the longest number it can and sets end just behind it: for "40," it
            // gives 40 and end points at the comma.
            v.number = std::strtod(at_, &end);
            EXPECT_NE(end, at_) << "no value at " << at_;
            at_ = end == at_ ? at_ + 1 : end;
        }
        return v;
    }
    // The next character to read. The text is not copied, so it must outlive the Reader; the
    // Values hold their own strings.
    const char* at_;
};

// The header's table of a measure, written out by its own X-macro.
struct HeaderOutput {
    int32_t number;
    const char* name;
};
// Makes one {number, name} pair from an entry of the header's list. #kind is the identifier as
// spelled there, so number and name come from the same place, and an output added to the header
// enters these tests by itself.
#define DUOSTAT_TEST_OUTPUT(kind) {kind, #kind},
const HeaderOutput PEARSON[] = {DUOSTAT_PEARSON_OUTPUTS(DUOSTAT_TEST_OUTPUT)};
const HeaderOutput KENDALL[] = {DUOSTAT_KENDALL_OUTPUTS(DUOSTAT_TEST_OUTPUT)};
const HeaderOutput SPEARMAN[] = {DUOSTAT_SPEARMAN_OUTPUTS(DUOSTAT_TEST_OUTPUT)};
#undef DUOSTAT_TEST_OUTPUT

// What the header says of one measure; outputs points to the first of count entries in one of the
// arrays above.
struct HeaderMeasure {
    int32_t number;
    const char* exportName;
    const HeaderOutput* outputs;
    std::size_t count;
    int32_t last;
    double guard;
};
// The order of the rows does not matter to the test below, which finds the engine's row by number.
const HeaderMeasure HEADER[] = {
    {DUOSTAT_ENGINE_PEARSON, "Pearson", PEARSON, sizeof PEARSON / sizeof PEARSON[0], DUOSTAT_PEARSON_LAST_OUTPUT,
     DUOSTAT_PEARSON_GUARD},
    {DUOSTAT_ENGINE_KENDALL, "Kendall", KENDALL, sizeof KENDALL / sizeof KENDALL[0], DUOSTAT_KENDALL_LAST_OUTPUT,
     DUOSTAT_KENDALL_GUARD},
    {DUOSTAT_ENGINE_SPEARMAN, "Spearman", SPEARMAN, sizeof SPEARMAN / sizeof SPEARMAN[0], DUOSTAT_SPEARMAN_LAST_OUTPUT,
     DUOSTAT_SPEARMAN_GUARD},
};

TEST(Table, EveryOutputOfTheHeaderIsThereWithItsNumberAndGuard) {
    const DuostatEngineTableData& t = *DuostatEngineTable();
    // Fatal, because the measure numbers are used as indexes into t.measures right after. The test
    // thereby also requires that a measure's number is its place in the table.
    ASSERT_EQ(t.measureCount, 3);
    for (const HeaderMeasure& h : HEADER) {
        const DuostatTableMeasure& m = t.measures[h.number];
        EXPECT_EQ(m.number, h.number);
        EXPECT_STREQ(m.exportName, h.exportName);
        EXPECT_EQ(m.lastOutput, h.last) << m.name;
        // Compared with ==, so the guard must match exactly, though zeros of either sign count as
        // equal.
        EXPECT_EQ(m.guard, h.guard) << m.name;
        // The library's outputs first, in the header's order, each found by
        // its header name and its key.
        ASSERT_GE(m.outputCount, static_cast<int32_t>(h.count)) << m.name;
        for (std::size_t k = 0; k < h.count; ++k) {
            const DuostatTableOutput& o = m.outputs[k];
            EXPECT_EQ(o.number, h.outputs[k].number) << m.name << " " << h.outputs[k].name;
            EXPECT_STREQ(o.name, h.outputs[k].name) << m.name;
            EXPECT_NE(o.library, 0) << o.name;
            for (const char* name : {o.name, o.key}) {
                // Starts at -1 so that a lookup that reports success without setting the number is
                // noticed.
                int32_t found = -1;
                EXPECT_EQ(DuostatFindOutput(m.number, name, &found, nullptr), DUOSTAT_ENGINE_OK) << name;
                EXPECT_EQ(found, o.number) << name;
            }
        }
        EXPECT_EQ(m.outputs[h.count - 1].number, h.last) << m.name << ": the last library output";
        // Then the engine's own statistics: Kendall's four, nothing else.
        std::vector<int32_t> statistics;
        // Starts behind the header's entries: whatever the engine lists beyond them must be marked
        // as not from the library.
        for (int32_t k = static_cast<int32_t>(h.count); k < m.outputCount; ++k) {
            EXPECT_EQ(m.outputs[k].library, 0) << m.outputs[k].name;
            statistics.push_back(m.outputs[k].number);
        }
        // The vectors are compared whole, so a missing, extra or reordered statistic fails. For
        // Pearson and Spearman the expected list is empty.
        const std::vector<int32_t> expected =
            h.number == DUOSTAT_ENGINE_KENDALL
                ? std::vector<int32_t>{DUOSTAT_ENGINE_KENDALL_TIE_SCORE, DUOSTAT_ENGINE_KENDALL_TIE_P,
                                       DUOSTAT_ENGINE_KENDALL_EXACT_P, DUOSTAT_ENGINE_KENDALL_P_VALUE}
                : std::vector<int32_t>{};
        EXPECT_EQ(statistics, expected) << m.name;
    }
}

// The numbered lists name every value of their enum, once, in order.
TEST(Table, ListsCoverTheirEnums) {
    const DuostatEngineTableData& t = *DuostatEngineTable();
    // Collects the numbers into a vector so that one comparison covers count, order and values.
    const auto numbers = [](const DuostatTableName* names, int32_t count) {
        std::vector<int32_t> n;
        for (int32_t k = 0; k < count; ++k) n.push_back(names[k].number);
        return n;
    };
    // The expected numbers are written out by hand, so a value added to one of these lists has to
    // be added here as well.
    EXPECT_EQ(numbers(t.missing, t.missingCount), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(numbers(t.statuses, t.statusCount), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    // The reasons start at 1, unlike the other lists written out here.
    EXPECT_EQ(numbers(t.reasons, t.reasonCount), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(numbers(t.namings, t.namingCount), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(numbers(t.rules, t.rulesCount), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(numbers(t.modes, t.modeCount), (std::vector<int32_t>{0, 1}));
    // Arguments are numbered from 1 and the stream is the last, so its number is also the count.
    ASSERT_EQ(t.argumentCount, DUOSTAT_ARGUMENT_STREAM);
    for (int32_t k = 0; k < t.argumentCount; ++k) EXPECT_EQ(t.arguments[k].number, k + 1);
    // Each name is found back as its number.
    for (int32_t k = 0; k < t.missingCount; ++k) {
        int32_t found = -1;
        EXPECT_EQ(DuostatFindMissing(t.missing[k].name, &found, nullptr), DUOSTAT_ENGINE_OK);
        EXPECT_EQ(found, t.missing[k].number);
    }
    for (int32_t k = 0; k < t.measureCount; ++k) {
        int32_t found = -1;
        EXPECT_EQ(DuostatFindMeasure(t.measures[k].name, &found, nullptr), DUOSTAT_ENGINE_OK);
        // The number found must equal the index k, the same rule by which the first test indexes
        // the measures.
        EXPECT_EQ(found, k);
    }
}

// One expected field: its name and type as the table spells them, and its offset as the compiler
// has it.
struct Field {
    const char* name;
    const char* type;
    std::size_t offset;
};

// Compares one layout with the struct it describes. The fields must come in the same order in both
// lists.
void ExpectLayout(const DuostatTableLayout& layout, std::size_t size, const std::vector<Field>& fields,
                  const char* what) {
    EXPECT_EQ(layout.size, static_cast<int32_t>(size)) << what;
    // Fatal before the loop indexes layout.fields. It leaves this helper only, so the caller still
    // checks its remaining layouts.
    ASSERT_EQ(layout.fieldCount, static_cast<int32_t>(fields.size())) << what;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        EXPECT_STREQ(layout.fields[k].name, fields[k].name) << what;
        EXPECT_STREQ(layout.fields[k].type, fields[k].type) << what << " " << fields[k].name;
        EXPECT_EQ(layout.fields[k].offset, static_cast<int32_t>(fields[k].offset)) << what << " " << fields[k].name;
    }
}

TEST(Table, LayoutsAreThoseOfTheStructs) {
    const DuostatEngineTableData& t = *DuostatEngineTable();
    // The plan holds two pointers, so its size differs between 32-bit and 64-bit builds. Taking
    // sizeof and offsetof here keeps the test right for both.
    ExpectLayout(t.plan, sizeof(DuostatPlan),
                 {{"measure", "int32", offsetof(DuostatPlan, measure)},
                  {"missing", "int32", offsetof(DuostatPlan, missing)},
                  {"period", "int32", offsetof(DuostatPlan, period)},
                  {"minPeriods", "int32", offsetof(DuostatPlan, minPeriods)},
                  {"newestFirst", "int32", offsetof(DuostatPlan, newestFirst)},
                  {"threads", "int32", offsetof(DuostatPlan, threads)},
                  {"rules", "int32", offsetof(DuostatPlan, rules)},
                  {"mode", "int32", offsetof(DuostatPlan, mode)},
                  {"progress", "pointer", offsetof(DuostatPlan, progress)},
                  {"progressContext", "pointer", offsetof(DuostatPlan, progressContext)}},
                 "plan");
    ExpectLayout(t.where, sizeof(DuostatWhere),
                 {{"row", "int64", offsetof(DuostatWhere, row)},
                  {"column", "int32", offsetof(DuostatWhere, column)},
                  {"reason", "int32", offsetof(DuostatWhere, reason)},
                  {"argument", "int32", offsetof(DuostatWhere, argument)},
                  {"measure", "int32", offsetof(DuostatWhere, measure)},
                  {"value", "int64", offsetof(DuostatWhere, value)},
                  {"limit", "int64", offsetof(DuostatWhere, limit)}},
                 "where");
    ExpectLayout(t.span, sizeof(DuostatSpan),
                 {{"first", "int64", offsetof(DuostatSpan, first)},
                  {"last", "int64", offsetof(DuostatSpan, last)},
                  {"n", "int64", offsetof(DuostatSpan, n)},
                  {"complete", "int64", offsetof(DuostatSpan, complete)},
                  {"usable", "int64", offsetof(DuostatSpan, usable)},
                  {"computed", "int32", offsetof(DuostatSpan, computed)},
                  {"reserved", "int32", offsetof(DuostatSpan, reserved)}},
                 "span");
    // The sizes every binding's copy assumes.
    EXPECT_EQ(sizeof(DuostatWhere), 40u);
    EXPECT_EQ(sizeof(DuostatSpan), 48u);
}

// The form in use is the one asked for when this processor runs it, else the
// first the processor runs; the priority order is fixed and scalar always
// runs.
TEST(Table, TheKernelInUseIsTheOneAskedForOrTheFirstAvailable) {
    const DuostatEngineTableData& t = *DuostatEngineTable();
    ASSERT_EQ(t.kernelCount, 4);
    const char* order[] = {"avx2", "sse2", "neon", "scalar"};
    const char* first = nullptr;
    const char* asked = nullptr;
    // One pass finds both candidates: the first available form in priority order, and the
    // requested one if it is available.
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_STREQ(t.kernels[k].name, order[k]);
        // Scalar, the last entry, needs no processor feature; the others need one, which bears the
        // form's own name.
        EXPECT_EQ(t.kernels[k].needCount, k == 3 ? 0 : 1);
        if (t.kernels[k].needCount == 1) EXPECT_STREQ(t.kernels[k].needs[0], order[k]);
        if (t.kernels[k].available != 0 && first == nullptr) first = order[k];
        // The name must match exactly. An unknown name matches no entry, leaves asked null and so
        // leads to the first available form.
        const bool requested = t.kernelRequested != nullptr && std::strcmp(t.kernelRequested, order[k]) == 0;
        if (t.kernels[k].available != 0 && requested) asked = order[k];
    }
    EXPECT_NE(t.kernels[3].available, 0);
    // If neon is requested where avx2 and scalar are available, asked stays null and avx2 is
    // expected. If scalar is requested there, scalar is expected although avx2 comes first.
    EXPECT_STREQ(t.kernel, asked != nullptr ? asked : first);
    const char* variable = std::getenv("DUOSTAT_ENGINE_KERNELS");
    if (variable == nullptr) {
        EXPECT_EQ(t.kernelRequested, nullptr);
    } else {
        // The table reports the request as it was given, even if that form is not the one in use.
        EXPECT_STREQ(t.kernelRequested, variable);
    }
}

// Checks a JSON list of {name, number} objects against its C array, including the order of the two
// keys.
void ExpectNames(const Value& list, const DuostatTableName* names, int32_t count, const char* what) {
    ASSERT_EQ(list.items.size(), static_cast<std::size_t>(count)) << what;
    for (int32_t k = 0; k < count; ++k) {
        EXPECT_EQ(list[k].Keys(), (std::vector<std::string>{"name", "number"})) << what;
        EXPECT_EQ(list[k]["name"].text, names[k].name) << what;
        // The parsed number is a double, which holds any int32 exactly, so == is a fair
        // comparison.
        EXPECT_EQ(list[k]["number"].number, names[k].number) << what;
    }
}

// The JSON counterpart of ExpectLayout: it compares with the table's layout, which the layout test
// ties to the real structs.
void ExpectLayoutJson(const Value& json, const DuostatTableLayout& layout, const char* what) {
    EXPECT_EQ(json["size"].number, layout.size) << what;
    ASSERT_EQ(json["fields"].items.size(), static_cast<std::size_t>(layout.fieldCount)) << what;
    for (int32_t k = 0; k < layout.fieldCount; ++k) {
        const Value& f = json["fields"][k];
        EXPECT_EQ(f.Keys(), (std::vector<std::string>{"name", "offset", "type"})) << what;
        EXPECT_EQ(f["name"].text, layout.fields[k].name) << what;
        EXPECT_EQ(f["offset"].number, layout.fields[k].offset) << what;
        EXPECT_EQ(f["type"].text, layout.fields[k].type) << what;
    }
}

TEST(Table, TheJsonIsTheCData) {
    const char* text = DuostatEngineTableJson();
    // Compares the two pointers, not the characters: both calls must return the same buffer.
    EXPECT_EQ(text, DuostatEngineTableJson()) << "made once";
    const Value json = Reader(text).Read();
    const DuostatEngineTableData& t = *DuostatEngineTable();
    // The top-level keys are checked with their order, so a new, renamed or moved section has to
    // be entered here.
    EXPECT_EQ(json.Keys(), (std::vector<std::string>{"version", "measures", "missing", "rules", "modes", "statuses",
                                                     "reasons", "arguments", "namings", "kernels", "kernel",
                                                     "kernel_requested", "plan", "where", "span"}));
    EXPECT_EQ(json["version"].text, DuostatEngineVersion());
    ASSERT_EQ(json["measures"].items.size(), static_cast<std::size_t>(t.measureCount));
    for (int32_t m = 0; m < t.measureCount; ++m) {
        const Value& jm = json["measures"][m];
        const DuostatTableMeasure& cm = t.measures[m];
        EXPECT_EQ(jm.Keys(), (std::vector<std::string>{"name", "number", "export", "guard", "last_output", "outputs"}));
        EXPECT_EQ(jm["name"].text, cm.name);
        EXPECT_EQ(jm["number"].number, cm.number);
        EXPECT_EQ(jm["export"].text, cm.exportName);
        // The text must carry enough digits for strtod to give back the very same double.
        EXPECT_EQ(jm["guard"].number, cm.guard);
        EXPECT_EQ(jm["last_output"].number, cm.lastOutput);
        ASSERT_EQ(jm["outputs"].items.size(), static_cast<std::size_t>(cm.outputCount)) << cm.name;
        for (int32_t k = 0; k < cm.outputCount; ++k) {
            const Value& jo = jm["outputs"][k];
            EXPECT_EQ(jo.Keys(), (std::vector<std::string>{"number", "name", "key", "library"}));
            EXPECT_EQ(jo["number"].number, cm.outputs[k].number);
            EXPECT_EQ(jo["name"].text, cm.outputs[k].name);
            EXPECT_EQ(jo["key"].text, cm.outputs[k].key);
            // An int32 flag in C but true or false in JSON, hence the comparison with 0.
            EXPECT_EQ(jo["library"].boolean, cm.outputs[k].library != 0);
        }
    }
    ExpectNames(json["missing"], t.missing, t.missingCount, "missing");
    ExpectNames(json["rules"], t.rules, t.rulesCount, "rules");
    ExpectNames(json["modes"], t.modes, t.modeCount, "modes");
    ExpectNames(json["statuses"], t.statuses, t.statusCount, "statuses");
    ExpectNames(json["reasons"], t.reasons, t.reasonCount, "reasons");
    ExpectNames(json["namings"], t.namings, t.namingCount, "namings");
    ASSERT_EQ(json["arguments"].items.size(), static_cast<std::size_t>(t.argumentCount));
    // An argument has a number and three spellings, so ExpectNames does not fit and the fields are
    // compared here.
    for (int32_t k = 0; k < t.argumentCount; ++k) {
        const Value& a = json["arguments"][k];
        EXPECT_EQ(a["number"].number, t.arguments[k].number);
        EXPECT_EQ(a["snake"].text, t.arguments[k].snake);
        EXPECT_EQ(a["camel"].text, t.arguments[k].camel);
        EXPECT_EQ(a["option"].text, t.arguments[k].option);
    }
    ASSERT_EQ(json["kernels"].items.size(), static_cast<std::size_t>(t.kernelCount));
    for (int32_t k = 0; k < t.kernelCount; ++k) {
        const Value& jk = json["kernels"][k];
        EXPECT_EQ(jk["name"].text, t.kernels[k].name);
        EXPECT_EQ(jk["available"].boolean, t.kernels[k].available != 0);
        // For scalar this expects an empty array, and the loop below then does nothing.
        ASSERT_EQ(jk["needs"].items.size(), static_cast<std::size_t>(t.kernels[k].needCount));
        for (int32_t n = 0; n < t.kernels[k].needCount; ++n) EXPECT_EQ(jk["needs"][n].text, t.kernels[k].needs[n]);
    }
    EXPECT_EQ(json["kernel"].text, t.kernel);
    if (t.kernelRequested == nullptr) {
        // A null pointer must appear as JSON null. The kind is compared because the text of a null
        // value is empty, just like that of an empty string; if the key were missing, the lookup
        // itself would record a failure.
        EXPECT_EQ(json["kernel_requested"].kind, Value::NUL);
    } else {
        EXPECT_EQ(json["kernel_requested"].text, t.kernelRequested);
    }
    ExpectLayoutJson(json["plan"], t.plan, "plan");
    ExpectLayoutJson(json["where"], t.where, "where");
    ExpectLayoutJson(json["span"], t.span, "span");
}

}  // namespace
