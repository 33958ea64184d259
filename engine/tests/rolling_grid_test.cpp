// Kendall's counts of long rolling windows in the rank grid: the grid's
// counts against the pair rule on sets that change in any order, and the
// rolling run by the grid against the run by passes over the members and
// against the plain definition, to the bit, with ties, signed zeros,
// infinities and NaN (whose stretches go through the passes and back),
// under every policy, in both orders, cut into pieces at random.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "duostat_engine.h"
#include "engine_reference.h"
#include "kendall_rank_grid.h"
#include "rolling.h"
#include "rolling_kernels.h"
#include "test_support.h"

namespace {

using duostat_test::Bits;
using duostat_test::Inf;
using duostat_test::NaN;

const duostat_engine::Kernels& Scalar() { return *duostat_engine::AvailableKernels().sets[0]; }

// Values drawn from `levels` evenly spaced ones (ties when few), with -0
// beside +0.
std::vector<double> Levels(std::mt19937_64& random, int count, int levels) {
    std::uniform_int_distribution<int> level(0, levels - 1);
    std::vector<double> v(static_cast<std::size_t>(count));
    for (double& e : v) {
        const int l = level(random);
        e = l == 0 && (random() & 1) != 0 ? -0.0 : 0.25 * l;
    }
    return v;
}

// Members joining and leaving in a random order, across groups (rows well
// beyond one group) and with runs of ties that cross a group's edge: each
// count is the scalar kernel's pass over the same members.
TEST(RankGrid, CountsAreThePairRulesOverTheMembers) {
    std::mt19937_64 random(77);
    for (int levels : {2, 7, 40, 100000}) {
        for (int n : {1, 5, 33, 300, 2500}) {
            const std::vector<double> x = Levels(random, n, levels), y = Levels(random, n, levels);
            duostat_engine::RankGrid grid;
            grid.Build(x.data(), y.data(), n);
            std::vector<bool> member(static_cast<std::size_t>(n), false);
            std::uniform_int_distribution<int> pick(0, n - 1);
            for (int move = 0; move < 3 * n; ++move) {
                const int r = pick(random);
                std::vector<double> mx, my;
                for (int k = 0; k < n; ++k) {
                    if (member[k] && k != r) {
                        mx.push_back(x[k]);
                        my.push_back(y[k]);
                    }
                }
                if (member[r]) grid.Remove(r);
                const duostat_engine::MemberCounts got = grid.Against(r);
                const duostat_engine::MemberCounts want =
                    Scalar().pairCounts(mx.data(), my.data(), static_cast<int64_t>(mx.size()), x[r], y[r]);
                ASSERT_EQ(got.counts.concordance, want.counts.concordance) << levels << " levels, n " << n;
                ASSERT_EQ(got.counts.xUntied, want.counts.xUntied) << levels << " levels, n " << n;
                ASSERT_EQ(got.counts.yUntied, want.counts.yUntied) << levels << " levels, n " << n;
                ASSERT_EQ(got.xEqual, want.xEqual) << levels << " levels, n " << n;
                ASSERT_EQ(got.yEqual, want.yEqual) << levels << " levels, n " << n;
                // Half the moves put the row back, the others leave it out.
                if ((random() & 1) != 0) {
                    grid.Add(r);
                    member[r] = true;
                } else {
                    member[r] = false;
                }
            }
        }
    }
}

// The kinds of series for the rolling runs: finite ones with and without
// ties, one with a stretch of infinities or of NaN, and one with NaN
// scattered everywhere (which the grid leaves out under omit and
// propagate, and hands to the passes under library, as it does every
// infinity).
enum Kind { CONTINUOUS, FEW_VALUES, INFINITIES, NAN_STRETCH, SCATTERED_NAN };

std::vector<double> Series(std::mt19937_64& random, Kind kind, int count) {
    std::vector<double> s = Levels(random, count, kind == CONTINUOUS ? 1 << 30 : 6);
    if (kind == INFINITIES || kind == NAN_STRETCH) {
        std::uniform_int_distribution<int> at(0, count - 1);
        const int start = at(random);
        for (int k = start; k < std::min(count, start + 3); ++k) s[k] = kind == INFINITIES ? (k & 1 ? Inf : -Inf) : NaN;
    }
    if (kind == SCATTERED_NAN) {
        for (double& v : s) {
            if (random() % 20 == 0) v = NaN;
        }
    }
    return s;
}

const std::vector<int32_t> OUTPUTS = engine_test::OutputsOf(engine_test::MEASURES[DUOSTAT_ENGINE_KENDALL]);

// Every Kendall output at every position of a run (numbered `run`) that
// `roll` writes into the returned results.
template <class Roll>
std::vector<double> Results(const DuostatPlan& plan, const std::vector<double>& x, const std::vector<double>& y,
                            uint64_t run, Roll roll) {
    const int64_t count = static_cast<int64_t>(x.size());
    std::vector<double> results(OUTPUTS.size() * static_cast<std::size_t>(count), 12345.0);
    const duostat_engine::RollingJob job = {&plan,
                                            x.data(),
                                            y.data(),
                                            count,
                                            OUTPUTS.data(),
                                            static_cast<int32_t>(OUTPUTS.size()),
                                            {results.data(), count, 1},
                                            run,
                                            0};
    roll(job);
    return results;
}

// The fast run, the steps cut into pieces at random, each piece going on
// from the last or starting over.
std::vector<double> RollAll(const DuostatPlan& plan, const std::vector<double>& x, const std::vector<double>& y,
                            duostat_engine::KendallCounting counting, std::mt19937_64& random) {
    static uint64_t run = 5000;
    return Results(plan, x, y, ++run, [&](const duostat_engine::RollingJob& job) {
        duostat_engine::RollingScratch kept;
        std::uniform_int_distribution<int64_t> piece(1, std::max<int64_t>(1, job.count / 3));
        for (int64_t begin = 0; begin < job.count;) {
            const int64_t end = std::min(job.count, begin + piece(random));
            if ((random() & 1) != 0) {
                duostat_engine::RollKendall(job, Scalar(), begin, end, kept, counting);
            } else {
                duostat_engine::RollingScratch fresh;
                duostat_engine::RollKendall(job, Scalar(), begin, end, fresh, counting);
            }
            begin = end;
        }
    });
}

// The plain definition: every window handed to the export.
std::vector<double> Plain(const DuostatPlan& plan, const std::vector<double>& x, const std::vector<double>& y) {
    return Results(plan, x, y, 1,
                   [](const duostat_engine::RollingJob& job) { duostat_engine::RollPlain(job, 0, job.count); });
}

void ExpectSameBits(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(Bits(got[k]), Bits(want[k]))
            << what << " at " << k << ": " << duostat_test::Show(got[k]) << " against " << duostat_test::Show(want[k]);
    }
}

// The grid at short periods (forced) against the passes, every policy and
// order, with min_periods anywhere up to the period.
TEST(RollingGrid, GivesThePassesBits) {
    std::mt19937_64 random(31);
    for (int32_t period : {2, 3, 17, 64}) {
        for (Kind kind : {CONTINUOUS, FEW_VALUES, INFINITIES, NAN_STRETCH, SCATTERED_NAN}) {
            const int count = 4 * period + 9;
            const std::vector<double> x = Series(random, kind, count), y = Series(random, kind, count);
            for (int32_t policy : {DUOSTAT_MISSING_PROPAGATE, DUOSTAT_MISSING_OMIT, DUOSTAT_MISSING_LIBRARY}) {
                for (int32_t newestFirst : {0, 1}) {
                    const int32_t minPeriods = 1 + static_cast<int32_t>(random() % period);
                    const DuostatPlan plan = {
                        DUOSTAT_ENGINE_KENDALL, policy, period, minPeriods, newestFirst, 1, 0, 0, nullptr, nullptr};
                    const std::string what = "period " + std::to_string(period) + " kind " + std::to_string(kind) +
                                             " policy " + std::to_string(policy) + " newestFirst " +
                                             std::to_string(newestFirst);
                    ExpectSameBits(RollAll(plan, x, y, duostat_engine::KendallCounting::GRID, random),
                                   RollAll(plan, x, y, duostat_engine::KendallCounting::PASSES, random), what);
                }
            }
        }
    }
}

// Under propagate a segment of the grid that ends with a NaN in the window
// hands the passes totals without the NaN's pairs: the NaN (row 10) leaves
// at the first step of the next segment (rows 20 to 39 at period 10),
// which holds an infinity and so goes through the passes.
TEST(RollingGrid, NaNLeavingAsThePassesTakeOver) {
    std::vector<double> x(40), y(40);
    for (int i = 0; i < 40; ++i) {
        x[i] = (i * 7) % 11;
        y[i] = (i * 5) % 13;
    }
    x[10] = NaN;
    y[25] = Inf;
    const DuostatPlan plan = {DUOSTAT_ENGINE_KENDALL, DUOSTAT_MISSING_PROPAGATE, 10, 2, 0, 1, 0, 0, nullptr, nullptr};
    const auto whole = [&](duostat_engine::KendallCounting counting) {
        return Results(plan, x, y, 9000 + static_cast<uint64_t>(counting), [&](const duostat_engine::RollingJob& job) {
            duostat_engine::RollingScratch scratch;
            duostat_engine::RollKendall(job, Scalar(), 0, job.count, scratch, counting);
        });
    };
    ExpectSameBits(whole(duostat_engine::KendallCounting::GRID), Plain(plan, x, y), "the grid, then the passes");
}

// The chosen way at periods on both sides of the grid's threshold against
// the plain definition (every window handed to the export).
TEST(RollingGrid, AroundTheThresholdGivesThePlainBits) {
    std::mt19937_64 random(5);
    const int32_t threshold = static_cast<int32_t>(duostat_engine::KENDALL_GRID_MIN_WINDOW);
    for (int32_t period : {threshold - 1, threshold, threshold + 1}) {
        for (Kind kind : {FEW_VALUES, SCATTERED_NAN}) {
            const int count = period + 150;
            const std::vector<double> x = Series(random, kind, count), y = Series(random, CONTINUOUS, count);
            for (int32_t policy : {DUOSTAT_MISSING_PROPAGATE, DUOSTAT_MISSING_OMIT}) {
                const DuostatPlan plan = {DUOSTAT_ENGINE_KENDALL, policy, period, 2, 0, 1, 0, 0, nullptr, nullptr};
                ExpectSameBits(RollAll(plan, x, y, duostat_engine::KendallCounting::CHOSEN, random), Plain(plan, x, y),
                               "period " + std::to_string(period) + " kind " + std::to_string(kind) + " policy " +
                                   std::to_string(policy));
            }
        }
    }
}

}  // namespace
