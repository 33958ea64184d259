// DuostatMatrix against the exports pair by pair: every measure and output,
// each missing-value policy, the full matrix (both cells of every pair, so
// that the mirroring of one computation is proven) and the `against` form,
// on columns of every kind and at sizes on both sides of each threshold of
// the fast paths (tile edges, the five-value guard, the exact rank sums,
// the exact probability's window), under both rules (the statistic rules'
// diagonal against what a coefficient of 1 gives).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <vector>

#include "duostat_engine.h"
#include "engine_reference.h"
#include "kendall_statistics.h"
#include "matrix_columns.h"
#include "matrix_dots.h"
#include "matrix_kendall.h"
#include "engine_seam.h"
#include "test_support.h"

namespace {

using duostat_test::NaN;
using duostat_test::SameBits;
using engine_test::Kind;
using engine_test::Measure;
using engine_test::MEASURES;

DuostatPlan Plan(std::int32_t measure, std::int32_t missing, std::int32_t minPeriods = 1, std::int32_t threads = 0,
                 std::int32_t rules = DUOSTAT_RULES_LIBRARY) {
    return {measure, missing, 0, minPeriods, 0, threads, rules, 0, nullptr, nullptr};
}

// The diagonal under the statistic rules: the usable rows of the column
// (its pair with itself, by the policy), NaN for too few or for one value,
// the definition's value where a NaN or an infinity is left; otherwise a
// coefficient of 1 and what follows from it: FisherZ the library's
// transform of 1 (window.h), every probability 0, Kendall's normal score
// 1 / sqrt((4n + 10) / (9n (n - 1))) (tau = 1 in the library's formula),
// and the other scores of the column against itself.
double DiagonalReference(const Measure& m, std::int32_t output, std::int32_t missing, const std::vector<double>& a,
                         std::int64_t needed) {
    std::vector<double> x;
    bool finite = true;
    for (double v : a) {
        if (v != v && missing == DUOSTAT_MISSING_OMIT) continue;
        if (v != v && missing == DUOSTAT_MISSING_PROPAGATE) return NaN;
        finite &= std::isfinite(v);
        x.push_back(v);
    }
    if (static_cast<std::int64_t>(x.size()) < needed) return NaN;
    if (!finite) return engine_test::PairReference(m, output, missing, a, a, needed, DUOSTAT_RULES_STATISTIC);
    if (std::all_of(x.begin(), x.end(), [&](double v) { return v == x[0]; })) return NaN;
    const double n = static_cast<double>(x.size());
    switch (output) {
    case Coefficient:
        return 1.0;
    case FisherZ:
        return 23.37242452022043;
    case Significance:
    case DUOSTAT_ENGINE_KENDALL_TIE_P:
    case DUOSTAT_ENGINE_KENDALL_EXACT_P:
    case DUOSTAT_ENGINE_KENDALL_P_VALUE:
        return 0.0;
    default:
        if (m.id == DUOSTAT_ENGINE_KENDALL && output == NormalScore) {
            return 1.0 / std::sqrt((4.0 * n + 10.0) / ((9.0 * n) * (n - 1.0)));
        }
        return engine_test::PairReference(m, output, DUOSTAT_MISSING_LIBRARY, x, x, needed);
    }
}

// A column's pointer: never null, also for no rows (a null column is a bad
// argument).
const double* PointerOf(const std::vector<double>& column) {
    static const double none = 0.0;
    return column.empty() ? &none : column.data();
}

struct Frame {
    std::vector<std::vector<double>> data;
    std::vector<const double*> columns;
    std::int64_t rows;
};

Frame MakeFrame(std::mt19937& random, const std::vector<Kind>& kinds, std::int64_t rows) {
    Frame f;
    f.rows = rows;
    for (Kind kind : kinds) f.data.push_back(engine_test::Column(random, kind, rows));
    for (auto& c : f.data) f.columns.push_back(PointerOf(c));
    return f;
}

// The full matrix and every column against `against`, each cell against the
// export on that ordered pair.
void ExpectMatrixMatches(const Measure& m, std::int32_t output, std::int32_t missing, const Frame& f,
                         const std::vector<double>& against, std::int32_t minPeriods = 1, std::int32_t threads = 0,
                         std::int32_t rules = DUOSTAT_RULES_LIBRARY) {
    const std::int32_t k = static_cast<std::int32_t>(f.columns.size());
    const std::int64_t needed = std::max(minPeriods, 2);
    const DuostatPlan plan = Plan(m.id, missing, minPeriods, threads, rules);
    std::vector<double> result(static_cast<std::size_t>(k) * k, -7.0);
    ASSERT_EQ(DuostatMatrix(&plan, output, f.columns.data(), f.rows, k, nullptr, result.data(), nullptr),
              DUOSTAT_ENGINE_OK);
    for (std::int32_t a = 0; a < k; ++a) {
        for (std::int32_t b = 0; b < k; ++b) {
            const double expected =
                a == b && rules == DUOSTAT_RULES_STATISTIC
                    ? DiagonalReference(m, output, missing, f.data[a], needed)
                    : engine_test::PairReference(m, output, missing, f.data[a], f.data[b], needed, rules);
            ASSERT_TRUE(SameBits(result[a * k + b], expected))
                << "measure " << m.id << " output " << output << " missing " << missing << " rules " << rules
                << " rows " << f.rows << " pair " << a << ", " << b;
        }
    }
    std::vector<double> row(static_cast<std::size_t>(k), -7.0);
    ASSERT_EQ(DuostatMatrix(&plan, output, f.columns.data(), f.rows, k, PointerOf(against), row.data(), nullptr),
              DUOSTAT_ENGINE_OK);
    for (std::int32_t c = 0; c < k; ++c) {
        const double expected = engine_test::PairReference(m, output, missing, against, f.data[c], needed, rules);
        ASSERT_TRUE(SameBits(row[c], expected)) << "measure " << m.id << " output " << output << " missing " << missing
                                                << " rules " << rules << " rows " << f.rows << " against column " << c;
    }
}

const std::int32_t POLICIES[] = {DUOSTAT_MISSING_PROPAGATE, DUOSTAT_MISSING_OMIT, DUOSTAT_MISSING_LIBRARY};

// Every kind of column beside every other, at sizes from none to past the
// library's own thresholds (the five-value guard, Spearman's counting
// limit, Kendall's merge and radix counts) and on both sides of the tile
// kernel's chunk of rows and of the exact probability's window.
TEST(Matrix, EveryPathMatchesTheExportsPerPair) {
    std::mt19937 random(11);
    const std::vector<Kind> kinds = {
        engine_test::Kind::Distinct, engine_test::Kind::Ties,    engine_test::Kind::SignedZeros,
        engine_test::Kind::Infinite, engine_test::Kind::Missing, engine_test::Kind::Constant,
        engine_test::Kind::Huge,     engine_test::Kind::Tiny,    engine_test::Kind::AllMissing};
    for (std::int64_t rows : {0, 1, 2, 3, 5, 6, 7, 49, 50, 64, 65, 81, 193, 1030}) {
        const Frame f = MakeFrame(random, kinds, rows);
        const std::vector<double> against = engine_test::Column(random, engine_test::Kind::Ties, rows);
        for (const Measure& m : MEASURES) {
            for (std::int32_t output : engine_test::OutputsOf(m)) {
                for (std::int32_t missing : POLICIES) {
                    for (std::int32_t rules : {DUOSTAT_RULES_LIBRARY, DUOSTAT_RULES_STATISTIC}) {
                        ExpectMatrixMatches(m, output, missing, f, against, 1, 0, rules);
                    }
                }
            }
        }
    }
}

// The pair tiles: column counts on both sides of a tile's width and
// height, `against` a column with missing values, one thread and many.
TEST(Matrix, TileEdgesAndThreads) {
    std::mt19937 random(12);
    for (std::int32_t k : {3, 4, 5, duostat_engine::DOT_TILE_WIDTH - 1, duostat_engine::DOT_TILE_WIDTH,
                           duostat_engine::DOT_TILE_WIDTH + 1, 2 * duostat_engine::DOT_TILE_WIDTH + 3}) {
        std::vector<Kind> kinds;
        for (std::int32_t c = 0; c < k; ++c)
            kinds.push_back(static_cast<Kind>((c * 5) % static_cast<int>(Kind::Count)));
        const Frame f = MakeFrame(random, kinds, 23);
        const std::vector<double> against = engine_test::Column(random, engine_test::Kind::Missing, 23);
        for (const Measure& m : MEASURES) {
            for (std::int32_t threads : {1, 0}) {
                ExpectMatrixMatches(m, 0, DUOSTAT_MISSING_OMIT, f, against, 1, threads);
                ExpectMatrixMatches(m, m.lastOutput, DUOSTAT_MISSING_LIBRARY, f, against, 1, threads);
                ExpectMatrixMatches(m, 0, DUOSTAT_MISSING_OMIT, f, against, 1, threads, DUOSTAT_RULES_STATISTIC);
            }
        }
    }
}

// minPeriods counts complete rows under "omit" and all rows otherwise.
TEST(Matrix, TooFewRowsGiveNaN) {
    std::mt19937 random(13);
    const Frame f =
        MakeFrame(random, {engine_test::Kind::Missing, engine_test::Kind::Ties, engine_test::Kind::Distinct}, 12);
    const std::vector<double> against = engine_test::Column(random, engine_test::Kind::Distinct, 12);
    for (const Measure& m : MEASURES) {
        for (std::int32_t missing : POLICIES) {
            for (std::int32_t minPeriods : {8, 10, 12, 13}) {
                ExpectMatrixMatches(m, 0, missing, f, against, minPeriods);
            }
        }
    }
}

// Kendall's exact probability exists up to 49 rows, and Spearman's fast
// rank sums up to the library's largest window whose D is exact.
TEST(Matrix, ThresholdsOfTheStatisticsAndTheRankSums) {
    std::mt19937 random(14);
    const Measure& kendall = MEASURES[1];
    for (std::int64_t rows :
         {duostat_engine::EXACT_PROBABILITY_MAX_WINDOW, duostat_engine::EXACT_PROBABILITY_MAX_WINDOW + 1}) {
        const Frame f = MakeFrame(
            random, {engine_test::Kind::Distinct, engine_test::Kind::Distinct, engine_test::Kind::Ties}, rows);
        const std::vector<double> against = engine_test::Column(random, engine_test::Kind::Distinct, rows);
        ExpectMatrixMatches(kendall, DUOSTAT_ENGINE_KENDALL_EXACT_P, DUOSTAT_MISSING_PROPAGATE, f, against);
    }
    const Measure& spearman = MEASURES[2];
    for (std::int64_t rows : {duostat::RANK_SUMS_EXACT_MAX_WINDOW, duostat::RANK_SUMS_EXACT_MAX_WINDOW + 1}) {
        const Frame f = MakeFrame(random, {engine_test::Kind::Distinct, engine_test::Kind::Ties}, rows);
        const std::vector<double> against = engine_test::Column(random, engine_test::Kind::Distinct, rows);
        ExpectMatrixMatches(spearman, 3, DUOSTAT_MISSING_PROPAGATE, f, against);
    }
}

TEST(Matrix, RaiseNamesTheFirstMissingCell) {
    std::mt19937 random(15);
    Frame f = MakeFrame(random, {engine_test::Kind::Ties, engine_test::Kind::Distinct, engine_test::Kind::Ties}, 10);
    std::vector<double> against = engine_test::Column(random, engine_test::Kind::Ties, 10);
    for (const Measure& m : MEASURES) ExpectMatrixMatches(m, 0, DUOSTAT_MISSING_RAISE, f, against);
    f.data[2][4] = NaN;
    f.data[1][6] = NaN;
    const DuostatPlan plan = Plan(DUOSTAT_ENGINE_KENDALL, DUOSTAT_MISSING_RAISE);
    std::vector<double> result(9);
    DuostatWhere where = {-1, -1, 0, 0, 0, 0, 0};
    EXPECT_EQ(DuostatMatrix(&plan, 0, f.columns.data(), 10, 3, nullptr, result.data(), &where),
              DUOSTAT_ENGINE_MISSING_VALUE);
    EXPECT_EQ(where.row, 4);
    EXPECT_EQ(where.column, 2);
    against[4] = NaN;
    EXPECT_EQ(DuostatMatrix(&plan, 0, f.columns.data(), 10, 3, against.data(), result.data(), &where),
              DUOSTAT_ENGINE_MISSING_VALUE);
    EXPECT_EQ(where.row, 4);
    EXPECT_EQ(where.column, -1);
}

// Kendall's two ways of counting give the same counts, called directly on
// every pair of finite columns of each kind (untied, five values, many
// ties, signed zeros, constant, ascending and descending) at lengths
// around the merge sort's first runs, its chunks and its passes of uneven
// runs. A column against its own reversal has every pair of opposite
// order, which pins the count itself.
TEST(Matrix, KendallMergeCountsAreTheTreesCounts) {
    std::mt19937 random(18);
    const std::int64_t chunk = duostat_engine::KENDALL_MERGE_CHUNK;
    for (std::int64_t rows : {std::int64_t{0}, std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4},
                              std::int64_t{5}, std::int64_t{8}, std::int64_t{9}, std::int64_t{37}, std::int64_t{1000},
                              chunk - 1, chunk, chunk + 1, 3 * chunk + 7}) {
        std::vector<std::vector<double>> data;
        for (Kind kind : {Kind::Distinct, Kind::Ties, Kind::SignedZeros, Kind::Constant}) {
            data.push_back(engine_test::Column(random, kind, rows));
        }
        std::vector<double> levels(static_cast<std::size_t>(rows));
        std::uniform_int_distribution<int> level(0, static_cast<int>(rows / 8));
        for (double& v : levels) v = level(random);
        data.push_back(levels);
        std::vector<double> ascending(data[0]);
        std::sort(ascending.begin(), ascending.end());
        data.push_back(ascending);
        data.emplace_back(ascending.rbegin(), ascending.rend());
        duostat_engine::SortScratch sorting;
        std::vector<duostat_engine::KendallColumn> columns(data.size());
        for (std::size_t c = 0; c < data.size(); ++c) {
            duostat_engine::KendallColumnOf(PointerOf(data[c]), rows, sorting, columns[c]);
        }
        std::vector<std::int32_t> order;
        std::vector<std::int32_t> counts;
        duostat_engine::KendallScratch scratch;
        for (std::size_t a = 0; a < columns.size(); ++a) {
            duostat_engine::KendallOrder(columns[a], order, counts);
            for (std::size_t b = 0; b < columns.size(); ++b) {
                const duostat::PairCounts tree =
                    duostat_engine::KendallPairCountsByTree(order.data(), columns[a], columns[b], rows, scratch);
                const duostat::PairCounts merge =
                    duostat_engine::KendallPairCountsByMerge(order.data(), columns[a], columns[b], rows, scratch);
                ASSERT_EQ(merge.concordance, tree.concordance) << "rows " << rows << " pair " << a << ", " << b;
                ASSERT_EQ(merge.xUntied, tree.xUntied);
                ASSERT_EQ(merge.yUntied, tree.yUntied);
            }
        }
        duostat_engine::KendallOrder(columns[5], order, counts);
        const duostat::PairCounts reversed =
            duostat_engine::KendallPairCountsByMerge(order.data(), columns[5], columns[6], rows, scratch);
        EXPECT_EQ(reversed.concordance, -(rows * (rows - 1) / 2)) << "rows " << rows;
    }
}

// Columns just long enough for the merge sort, through the whole matrix
// against the exports (the chunk edges are the differential test's):
// untied, tied, signed-zero and missing columns, every output and policy.
TEST(Matrix, LongKendallColumnsMatchTheExports) {
    std::mt19937 random(19);
    const std::vector<Kind> kinds = {Kind::Distinct, Kind::Ties, Kind::SignedZeros, Kind::Missing};
    const Measure& kendall = MEASURES[1];
    for (std::int64_t rows : {duostat_engine::KENDALL_MERGE_MIN_ROWS}) {
        const Frame f = MakeFrame(random, kinds, rows);
        const std::vector<double> against = engine_test::Column(random, Kind::Distinct, rows);
        // The counts decide every output alike: each policy once with the
        // coefficient, and every output once on the complete pairs (the
        // references of a column with a missing value under `library` take
        // the library's pair loop, which is slow under emulation).
        for (std::int32_t missing : POLICIES) ExpectMatrixMatches(kendall, 0, missing, f, against);
        for (std::int32_t output : engine_test::OutputsOf(kendall)) {
            if (output != 0) ExpectMatrixMatches(kendall, output, DUOSTAT_MISSING_OMIT, f, against);
        }
    }
}

int32_t StopAtOnce(void* calls, int64_t done, int64_t total) {
    EXPECT_LE(done, total);
    ++*static_cast<std::atomic<int>*>(calls);
    return 1;
}

TEST(Matrix, ProgressCanStopTheRun) {
    std::mt19937 random(16);
    std::vector<Kind> kinds(40, engine_test::Kind::Distinct);
    const Frame f = MakeFrame(random, kinds, 30);
    for (const Measure& m : MEASURES) {
        std::atomic<int> calls{0};
        DuostatPlan plan = Plan(m.id, DUOSTAT_MISSING_PROPAGATE, 1, 1);
        plan.progress = StopAtOnce;
        plan.progressContext = &calls;
        std::vector<double> result(40 * 40);
        EXPECT_EQ(DuostatMatrix(&plan, 0, f.columns.data(), 30, 40, nullptr, result.data(), nullptr),
                  DUOSTAT_ENGINE_CANCELLED);
        EXPECT_EQ(calls.load(), 1);
    }
}

TEST(Matrix, BadArguments) {
    const double column[] = {1, 2, 3};
    const double* columns[] = {column, nullptr};
    double result[4];
    const DuostatPlan good = Plan(DUOSTAT_ENGINE_PEARSON, DUOSTAT_MISSING_PROPAGATE);
    EXPECT_EQ(DuostatMatrix(&good, 0, columns, 3, 1, nullptr, result, nullptr), DUOSTAT_ENGINE_OK);
    EXPECT_EQ(DuostatMatrix(&good, 0, columns, 3, 2, nullptr, result, nullptr), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(DuostatMatrix(&good, 3, columns, 3, 1, nullptr, result, nullptr), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(DuostatMatrix(&good, DUOSTAT_ENGINE_KENDALL_TIE_P, columns, 3, 1, nullptr, result, nullptr),
              DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(DuostatMatrix(&good, 0, columns, -1, 1, nullptr, result, nullptr), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(DuostatMatrix(nullptr, 0, columns, 3, 1, nullptr, result, nullptr), DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(DuostatMatrix(&good, 0, columns, 3, 0, nullptr, result, nullptr), DUOSTAT_ENGINE_OK);
}

// The tile kernel's sums are the plain loop's, bit for bit, on values whose
// sums depend on the order of addition, for every tile height and a tile
// at the right edge.
TEST(Matrix, TileSumsAreThePlainLoops) {
    std::mt19937 random(17);
    std::uniform_real_distribution<double> exponent(-30, 30);
    const std::int64_t rows = 3 * duostat_engine::DOT_CHUNK_ROWS + 5;
    const std::int64_t count = duostat_engine::DOT_TILE_WIDTH + 20;
    std::vector<std::vector<double>> data(count, std::vector<double>(rows));
    std::vector<const double*> columns;
    std::vector<double> means;
    for (auto& c : data) {
        for (double& v : c) v = std::pow(2.0, exponent(random)) * (random() % 2 ? 1 : -1);
        columns.push_back(c.data());
        means.push_back(c[0] / 3);
    }
    const duostat_engine::DeviationColumns source = {columns.data(), means.data(), count};
    const std::int64_t a[] = {3, 40, 17, 51, 0, 9, 22, 50};
    double sums[duostat_engine::DOT_TILE_ROWS * duostat_engine::DOT_TILE_WIDTH];
    for (std::int64_t b0 : {std::int64_t{0}, std::int64_t{duostat_engine::DOT_TILE_WIDTH}}) {
        for (int height = 1; height <= duostat_engine::DOT_TILE_ROWS; ++height) {
            duostat_engine::SequentialDots(source, rows, a, height, b0, sums);
            for (int i = 0; i < height; ++i) {
                for (std::int64_t b = b0; b < std::min(count, b0 + duostat_engine::DOT_TILE_WIDTH); ++b) {
                    double sum = 0.0;
                    for (std::int64_t k = 0; k < rows; ++k) {
                        sum = sum + (data[a[i]][k] - means[a[i]]) * (data[b][k] - means[b]);
                    }
                    ASSERT_TRUE(SameBits(sums[i * duostat_engine::DOT_TILE_WIDTH + (b - b0)], sum));
                }
            }
        }
    }
}

}  // namespace
