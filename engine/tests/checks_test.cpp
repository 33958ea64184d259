// The engine's checks: each bad call refused with its reason, its argument
// and the words a binding prints; the look-up of names; missing values
// reported by series; and the message function's own rules (namings,
// truncation as snprintf's).

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "duostat.h"
#include "duostat_engine.h"

namespace {

// Stands for a missing value in the series below; it must be a NaN, since the missing-value checks
// look for nothing else.
const double NaN = std::nan("");

// Formats a refusal and returns it as a string. The length check holds only for a message that
// fits the 512 bytes: DuostatMessage returns the length of the whole text, so a longer one would
// fail here instead of being compared cut short.
std::string Message(int32_t status, const DuostatWhere& where, int32_t naming = DUOSTAT_NAMING_SNAKE,
                    const char* name = nullptr) {
    char buffer[512];
    const int64_t length = DuostatMessage(status, &where, naming, name, buffer, sizeof buffer);
    EXPECT_EQ(length, static_cast<int64_t>(std::string(buffer).size()));
    return buffer;
}

// Builds a plan that runs on one thread and omits missing pairs unless told otherwise. The policy
// is the fourth parameter here but the second field of the struct, so Plan(0, 5, 2, 4) sets policy
// 4, not a fourth field.
DuostatPlan Plan(int32_t measure, int32_t period, int32_t minPeriods, int32_t missing = DUOSTAT_MISSING_OMIT,
                 int32_t threads = 1) {
    // The values follow the field order of DuostatPlan. Swapping integer fields there would still
    // compile and quietly change every test, so this line must change with the struct. Tests that
    // need rules or a mode set those fields by name afterwards.
    return {measure, missing, period, minPeriods, 0, threads, 0, 0, nullptr, nullptr};
}

// Eight rows without a NaN or a tie; Y is X with neighbours swapped. Calls that should succeed
// must not claim more than 8 rows.
const double X[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const double Y[8] = {2, 1, 4, 3, 6, 5, 8, 7};
// Shared landing place for whatever the calls compute. No test reads it, so nothing depends on
// what an earlier test left there; it has only to be large enough for the calls that succeed.
double results[64];
const int32_t FIRST_OUTPUT[] = {0};
// Two columns, matching the default k of 2 in the helpers below; a larger k needs a larger array.
const double* const COLUMNS[] = {X, Y};

// Runs the plan's checks alone, without series, outputs or results, so a refusal here can come
// only from the plan or its pointer.
int32_t Check(const DuostatPlan& plan, DuostatWhere* where) { return DuostatCheckPlan(&plan, where); }

// Calls the rolling entry point with y fixed and working defaults for the rest, so that a test
// states just the argument it spoils. Plans that Check would refuse are also sent through here, to
// show that the computing call checks them itself.
int32_t Rolling(const DuostatPlan& plan, DuostatWhere* where, const int32_t* outputs = FIRST_OUTPUT,
                int32_t outputCount = 1, const double* x = X, int64_t count = 8) {
    return DuostatRolling(&plan, x, Y, count, outputs, outputCount, results, where);
}

// Asks for one Pearson coefficient over X and Y. The pairs left are length minus shift, which is
// why a length of 2^31 + 5 with a shift of 5 is reported as a period of 2147483648.
int32_t Window(int64_t length, int64_t shift, double* result, DuostatWhere* where) {
    return DuostatWindow(DUOSTAT_ENGINE_PEARSON, 0, DUOSTAT_MISSING_OMIT, X, 1, Y, 1, length, shift, -1, result, where);
}

// Computes output 0 over k columns. `against` is null unless a test supplies that series.
int32_t Matrix(const DuostatPlan& plan, DuostatWhere* where, const double* const* columns = COLUMNS, int32_t k = 2,
               int64_t rows = 8, const double* against = nullptr) {
    return DuostatMatrix(&plan, 0, columns, rows, k, against, results, where);
}

// Rolls over a single pair of columns, `pairs` holding its two column indexes. The plan is fixed
// and raises on missing values, so a NaN in a column the pair uses ends the call with a status
// rather than being omitted.
int32_t Pairs(const int32_t* pairs, DuostatWhere* where, const double* const* columns = COLUMNS, int32_t k = 2) {
    const DuostatPlan plan = Plan(DUOSTAT_ENGINE_PEARSON, 4, 2, DUOSTAT_MISSING_RAISE);
    const int64_t offsets[] = {0, -1};
    return DuostatRollingPairs(&plan, 0, columns, 8, k, pairs, 1, results, offsets, 1, where);
}

// A bad call: what it reports in `where` and its message in snake naming
// (`name` the text a Find call was given).
struct BadCall {
    // Label printed with each failed expectation, the only way to tell which entry of the table
    // broke.
    const char* what;
    // A std::function rather than a plain function pointer, because some entries capture locals of
    // the test.
    std::function<int32_t(DuostatWhere*)> call;
    int32_t reason;
    int32_t argument;
    // The whole text, compared exactly, so any change of wording in the engine must be made here
    // too.
    const char* message;
    // The where record carries numbers only, so the text given to a Find call has to be handed to
    // DuostatMessage again. It stays null when the refusal is about something else, as when "foo"
    // is looked up under measure -1 and the measure is what is reported.
    const char* name;
};

TEST(Checks, EveryBadCallSaysWhichArgumentAndWhy) {
    // Output 2 is valid for Pearson and 3 is not, so the refusal must come from the second entry.
    // These arrays are static so that lambdas without a capture can use them.
    static const int32_t pearsonThree[] = {2, 3};
    // An output that no measure has, hence reason UNKNOWN, where Pearson's output 3 gives
    // OTHER_MEASURE because Kendall owns it.
    static const int32_t kendallSeven[] = {7};
    // With two columns the largest index is 1, so pairs[1] is the bad entry. The same pair is used
    // with k = 0, where k must be reported ahead of the indexes.
    static const int32_t outOfRange[] = {0, 2};
    static const int32_t negative[] = {-1, 1};
    static const double* const nullSecond[] = {X, nullptr};
    // 2^31, one more than a 32-bit count can hold; the int64_t keeps the shift itself from
    // overflowing. The refusal has to come before any data is read, as the series hold only 8
    // values.
    const int64_t tooLong = int64_t{1} << 31;
    // Valid destinations for calls that need a result pointer; their contents are not checked,
    // since each of these calls is to be refused.
    double value = 0;
    int32_t found = 0;
    // Where an entry has two faults, the expected reason also fixes the order of the checks. A new
    // entry needs a call that is valid apart from the fault it names, or the wrong check may
    // answer.
    const std::vector<BadCall> calls = {
        {"a null plan", [](DuostatWhere* w) { return DuostatCheckPlan(nullptr, w); }, DUOSTAT_REASON_NULL,
         DUOSTAT_ARGUMENT_PLAN, "plan must not be null", nullptr},
        {"an unknown measure", [](DuostatWhere* w) { return Rolling(Plan(3, 5, 2), w); }, DUOSTAT_REASON_UNKNOWN,
         DUOSTAT_ARGUMENT_MEASURE, "unknown measure 3; the measures are pearson, kendall, spearman", nullptr},
        {"an unknown policy", [](DuostatWhere* w) { return Check(Plan(0, 5, 2, 4), w); }, DUOSTAT_REASON_UNKNOWN,
         DUOSTAT_ARGUMENT_MISSING, "unknown missing-value policy 4; the policies are propagate, omit, raise, library",
         nullptr},
        {"a period of 1", [](DuostatWhere* w) { return Rolling(Plan(0, 1, 1), w); }, DUOSTAT_REASON_TOO_SMALL,
         DUOSTAT_ARGUMENT_PERIOD, "period must be 2 or more, not 1", nullptr},
        {"minPeriods above the period", [](DuostatWhere* w) { return Check(Plan(1, 20, 25), w); },
         DUOSTAT_REASON_TOO_LARGE, DUOSTAT_ARGUMENT_MIN_PERIODS,
         "min_periods must be between 1 and the period (20), not 25", nullptr},
        {"minPeriods 0", [](DuostatWhere* w) { return Rolling(Plan(1, 20, 0), w); }, DUOSTAT_REASON_TOO_SMALL,
         DUOSTAT_ARGUMENT_MIN_PERIODS, "min_periods must be between 1 and the period (20), not 0", nullptr},
        {"negative threads", [](DuostatWhere* w) { return Check(Plan(2, 5, 2, 0, -1), w); }, DUOSTAT_REASON_TOO_SMALL,
         DUOSTAT_ARGUMENT_THREADS, "threads must be 0 (every core the process may use) or more, not -1", nullptr},
        {"unknown rules",
         [](DuostatWhere* w) {
             DuostatPlan plan = Plan(0, 5, 2);
             plan.rules = 2;
             return Check(plan, w);
         },
         DUOSTAT_REASON_UNKNOWN, DUOSTAT_ARGUMENT_RULES, "unknown rules 2; the rules are library, statistic", nullptr},
        {"a matrix's unknown rules",
         [](DuostatWhere* w) {
             // A matrix accepts minPeriods 0, which Rolling refuses, so the rules are the only
             // fault in this plan.
             DuostatPlan plan = Plan(0, 2, 0);
             plan.rules = -1;
             return Matrix(plan, w);
         },
         DUOSTAT_REASON_UNKNOWN, DUOSTAT_ARGUMENT_RULES, "unknown rules -1; the rules are library, statistic", nullptr},
        {"an unknown mode",
         [](DuostatWhere* w) {
             DuostatPlan plan = Plan(0, 5, 2);
             plan.mode = 5;
             return Rolling(plan, w);
         },
         DUOSTAT_REASON_UNKNOWN, DUOSTAT_ARGUMENT_MODE, "unknown mode 5; the modes are library, running", nullptr},
        {"running sums for Kendall",
         [](DuostatWhere* w) {
             // Running is a known mode, so the reason is OTHER_MEASURE and not UNKNOWN: the mode
             // is refused only in combination with Kendall.
             DuostatPlan plan = Plan(1, 5, 2);
             plan.mode = DUOSTAT_MODE_RUNNING;
             return Check(plan, w);
         },
         DUOSTAT_REASON_OTHER_MEASURE, DUOSTAT_ARGUMENT_MODE,
         "mode running is pearson's alone; kendall computes every window afresh (mode library)", nullptr},
        {"a null x", [](DuostatWhere* w) { return Rolling(Plan(0, 5, 2), w, FIRST_OUTPUT, 1, nullptr); },
         DUOSTAT_REASON_NULL, DUOSTAT_ARGUMENT_X, "x must not be null", nullptr},
        {"a negative count", [](DuostatWhere* w) { return Rolling(Plan(0, 5, 2), w, FIRST_OUTPUT, 1, X, -1); },
         DUOSTAT_REASON_TOO_SMALL, DUOSTAT_ARGUMENT_COUNT, "count must be 0 or more, not -1", nullptr},
        {"no outputs", [](DuostatWhere* w) { return Rolling(Plan(0, 5, 2), w, FIRST_OUTPUT, 0); },
         DUOSTAT_REASON_TOO_SMALL, DUOSTAT_ARGUMENT_OUTPUTS, "outputs must name 1 output or more, not 0", nullptr},
        {"Pearson's output 3", [](DuostatWhere* w) { return Rolling(Plan(0, 5, 2), w, pearsonThree, 2); },
         DUOSTAT_REASON_OTHER_MEASURE, DUOSTAT_ARGUMENT_OUTPUT,
         "pearson has no output 3 (an output of kendall); its outputs are coefficient (0), fisher_z (1), "
         "significance (2)",
         nullptr},
        {"Kendall's output 7", [](DuostatWhere* w) { return Rolling(Plan(1, 5, 2), w, kendallSeven, 1); },
         DUOSTAT_REASON_UNKNOWN, DUOSTAT_ARGUMENT_OUTPUT,
         "unknown output 7; kendall's outputs are coefficient (0), fisher_z (1), significance (2), normal_score (3), "
         "tie_corrected_z (100), tie_corrected_significance (101), exact_significance (102), p_value (103)",
         nullptr},
        {"a window's negative shift", [&](DuostatWhere* w) { return Window(8, -1, &value, w); },
         DUOSTAT_REASON_TOO_SMALL, DUOSTAT_ARGUMENT_SHIFT, "shift must be 0 or more, not -1", nullptr},
        {"a window's negative length", [&](DuostatWhere* w) { return Window(-3, 0, &value, w); },
         DUOSTAT_REASON_TOO_SMALL, DUOSTAT_ARGUMENT_LENGTH, "length must be 0 or more, not -3", nullptr},
        {"a window without a result", [](DuostatWhere* w) { return Window(8, 0, nullptr, w); }, DUOSTAT_REASON_NULL,
         DUOSTAT_ARGUMENT_RESULTS, "results must not be null", nullptr},
        {"a window beyond 32-bit counts", [&](DuostatWhere* w) { return Window(tooLong + 5, 5, &value, w); },
         DUOSTAT_REASON_TOO_LARGE, DUOSTAT_ARGUMENT_PERIOD, "period must be 2147483647 or less, not 2147483648",
         nullptr},
        {"a matrix of -1 columns", [](DuostatWhere* w) { return Matrix(Plan(0, 2, 0), w, COLUMNS, -1); },
         DUOSTAT_REASON_TOO_SMALL, DUOSTAT_ARGUMENT_K, "k must be 0 or more, not -1", nullptr},
        {"a matrix's null column", [](DuostatWhere* w) { return Matrix(Plan(0, 2, 0), w, nullSecond); },
         DUOSTAT_REASON_NULL, DUOSTAT_ARGUMENT_COLUMNS, "columns[1] must not be null", nullptr},
        {"a matrix's negative minPeriods", [](DuostatWhere* w) { return Matrix(Plan(0, 2, -1), w); },
         DUOSTAT_REASON_TOO_SMALL, DUOSTAT_ARGUMENT_MIN_PERIODS, "min_periods must be 0 or more, not -1", nullptr},
        {"a matrix beyond 32-bit counts",
         [&](DuostatWhere* w) { return Matrix(Plan(0, 2, 0), w, COLUMNS, 2, tooLong); }, DUOSTAT_REASON_TOO_LARGE,
         DUOSTAT_ARGUMENT_ROWS, "rows must be 2147483647 or less, not 2147483648", nullptr},
        {"a pair's column beyond k", [](DuostatWhere* w) { return Pairs(outOfRange, w); }, DUOSTAT_REASON_TOO_LARGE,
         DUOSTAT_ARGUMENT_PAIRS, "pairs[1] must be 1 or less, not 2", nullptr},
        {"a pair's negative column", [](DuostatWhere* w) { return Pairs(negative, w); }, DUOSTAT_REASON_TOO_SMALL,
         DUOSTAT_ARGUMENT_PAIRS, "pairs[0] must be 0 or more, not -1", nullptr},
        {"a pair's null column", [](DuostatWhere* w) { return Pairs(negative + 1, w, nullSecond); },
         DUOSTAT_REASON_NULL, DUOSTAT_ARGUMENT_COLUMNS, "columns[1] must not be null", nullptr},
        {"pairs of no columns", [](DuostatWhere* w) { return Pairs(outOfRange, w, COLUMNS, 0); },
         DUOSTAT_REASON_TOO_SMALL, DUOSTAT_ARGUMENT_K, "k must be 1 or more, not 0", nullptr},
        {"Kendall's output asked of Pearson",
         [&](DuostatWhere* w) { return DuostatFindOutput(DUOSTAT_ENGINE_PEARSON, "normal_score", &found, w); },
         DUOSTAT_REASON_OTHER_MEASURE, DUOSTAT_ARGUMENT_OUTPUT,
         "pearson has no output 'normal_score' (an output of kendall); its outputs are coefficient, fisher_z, "
         "significance",
         "normal_score"},
        {"an unknown output name",
         [&](DuostatWhere* w) { return DuostatFindOutput(DUOSTAT_ENGINE_KENDALL, "foo", &found, w); },
         DUOSTAT_REASON_UNKNOWN, DUOSTAT_ARGUMENT_OUTPUT,
         "unknown output 'foo'; kendall's outputs are coefficient, fisher_z, significance, normal_score, "
         "tie_corrected_z, tie_corrected_significance, exact_significance, p_value",
         "foo"},
        {"\"all\", which is no output",
         [&](DuostatWhere* w) { return DuostatFindOutput(DUOSTAT_ENGINE_PEARSON, "all", &found, w); },
         DUOSTAT_REASON_UNKNOWN, DUOSTAT_ARGUMENT_OUTPUT,
         "unknown output 'all'; pearson's outputs are coefficient, fisher_z, significance", "all"},
        {"an output of an unknown measure", [&](DuostatWhere* w) { return DuostatFindOutput(-1, "foo", &found, w); },
         DUOSTAT_REASON_UNKNOWN, DUOSTAT_ARGUMENT_MEASURE,
         "unknown measure -1; the measures are pearson, kendall, spearman", nullptr},
        {"an unknown measure name", [&](DuostatWhere* w) { return DuostatFindMeasure("pearsons", &found, w); },
         DUOSTAT_REASON_UNKNOWN, DUOSTAT_ARGUMENT_MEASURE,
         "unknown measure 'pearsons'; the measures are pearson, kendall, spearman", "pearsons"},
        {"a null policy name", [&](DuostatWhere* w) { return DuostatFindMissing(nullptr, &found, w); },
         DUOSTAT_REASON_NULL, DUOSTAT_ARGUMENT_MISSING, "missing must not be null", nullptr},
    };
    for (const BadCall& c : calls) {
        // Filled with a value no entry expects, so a field the engine forgets to write shows up as
        // 99.
        DuostatWhere where = {99, 99, 99, 99, 99, 99, 99};
        // Stops the test at the first call that is not refused, because `where` would then hold
        // nothing worth comparing. The expectations after it carry on, so one run shows every
        // wrong field.
        ASSERT_EQ(c.call(&where), DUOSTAT_ENGINE_BAD_ARGUMENT) << c.what;
        EXPECT_EQ(where.reason, c.reason) << c.what;
        EXPECT_EQ(where.argument, c.argument) << c.what;
        // Even the null-column entries, whose messages say columns[1], expect 0 here: in a refused
        // argument this field does not carry the index.
        EXPECT_EQ(where.column, 0) << c.what;
        EXPECT_EQ(Message(DUOSTAT_ENGINE_BAD_ARGUMENT, where, DUOSTAT_NAMING_SNAKE, c.name), c.message) << c.what;
        // Without a where, the same refusal.
        EXPECT_EQ(c.call(nullptr), DUOSTAT_ENGINE_BAD_ARGUMENT) << c.what;
    }
}

// The fields beside the words: the owner of another measure's output, the
// entry of a list, the value and the bound.
TEST(Checks, WhereHoldsTheNumbers) {
    // The first two outputs are Spearman's as well; the third belongs to Kendall alone, so the
    // refusal must point at index 2.
    static const int32_t outputs[] = {0, 1, DUOSTAT_ENGINE_KENDALL_EXACT_P};
    DuostatWhere where;
    ASSERT_EQ(Rolling(Plan(DUOSTAT_ENGINE_SPEARMAN, 5, 2), &where, outputs, 3), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.reason, DUOSTAT_REASON_OTHER_MEASURE);
    // For another measure's output, `measure` is the owner and `limit` the measure that was asked,
    // here Kendall and Spearman. Swapping the two would turn the message round.
    EXPECT_EQ(where.measure, DUOSTAT_ENGINE_KENDALL);
    EXPECT_EQ(where.limit, DUOSTAT_ENGINE_SPEARMAN);
    EXPECT_EQ(where.value, DUOSTAT_ENGINE_KENDALL_EXACT_P);
    // The position in the outputs list, counted from 0.
    EXPECT_EQ(where.row, 2);
    ASSERT_EQ(Check(Plan(DUOSTAT_ENGINE_PEARSON, 20, 25), &where), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.value, 25);
    // The upper bound is the plan's period, 20, not a fixed number; the message prints it in
    // brackets.
    EXPECT_EQ(where.limit, 20);
    // -1 says that the argument is no list and has no entry to point at; 0 would mean the first
    // entry.
    EXPECT_EQ(where.row, -1);
}

// Each naming spells the argument as its binding does.
TEST(Checks, MessagesNameArgumentsAsEachBindingDoes) {
    // One record is printed in several namings: it stores the argument as a code, and the spelling
    // is chosen only when the message is made.
    DuostatWhere where;
    ASSERT_EQ(Check(Plan(0, 20, 25), &where), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(Message(DUOSTAT_ENGINE_BAD_ARGUMENT, where, DUOSTAT_NAMING_CAMEL),
              "minPeriods must be between 1 and the period (20), not 25");
    EXPECT_EQ(Message(DUOSTAT_ENGINE_BAD_ARGUMENT, where, DUOSTAT_NAMING_OPTION),
              "--min-periods must be between 1 and the period (20), not 25");
    // Policy 0 and -2 threads. The option naming calls threads --jobs, so the spellings cannot be
    // derived from one another by changing case or separators.
    ASSERT_EQ(Check(Plan(0, 20, 2, 0, -2), &where), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(Message(DUOSTAT_ENGINE_BAD_ARGUMENT, where, DUOSTAT_NAMING_OPTION),
              "--jobs must be 0 (every core the process may use) or more, not -2");
}

// Names in any case, with '_' and '-' ignored.
TEST(Checks, NamesMatchInAnySpelling) {
    // The look-ups below pass a null `where`, which is allowed on success and on failure alike.
    int32_t found = -1;
    for (const char* name : {"FisherZ", "fisher_z", "FISHER-Z", "fisherz"}) {
        ASSERT_EQ(DuostatFindOutput(DUOSTAT_ENGINE_SPEARMAN, name, &found, nullptr), DUOSTAT_ENGINE_OK) << name;
        EXPECT_EQ(found, 1) << name;
    }
    ASSERT_EQ(DuostatFindOutput(DUOSTAT_ENGINE_KENDALL, "Tie-Corrected-Z", &found, nullptr), DUOSTAT_ENGINE_OK);
    EXPECT_EQ(found, DUOSTAT_ENGINE_KENDALL_TIE_SCORE);
    ASSERT_EQ(DuostatFindOutput(DUOSTAT_ENGINE_SPEARMAN, "squared_rank_diff_z", &found, nullptr), DUOSTAT_ENGINE_OK);
    EXPECT_EQ(found, SquaredRankDiffZ);
    ASSERT_EQ(DuostatFindMeasure("Kendall", &found, nullptr), DUOSTAT_ENGINE_OK);
    EXPECT_EQ(found, DUOSTAT_ENGINE_KENDALL);
    ASSERT_EQ(DuostatFindMissing("LIBRARY", &found, nullptr), DUOSTAT_ENGINE_OK);
    EXPECT_EQ(found, DUOSTAT_MISSING_LIBRARY);
    EXPECT_EQ(DuostatFindMissing("", &found, nullptr), DUOSTAT_ENGINE_BAD_ARGUMENT);
    ASSERT_EQ(DuostatFindRules("Statistic", &found, nullptr), DUOSTAT_ENGINE_OK);
    EXPECT_EQ(found, DUOSTAT_RULES_STATISTIC);
    ASSERT_EQ(DuostatFindMode("RUNNING", &found, nullptr), DUOSTAT_ENGINE_OK);
    EXPECT_EQ(found, DUOSTAT_MODE_RUNNING);
    EXPECT_EQ(DuostatFindMode("fast", &found, nullptr), DUOSTAT_ENGINE_BAD_ARGUMENT);
    // The start of a name is not enough: "pear" must not find pearson.
    EXPECT_EQ(DuostatFindMeasure("pear", &found, nullptr), DUOSTAT_ENGINE_BAD_ARGUMENT);
}

// A missing value is reported in the series it is in: x or y, a column of a
// matrix or of many pairs, or the `against` series; a column that no pair
// uses is never read.
TEST(Checks, MissingValuesAreReportedByTheirSeries) {
    const double xs[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The NaNs sit in different rows, 3 here, 5 in zs and 2 in against, so the row in a message
    // also shows which series was found.
    const double ys[8] = {2, 1, 4, NaN, 6, 5, 8, 7};
    const double zs[8] = {1, 3, 2, 5, 4, NaN, 6, 8};
    const double against[8] = {0, 1, NaN, 3, 4, 5, 6, 7};
    // zs comes before ys, so column 1 has its NaN in row 5 and column 2 in row 3.
    const double* const columns[] = {xs, zs, ys};
    DuostatWhere where;
    // Only the raise policy turns a NaN into a status; under omit the same calls would drop the
    // pair.
    const DuostatPlan raise = Plan(DUOSTAT_ENGINE_KENDALL, 4, 2, DUOSTAT_MISSING_RAISE);
    ASSERT_EQ(DuostatRolling(&raise, xs, ys, 8, FIRST_OUTPUT, 1, results, &where), DUOSTAT_ENGINE_MISSING_VALUE);
    EXPECT_EQ(where.argument, DUOSTAT_ARGUMENT_Y);
    // A missing value is a status of its own and not a bad argument, so there is no reason to give
    // although the argument is named.
    EXPECT_EQ(where.reason, DUOSTAT_REASON_NONE);
    EXPECT_EQ(Message(DUOSTAT_ENGINE_MISSING_VALUE, where), "missing value in y at row 3");
    // k = 2 leaves out ys, so its NaN in the earlier row 3 must not be reported.
    ASSERT_EQ(Matrix(raise, &where, columns, 2), DUOSTAT_ENGINE_MISSING_VALUE);
    EXPECT_EQ(Message(DUOSTAT_ENGINE_MISSING_VALUE, where), "missing value in column 1 at row 5");
    // Both against (row 2) and column 1 (row 5) hold a NaN, and the one in against is reported.
    // Its column is -1, which no real column can have.
    ASSERT_EQ(Matrix(raise, &where, columns, 2, 8, against), DUOSTAT_ENGINE_MISSING_VALUE);
    EXPECT_EQ(where.column, -1);
    EXPECT_EQ(Message(DUOSTAT_ENGINE_MISSING_VALUE, where), "missing value in against at row 2");
    // Uses xs and ys. The answer must be column 2, the index in `columns`, and not 1, the position
    // within the pair.
    static const int32_t firstAndLast[] = {0, 2};
    ASSERT_EQ(Pairs(firstAndLast, &where, columns, 3), DUOSTAT_ENGINE_MISSING_VALUE);
    EXPECT_EQ(Message(DUOSTAT_ENGINE_MISSING_VALUE, where), "missing value in column 2 at row 3");
    // Column 1 holds a NaN, but the pair (0, 0) does not use it.
    static const int32_t firstTwice[] = {0, 0};
    EXPECT_EQ(Pairs(firstTwice, &where, columns, 3), DUOSTAT_ENGINE_OK);
}

// Every status has words, and a call that succeeds leaves `where` alone.
TEST(Checks, StatusesAndSuccessfulCalls) {
    // Sevens stand in for a caller's earlier contents; a successful call that cleared the record
    // would change them.
    DuostatWhere where = {7, 7, 7, 7, 7, 7, 7};
    ASSERT_EQ(Rolling(Plan(0, 4, 2), &where), DUOSTAT_ENGINE_OK);
    EXPECT_EQ(where.row, 7);
    EXPECT_EQ(where.limit, 7);
    // The texts of these statuses take nothing from `where`, which still holds the sevens.
    EXPECT_EQ(Message(DUOSTAT_ENGINE_TOO_FEW, where), "fewer than 2 pairs");
    EXPECT_EQ(Message(DUOSTAT_ENGINE_NO_MEMORY, where), "not enough memory");
    EXPECT_EQ(Message(DUOSTAT_ENGINE_CANCELLED, where), "cancelled");
    // A number that is no status still gets a text, so a binding has something to print.
    EXPECT_EQ(Message(17, where), "unknown status 17");
}

// The length of the whole message is returned whatever the room, and at
// most `size` bytes are written, the last a NUL.
TEST(Checks, MessageTruncatesAsSnprintf) {
    DuostatWhere where;
    ASSERT_EQ(Check(Plan(0, 1, 1), &where), DUOSTAT_ENGINE_BAD_ARGUMENT);
    const std::string whole = "period must be 2 or more, not 1";
    // No buffer and no room is a valid call that only measures, here 31 characters; a caller can
    // size its buffer from it, adding one byte for the NUL.
    EXPECT_EQ(DuostatMessage(DUOSTAT_ENGINE_BAD_ARGUMENT, &where, 0, nullptr, nullptr, 0),
              static_cast<int64_t>(whole.size()));
    // One byte more than the call is told about, to catch a write past the given size.
    char small[8];
    std::fill(small, small + 8, 'x');
    // Room for 7 bytes holds 6 characters and the NUL, so "period" is kept and the rest is cut,
    // while the result is still 31. A result of `size` or more therefore means the text was
    // truncated.
    EXPECT_EQ(DuostatMessage(DUOSTAT_ENGINE_BAD_ARGUMENT, &where, 0, nullptr, small, 7),
              static_cast<int64_t>(whole.size()));
    EXPECT_EQ(std::string(small), "period");
    // The eighth byte keeps its fill, so the NUL was written inside the 7 bytes and not after
    // them.
    EXPECT_EQ(small[7], 'x');
}

}  // namespace
