// The geometry of rolling windows against a plain count over windows built
// here: rows covered, complete rows, usable pairs and whether a position
// gets a value, in time order and newest first, under every policy, for
// windows shorter than the period at the start; the O(count) pass against
// the one-position call, and both against what the run writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "duostat_engine.h"

namespace {

// Checks the library's rolling-window answers against a model simple enough to verify by reading.
// Count lists a window's rows one by one, and the first test derives from them the usable pairs
// and whether a value is due. It then puts that expectation beside the one-position call, the
// whole-series pass and, where a run is made, the NaN pattern of its results. The second test uses
// a small fixed plan for optional outputs and refused arguments. NaN marks a missing observation
// here.
const double NaN = std::nan("");

// Row indices into the series, both ends included, with first <= last whichever way the window
// reads.
struct Expected {
    int64_t first, last, complete;
};

// The window of `position` written out: its rows, then how many are complete.
Expected Count(const std::vector<double>& x, const std::vector<double>& y, int64_t position, int32_t period,
               bool newestFirst, bool withSeries) {
    // Never empty for a position inside the series, since k = 0 adds the position itself;
    // min_element and max_element below are dereferenced on that ground.
    std::vector<int64_t> rows;
    for (int64_t k = 0; k < period; ++k) {
        const int64_t row = newestFirst ? position + k : position - k;
        // Windows are clipped at the ends, not shifted. With period 3 in time order, position 1
        // keeps rows 1 and 0; newest first, position 21 of 23 keeps rows 21 and 22.
        if (row >= 0 && row < static_cast<int64_t>(x.size())) rows.push_back(row);
    }
    int64_t complete = 0;
    // Without series there is nothing to be missing, so every covered row counts as complete.
    for (int64_t row : rows) complete += !withSeries || (!std::isnan(x[row]) && !std::isnan(y[row]));
    return {*std::min_element(rows.begin(), rows.end()), *std::max_element(rows.begin(), rows.end()), complete};
}

TEST(Span, WindowsAreThoseOfTheRun) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> uniform(-1, 1);
    const int64_t count = 23;
    std::vector<double> x(count), y(count);
    for (int64_t i = 0; i < count; ++i) {
        // Puts NaN in x at rows 3, 10 and 17.
        x[i] = i % 7 == 3 ? NaN : uniform(random);
        // The last three rows of y are NaN, so some short windows have no complete row at all,
        // such as rows 20 to 22.
        y[i] = i % 5 == 1 || i > 19 ? NaN : uniform(random);
    }
    for (int32_t missing :
         {DUOSTAT_MISSING_PROPAGATE, DUOSTAT_MISSING_OMIT, DUOSTAT_MISSING_RAISE, DUOSTAT_MISSING_LIBRARY}) {
        for (int32_t newestFirst : {0, 1}) {
            // 30 exceeds the 23 rows, so that window is cut short at every position and a minimum
            // of 30 is never reached.
            for (int32_t period : {2, 3, 6, 30}) {
                // A minimum of 1 exercises the floor of two pairs applied below.
                for (int32_t minPeriods : {1, 3, period}) {
                    if (minPeriods > period) continue;
                    for (bool withSeries : {true, false}) {
                        const DuostatPlan plan = {DUOSTAT_ENGINE_PEARSON,
                                                  missing,
                                                  period,
                                                  minPeriods,
                                                  newestFirst,
                                                  1,
                                                  0,
                                                  0,
                                                  nullptr,
                                                  nullptr};
                        const double* xs = withSeries ? x.data() : nullptr;
                        const double* ys = withSeries ? y.data() : nullptr;
                        const std::string what = "missing " + std::to_string(missing) + " newestFirst " +
                                                 std::to_string(newestFirst) + " period " + std::to_string(period) +
                                                 " min " + std::to_string(minPeriods) +
                                                 (withSeries ? "" : " no series");
                        // -5 is neither a count nor a flag, so a slot left unwritten fails the
                        // comparisons.
                        std::vector<int64_t> usable(count, -5);
                        std::vector<int8_t> computed(count, -5);
                        ASSERT_EQ(DuostatRollingUsable(&plan, xs, ys, count, usable.data(), computed.data(), nullptr),
                                  DUOSTAT_ENGINE_OK);
                        std::vector<double> results(count);
                        const int32_t output = 0;
                        // Spans are checked under the raise policy and without series too, but
                        // results are compared only when neither applies.
                        const bool run = missing != DUOSTAT_MISSING_RAISE && withSeries;
                        if (run) {
                            ASSERT_EQ(DuostatRolling(&plan, xs, ys, count, &output, 1, results.data(), nullptr),
                                      DUOSTAT_ENGINE_OK);
                        }
                        for (int64_t i = 0; i < count; ++i) {
                            const Expected e = Count(x, y, i, period, newestFirst != 0, withSeries);
                            // The rows are contiguous, so the two ends give their number.
                            const int64_t n = e.last - e.first + 1;
                            const int64_t pairs = missing == DUOSTAT_MISSING_OMIT ? e.complete : n;
                            const bool whole = missing == DUOSTAT_MISSING_OMIT || missing == DUOSTAT_MISSING_LIBRARY;
                            // Time order, period 3, position 3 covers rows 1 to 3, of which only
                            // row 2 is complete. Omit has 1 pair, below the floor of 2, so no
                            // value even with a minimum of 1; propagate has 3 pairs but 1 != 3, so
                            // none; library has 3 and gets one.
                            const bool gets = pairs >= std::max(minPeriods, 2) && (whole || e.complete == n);
                            DuostatSpan span;
                            ASSERT_EQ(DuostatRollingSpan(&plan, xs, ys, count, i, &span, nullptr), DUOSTAT_ENGINE_OK);
                            EXPECT_EQ(span.first, e.first) << what << " position " << i;
                            EXPECT_EQ(span.last, e.last) << what << " position " << i;
                            EXPECT_EQ(span.n, n) << what << " position " << i;
                            EXPECT_EQ(span.complete, e.complete) << what << " position " << i;
                            EXPECT_EQ(span.usable, pairs) << what << " position " << i;
                            EXPECT_EQ(span.computed != 0, gets) << what << " position " << i;
                            // The span is not initialised above, so the call itself must write
                            // this zero.
                            EXPECT_EQ(span.reserved, 0);
                            EXPECT_EQ(usable[i], pairs) << what << " position " << i;
                            EXPECT_EQ(computed[i], gets ? 1 : 0) << what << " position " << i;
                            // Pearson of continuous values has a value exactly
                            // where the window has one; under "library" a NaN
                            // passed to it may still give NaN.
                            if (run && (missing != DUOSTAT_MISSING_LIBRARY || !gets)) {
                                EXPECT_EQ(!std::isnan(results[i]), gets) << what << " position " << i;
                            }
                        }
                    }
                }
            }
        }
    }
}

// Passing null for one or both output arrays still returns OK, while a position outside the
// series, a null span and a minimum above the period are each refused with the cause in where.
TEST(Span, EitherArrayMayBeLeftOutAndBadCallsAreRefused) {
    const double x[4] = {1, 2, 3, 4};
    const DuostatPlan plan = {DUOSTAT_ENGINE_KENDALL, DUOSTAT_MISSING_OMIT, 3, 2, 0, 1, 0, 0, nullptr, nullptr};
    std::vector<int64_t> usable(4);
    EXPECT_EQ(DuostatRollingUsable(&plan, x, x, 4, usable.data(), nullptr, nullptr), DUOSTAT_ENGINE_OK);
    // No value is missing, so omit counts the covered rows: 1 and 2 while the window fills, then
    // the full period of 3.
    EXPECT_EQ(usable, (std::vector<int64_t>{1, 2, 3, 3}));
    EXPECT_EQ(DuostatRollingUsable(&plan, x, x, 4, nullptr, nullptr, nullptr), DUOSTAT_ENGINE_OK);
    DuostatSpan span;
    DuostatWhere where;
    char message[128];
    // Positions count from 0, so 4 is the first one past a series of four. The assertion stops the
    // test before where is turned into a message.
    ASSERT_EQ(DuostatRollingSpan(&plan, x, x, 4, 4, &span, &where), DUOSTAT_ENGINE_BAD_ARGUMENT);
    DuostatMessage(DUOSTAT_ENGINE_BAD_ARGUMENT, &where, DUOSTAT_NAMING_SNAKE, nullptr, message, sizeof message);
    EXPECT_STREQ(message, "position must be 3 or less, not 4");
    ASSERT_EQ(DuostatRollingSpan(&plan, x, x, 4, -1, &span, &where), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.argument, DUOSTAT_ARGUMENT_POSITION);
    // Position 0 is valid, which leaves the null span as the reason for refusal.
    EXPECT_EQ(DuostatRollingSpan(&plan, x, x, 4, 0, nullptr, &where), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.reason, DUOSTAT_REASON_NULL);
    DuostatPlan bad = plan;
    // One more than the period of 3, a number of pairs no window could hold.
    bad.minPeriods = 4;
    EXPECT_EQ(DuostatRollingUsable(&bad, x, x, 4, usable.data(), nullptr, &where), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.argument, DUOSTAT_ARGUMENT_MIN_PERIODS);
}

}  // namespace
