// The engine's conventions against windows built in the test itself and
// handed to the library's exports: time order, the host's order, short
// windows, and each missing-value policy.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "duostat.h"
#include "duostat_engine.h"
#include "engine_reference.h"
#include "test_support.h"

namespace {

using duostat_test::NaN;
using duostat_test::SameBits;

using engine_test::Measure;
using engine_test::MEASURES;

// Draws from `distinct` steps of 0.25 starting at -1.0, so a small `distinct` forces ties: 5 gives
// only -1, -0.75, -0.5, -0.25 and 0. The quarters are exact in a double, so equal draws compare
// equal.
std::vector<double> Series(std::mt19937& random, int count, int distinct) {
    std::uniform_int_distribution<int> value(0, distinct - 1);
    std::vector<double> s(count);
    for (double& v : s) v = value(random) * 0.25 - 1.0;
    return s;
}

// `missing` is the fourth parameter here but the second field of the plan. All the parameters are
// int32_t, so arguments passed in the struct's order would still compile.
DuostatPlan Plan(int32_t measure, int32_t period, int32_t minPeriods, int32_t missing, int32_t newestFirst = 0) {
    return {measure, missing, period, minPeriods, newestFirst, 1, 0, 0, nullptr, nullptr};
}

// Time order: the window of position i is rows i, i - 1, ..., newest first.
TEST(Rolling, TimeOrderIsTheTrailingWindowReadBackward) {
    std::mt19937 random(7);
    const int count = 40;
    for (const Measure& m : MEASURES) {
        for (int distinct : {5, 1000}) {
            const std::vector<double> x = Series(random, count, distinct), y = Series(random, count, distinct);
            // With 40 rows, period 39 fills its window only at the last two positions and period
            // 60 never does, so short windows are covered up to the end of the series.
            for (int32_t period : {2, 3, 7, 39, 60}) {
                for (int32_t minPeriods : {1, 2, 4, period}) {
                    if (minPeriods > period) continue;
                    std::vector<int32_t> outputs;
                    for (int32_t o = 0; o <= m.lastOutput; ++o) outputs.push_back(o);
                    // One block of `count` results per output. Since `outputs` holds 0, 1, ... in
                    // order, the output number `o` is also its block's index in results[o * count
                    // + i].
                    std::vector<double> results(outputs.size() * count);
                    const DuostatPlan plan = Plan(m.id, period, minPeriods, DUOSTAT_MISSING_PROPAGATE);
                    ASSERT_EQ(DuostatRolling(&plan, x.data(), y.data(), count, outputs.data(),
                                             static_cast<int32_t>(outputs.size()), results.data(), nullptr),
                              DUOSTAT_ENGINE_OK);
                    for (int i = 0; i < count; ++i) {
                        const int n = std::min(period, i + 1);
                        std::vector<double> xw, yw;
                        // Newest first: with period 3, position 4 takes rows 4, 3, 2, while
                        // position 1 has only rows 1 and 0.
                        for (int k = 0; k < n; ++k) {
                            xw.push_back(x[i - k]);
                            yw.push_back(y[i - k]);
                        }
                        for (int32_t o : outputs) {
                            // A minimum of 1 still needs two pairs, so position 0 is expected to
                            // be NaN whatever `minPeriods` says.
                            const double expected =
                                n < std::max(minPeriods, 2) ? NaN : engine_test::ExportOnWindow(m, xw, yw, o);
                            ASSERT_TRUE(SameBits(results[o * count + i], expected))
                                << "measure " << m.id << " period " << period << " min " << minPeriods << " i " << i
                                << " output " << o;
                            // Second reference: the export called directly on the first i + 1 rows
                            // in time order, without the padding ExportOnWindow adds. Positions
                            // before 5 rest on the padded comparison alone.
                            if (i >= 5 && n >= std::max(minPeriods, 2)) {
                                ASSERT_TRUE(SameBits(results[o * count + i],
                                                     m.call(x.data(), 0, y.data(), 0, i + 1, 0, period, o)));
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(Rolling, NewestFirstIsTheHostsCallAtEveryShift) {
    std::mt19937 random(11);
    const int count = 30;
    for (const Measure& m : MEASURES) {
        // 30 draws from 9 values cannot all differ, so each series has ties.
        const std::vector<double> x = Series(random, count, 9), y = Series(random, count, 9);
        const int32_t output = m.lastOutput;
        std::vector<double> results(count);
        const DuostatPlan plan = Plan(m.id, 8, 2, DUOSTAT_MISSING_LIBRARY, 1);
        ASSERT_EQ(DuostatRolling(&plan, x.data(), y.data(), count, &output, 1, results.data(), nullptr),
                  DUOSTAT_ENGINE_OK);
        // Shift i leaves count - i rows: the window is full up to shift 22 and shrinks from 7
        // pairs at shift 23 to 2 at shift 28. The last shift is checked separately below.
        for (int i = 0; i < count - 1; ++i) {
            ASSERT_TRUE(SameBits(results[i], m.call(x.data(), 1, y.data(), 1, count, i, 8, output))) << i;
        }
        EXPECT_TRUE(std::isnan(results[count - 1]));  // one pair left
    }
}

// Rows 0 .. 11 with gaps at rows 3 (x) and 8 (y): each policy against the
// windows formed here.
TEST(Rolling, MissingValuePolicies) {
    std::vector<double> x = {1, 4, 2, NaN, 5, 3, 8, 6, 7, 9, 12, 10};
    std::vector<double> y = {2, 3, 1, 4, 6, 5, 7, 9, NaN, 8, 11, 12};
    const int count = 12;
    const int32_t period = 5;
    for (const Measure& m : MEASURES) {
        std::vector<double> propagate(count), omit(count), library(count);
        const int32_t output = 0;
        // The same plan serves all four policies; only `missing` changes between calls, so period
        // 5 and the minimum of 3 hold throughout.
        DuostatPlan plan = Plan(m.id, period, 3, DUOSTAT_MISSING_PROPAGATE);
        ASSERT_EQ(DuostatRolling(&plan, x.data(), y.data(), count, &output, 1, propagate.data(), nullptr), 0);
        plan.missing = DUOSTAT_MISSING_OMIT;
        ASSERT_EQ(DuostatRolling(&plan, x.data(), y.data(), count, &output, 1, omit.data(), nullptr), 0);
        plan.missing = DUOSTAT_MISSING_LIBRARY;
        ASSERT_EQ(DuostatRolling(&plan, x.data(), y.data(), count, &output, 1, library.data(), nullptr), 0);
        for (int i = 0; i < count; ++i) {
            std::vector<double> xw, yw, xc, yc;
            bool gap = false;
            // `xw` and `yw` keep every row of the window, while `xc` and `yc` keep only the rows
            // where both values are present. A gap in one series drops the pair from both.
            for (int r = i; r > i - period && r >= 0; --r) {
                xw.push_back(x[r]);
                yw.push_back(y[r]);
                const bool missing = std::isnan(x[r]) || std::isnan(y[r]);
                gap |= missing;
                if (!missing) {
                    xc.push_back(x[r]);
                    yc.push_back(y[r]);
                }
            }
            const int n = static_cast<int>(xw.size());
            // Rows 3 to 7 have the x gap in their window and rows 8 to 11 the y gap, and rows 0
            // and 1 are too short, so only row 2 escapes the expected NaN.
            EXPECT_TRUE(SameBits(propagate[i], gap || n < 3 ? NaN : engine_test::ExportOnWindow(m, xw, yw, output)))
                << i;
            // The minimum counts the pairs left after dropping, and the window does not reach
            // further back to replace them: row 3 keeps rows 2, 1 and 0, exactly the three needed.
            EXPECT_TRUE(SameBits(omit[i], xc.size() < 3 ? NaN : engine_test::ExportOnWindow(m, xc, yc, output))) << i;
            // Here the minimum counts gap rows too, and the NaN goes into the export as it stands.
            EXPECT_TRUE(SameBits(library[i], n < 3 ? NaN : engine_test::ExportOnWindow(m, xw, yw, output))) << i;
        }
        std::vector<double> unused(count);
        plan.missing = DUOSTAT_MISSING_RAISE;
        // Starting row and column at -1 means that the 3 and 0 checked below must have been
        // written by the call. Row 3 is the earlier of the two gaps, and column 0 stands for x.
        DuostatWhere where = {-1, -1, 0, 0, 0, 0, 0};
        EXPECT_EQ(DuostatRolling(&plan, x.data(), y.data(), count, &output, 1, unused.data(), &where),
                  DUOSTAT_ENGINE_MISSING_VALUE);
        EXPECT_EQ(where.row, 3);
        EXPECT_EQ(where.column, 0);
    }
}

TEST(Window, ShortWindowsAreComputedAndTooFewAreReported) {
    const double x[] = {1, 2, 3, 4, 5};
    const double y[] = {1, 2, 3, 4, 5};
    double r = 0;
    ASSERT_EQ(DuostatWindow(DUOSTAT_ENGINE_PEARSON, 0, DUOSTAT_MISSING_PROPAGATE, x, 1, y, 1, 5, 0, -1, &r, nullptr),
              DUOSTAT_ENGINE_OK);
    EXPECT_EQ(r, 1.0);
    // Starting at row 4 of 5 leaves a single pair, one short of the two needed.
    EXPECT_EQ(DuostatWindow(DUOSTAT_ENGINE_PEARSON, 0, DUOSTAT_MISSING_PROPAGATE, x, 1, y, 1, 5, 4, -1, &r, nullptr),
              DUOSTAT_ENGINE_TOO_FEW);
    EXPECT_EQ(DuostatWindow(DUOSTAT_ENGINE_KENDALL, 0, DUOSTAT_MISSING_PROPAGATE, x, 1, y, 1, 0, 0, -1, &r, nullptr),
              DUOSTAT_ENGINE_TOO_FEW);
    EXPECT_EQ(DuostatWindow(DUOSTAT_ENGINE_SPEARMAN, 6, DUOSTAT_MISSING_PROPAGATE, x, 1, y, 1, 5, 0, -1, &r, nullptr),
              DUOSTAT_ENGINE_BAD_ARGUMENT);
    const double gap[] = {1, NaN, 3, 4, 5, 6, 7};
    const double z[] = {2, 1, 4, 3, 6, 5, NaN};
    DuostatWhere where = {-1, -1, 0, 0, 0, 0, 0};
    // The two series run in opposite orders: `gap` is oldest first and `z` newest first. Reading
    // from the newest, gap[1] is the sixth pair and z[6] the seventh, so x is reported, with its
    // index in its own array (1) and not its place in the window (5).
    EXPECT_EQ(DuostatWindow(DUOSTAT_ENGINE_KENDALL, 0, DUOSTAT_MISSING_RAISE, gap, 0, z, 1, 7, 0, -1, &r, &where),
              DUOSTAT_ENGINE_MISSING_VALUE);
    EXPECT_EQ(where.row, 1);
    EXPECT_EQ(where.column, 0);
}

TEST(Matrix, EachPairIsTheWholeOfBothColumns) {
    std::mt19937 random(5);
    const int rows = 25, k = 4;
    std::vector<std::vector<double>> data;
    // Column 3 has three levels over 25 rows, so it must contain ties; the others draw from 50.
    for (int c = 0; c < k; ++c) data.push_back(Series(random, rows, c == 3 ? 3 : 50));
    std::vector<const double*> columns;
    // These pointers refer to the buffers inside `data`, which must stay unchanged while `columns`
    // is in use.
    for (auto& c : data) columns.push_back(c.data());
    for (const Measure& m : MEASURES) {
        for (int32_t o = 0; o <= m.lastOutput; ++o) {
            std::vector<double> result(k * k);
            // Period 0 because the matrix uses whole columns; the reference call below passes
            // `rows` as its window length instead.
            const DuostatPlan plan = Plan(m.id, 0, 1, DUOSTAT_MISSING_PROPAGATE);
            ASSERT_EQ(DuostatMatrix(&plan, o, columns.data(), rows, k, nullptr, result.data(), nullptr), 0);
            for (int a = 0; a < k; ++a) {
                for (int b = 0; b < k; ++b) {
                    // The result is row by row, so the pair (1, 2) is at 1 * 4 + 2 = 6. Both
                    // triangles and the diagonal are compared, each with the export called in that
                    // same order of columns.
                    EXPECT_TRUE(SameBits(result[a * k + b], m.call(columns[a], 1, columns[b], 1, rows, 0, rows, o)));
                }
            }
        }
    }
}

}  // namespace
