// The fast rolling runs against the library's exports and against the plain
// definition, to the bit: every measure, output and missing-value policy,
// both orders, with every kernel set this processor runs, on series with
// ties, signed zeros, infinities and NaN, at window sizes on both sides of
// the library's thresholds, and with the steps cut into pieces at random
// (each piece starting its window over, or going on from the last).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "duostat.h"
#include "duostat_engine.h"
#include "engine_reference.h"
#include "engine_seam.h"
#include "rolling.h"
#include "rolling_kernels.h"
#include "test_support.h"

namespace {

using duostat_test::Bits;
using duostat_test::Inf;
using duostat_test::NaN;

using engine_test::Measure;
using engine_test::MEASURES;

const int32_t POLICIES[] = {DUOSTAT_MISSING_PROPAGATE, DUOSTAT_MISSING_OMIT, DUOSTAT_MISSING_LIBRARY};

// The kinds of series: each draws from a small set of values (ties), or
// from doubles of any magnitude, with special values mixed in.
enum Kind {
    CONTINUOUS,
    TIES,
    ZEROS_AND_INFINITIES,
    SPARSE_NAN,
    DENSE_NAN,
    WIDE_RANGE,
    CONSTANT_STRETCHES,
    SMALL_SPREAD,
    TINY_SCALE
};
const Kind KINDS[] = {CONTINUOUS,         TIES,         ZEROS_AND_INFINITIES,
                      SPARSE_NAN,         DENSE_NAN,    WIDE_RANGE,
                      CONSTANT_STRETCHES, SMALL_SPREAD, TINY_SCALE};

std::vector<double> Series(std::mt19937_64& random, Kind kind, int count) {
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::uniform_int_distribution<int> small(0, 5);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<double> s(static_cast<std::size_t>(count));
    double held = 0.0;
    for (double& v : s) {
        const int p = percent(random);
        switch (kind) {
        case CONTINUOUS:
            v = uniform(random);
            break;
        case TIES:
            v = small(random) * 0.5;
            break;
        case ZEROS_AND_INFINITIES: {
            const double choices[] = {0.0, -0.0, Inf, -Inf, 1.0, -1.0, 2.0};
            v = p < 60 ? choices[p % 7] : uniform(random);
            break;
        }
        case SPARSE_NAN:
            v = p < 4 ? NaN : (p < 8 ? Inf : small(random));
            break;
        case DENSE_NAN:
            v = p < 35 ? NaN : uniform(random);
            break;
        case WIDE_RANGE:
            // Sums of squares beyond the double range, and tiny spreads.
            v = p < 50 ? uniform(random) * 1e200 : 1e-300 * small(random);
            break;
        case CONSTANT_STRETCHES:
            if (p < 10) held = small(random);
            v = held;
            break;
        case SMALL_SPREAD:
            // Sums of squares whose root TINY changes (the statistic rules
            // scale the sums), with stretches of one value.
            if (p < 20) held = uniform(random) * 1e-3;
            v = p < 60 ? held : uniform(random) * 1e-3;
            break;
        case TINY_SCALE:
            // Squares below the double range (the statistic rules scale the
            // window itself).
            v = uniform(random) * 1e-170;
            break;
        }
    }
    return s;
}

// What the export gives for position i under the tools' rules, formed here
// from the conventions: the window's rows in window order, missing pairs
// omitted or propagated, fewer than max(minPeriods, 2) pairs a NaN. Under
// the statistic rules the window so formed goes to DuostatWindowByPlan.
double Expected(const Measure& m, const DuostatPlan& plan, const std::vector<double>& x, const std::vector<double>& y,
                int64_t i, int32_t output) {
    const int64_t count = static_cast<int64_t>(x.size());
    std::vector<double> xw, yw;
    bool gap = false;
    for (int64_t k = 0; k < plan.period; ++k) {
        const int64_t row = plan.newestFirst != 0 ? i + k : i - k;
        if (row < 0 || row >= count) break;
        const bool missing = std::isnan(x[row]) || std::isnan(y[row]);
        gap |= missing;
        if (missing && plan.missing == DUOSTAT_MISSING_OMIT) continue;
        xw.push_back(x[row]);
        yw.push_back(y[row]);
    }
    const int64_t needed = std::max(plan.minPeriods, 2);
    if (static_cast<int64_t>(xw.size()) < needed || (gap && plan.missing == DUOSTAT_MISSING_PROPAGATE)) {
        return duostat_test::FromBits(0xFFF8000000000000u);
    }
    if (plan.rules == DUOSTAT_RULES_STATISTIC) {
        DuostatPlan library = plan;
        library.missing = DUOSTAT_MISSING_LIBRARY;  // what is left of the window is computed on
        const int64_t n = static_cast<int64_t>(xw.size());
        double value = -7;
        EXPECT_EQ(DuostatWindowByPlan(&library, output, xw.data(), 1, yw.data(), 1, n, 0, n, &value, nullptr),
                  DUOSTAT_ENGINE_OK);
        return value;
    }
    // Where the export can read the window in place, it must give the same.
    const bool inPlace = plan.missing != DUOSTAT_MISSING_OMIT && count >= 6;
    if (inPlace) {
        const int32_t length = static_cast<int32_t>(count);
        const int32_t shift = static_cast<int32_t>(plan.newestFirst != 0 ? i : count - 1 - i);
        const int32_t forward = plan.newestFirst != 0 ? 1 : 0;
        return m.call(x.data(), forward, y.data(), forward, length, shift, plan.period, output);
    }
    return engine_test::ExportOnWindow(m, xw, yw, output);
}

std::string Describe(const Measure& m, const DuostatPlan& plan, int kind, int64_t count) {
    return std::string(m.name) + " rules " + std::to_string(plan.rules) + " policy " + std::to_string(plan.missing) +
           " period " + std::to_string(plan.period) + " min " + std::to_string(plan.minPeriods) + " newestFirst " +
           std::to_string(plan.newestFirst) + " kind " + std::to_string(kind) + " count " + std::to_string(count);
}

// Every output of the measure (the library's, then Kendall's statistics, as
// engine_test::OutputsOf lists them), at every position, through the fast run with
// `kernels`, the steps cut at random into pieces; each piece either goes on
// from the last (the same scratch, the next steps) or starts over in fresh
// scratch.
std::vector<double> FastRun(const duostat_engine::Kernels& kernels, const Measure& m, const DuostatPlan& plan,
                            const std::vector<double>& x, const std::vector<double>& y, std::mt19937_64& random) {
    const int64_t count = static_cast<int64_t>(x.size());
    const std::vector<int32_t> outputs = engine_test::OutputsOf(m);
    std::vector<double> results(outputs.size() * static_cast<std::size_t>(count), 12345.0);
    static uint64_t run = 1000;
    const duostat_engine::RollingJob job = {&plan,
                                            x.data(),
                                            y.data(),
                                            count,
                                            outputs.data(),
                                            static_cast<int32_t>(outputs.size()),
                                            {results.data(), count, 1},
                                            ++run,
                                            0};
    duostat_engine::RollingScratch kept;
    std::uniform_int_distribution<int64_t> piece(1, std::max<int64_t>(1, count / 3));
    std::uniform_int_distribution<int> coin(0, 1);
    for (int64_t begin = 0; begin < count;) {
        const int64_t end = std::min(count, begin + piece(random));
        if (coin(random) == 0) {
            duostat_engine::RollSteps(job, kernels, begin, end, kept);
        } else {
            duostat_engine::RollingScratch fresh;
            duostat_engine::RollSteps(job, kernels, begin, end, fresh);
        }
        begin = end;
    }
    return results;
}

std::vector<double> PlainRun(const Measure& m, const DuostatPlan& plan, const std::vector<double>& x,
                             const std::vector<double>& y) {
    const int64_t count = static_cast<int64_t>(x.size());
    const std::vector<int32_t> outputs = engine_test::OutputsOf(m);
    std::vector<double> results(outputs.size() * static_cast<std::size_t>(count), 12345.0);
    const duostat_engine::RollingJob job = {&plan,
                                            x.data(),
                                            y.data(),
                                            count,
                                            outputs.data(),
                                            static_cast<int32_t>(outputs.size()),
                                            {results.data(), count, 1},
                                            1,
                                            0};
    duostat_engine::RollPlain(job, 0, count);
    return results;
}

DuostatPlan Plan(int32_t measure, int32_t missing, int32_t period, int32_t minPeriods, int32_t newestFirst,
                 int32_t threads = 1, int32_t rules = DUOSTAT_RULES_LIBRARY) {
    return {measure, missing, period, minPeriods, newestFirst, threads, rules, 0, nullptr, nullptr};
}

const int32_t RULES[] = {DUOSTAT_RULES_LIBRARY, DUOSTAT_RULES_STATISTIC};

// The window sizes: the shortest, those around six (the export's guard, not
// the engine's), around Spearman's counting limit and Kendall's merge
// limit, each with series a little longer than the period and shorter.
struct Size {
    int32_t period;
    int count;
};
const Size SIZES[] = {{2, 9}, {3, 4}, {5, 30}, {6, 40}, {7, 5}, {16, 70}, {81, 130}, {193, 260}};

TEST(RollingFast, EveryKernelSetGivesTheExportsBits) {
    std::mt19937_64 random(2024);
    const duostat_engine::KernelList kernels = duostat_engine::AvailableKernels();
    for (const Measure& m : MEASURES) {
        for (const Size& size : SIZES) {
            for (Kind kind : KINDS) {
                // The long windows only on a few kinds: the plain definition
                // of Kendall takes n^2 per window.
                if (size.period > 16 && kind != TIES && kind != SPARSE_NAN && kind != ZEROS_AND_INFINITIES) continue;
                const std::vector<double> x = Series(random, kind, size.count);
                const std::vector<double> y = Series(random, kind == WIDE_RANGE ? CONTINUOUS : kind, size.count);
                for (int32_t policy : POLICIES) {
                    for (int32_t newestFirst : {0, 1}) {
                        for (int32_t rules : RULES) {
                            const int32_t minPeriods = 1 + static_cast<int32_t>(random() % size.period);
                            const DuostatPlan plan = Plan(m.id, policy, size.period, minPeriods, newestFirst, 1, rules);
                            const std::vector<double> plain = PlainRun(m, plan, x, y);
                            for (int k = 0; k < kernels.count; ++k) {
                                const std::vector<double> fast = FastRun(*kernels.sets[k], m, plan, x, y, random);
                                const std::vector<int32_t> outputs = engine_test::OutputsOf(m);
                                for (std::size_t j = 0; j < outputs.size(); ++j) {
                                    const int32_t o = outputs[j];
                                    for (int i = 0; i < size.count; ++i) {
                                        const double got = fast[j * size.count + i];
                                        ASSERT_EQ(Bits(got), Bits(plain[j * size.count + i]))
                                            << kernels.sets[k]->name << " " << Describe(m, plan, kind, size.count)
                                            << " output " << o << " position " << i << ": " << duostat_test::Show(got)
                                            << " plain " << duostat_test::Show(plain[j * size.count + i]);
                                        if (o > m.lastOutput && rules == DUOSTAT_RULES_LIBRARY)
                                            continue;  // the engine's own: the plain run is its definition
                                        ASSERT_EQ(Bits(got), Bits(Expected(m, plan, x, y, i, o)))
                                            << kernels.sets[k]->name << " " << Describe(m, plan, kind, size.count)
                                            << " output " << o << " position " << i;
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

// A NaN that enters and leaves again under "library": Spearman's windows
// that hold it are ranked by the library's own sort (where the NaN's place
// moves every rank), and the ranks kept around it must be right again once
// it has left; Kendall counts its pairs as untied and of opposite order.
TEST(RollingFast, NaNPassedToTheLibraryEntersAndLeaves) {
    std::vector<double> x = {3, 1, 4, 1, 5, NaN, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8};
    std::vector<double> y = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, NaN, NaN, 5, 9, 0, 4, 5, 2, 3, 5};
    std::mt19937_64 random(3);
    const duostat_engine::KernelList kernels = duostat_engine::AvailableKernels();
    for (const Measure& m : MEASURES) {
        for (int32_t newestFirst : {0, 1}) {
            const DuostatPlan plan = Plan(m.id, DUOSTAT_MISSING_LIBRARY, 4, 4, newestFirst);
            for (int k = 0; k < kernels.count; ++k) {
                const std::vector<double> fast = FastRun(*kernels.sets[k], m, plan, x, y, random);
                for (int32_t o = 0; o <= m.lastOutput; ++o) {
                    for (int i = 0; i < 20; ++i) {
                        ASSERT_EQ(Bits(fast[o * 20 + i]), Bits(Expected(m, plan, x, y, i, o)))
                            << kernels.sets[k]->name << " " << m.name << " output " << o << " position " << i;
                    }
                }
            }
        }
    }
}

// NaN placed where the random kinds rarely put them, on series of ties and
// infinities: a window that had held a NaN must have the values of one that
// never did once the NaN has left (the sliding totals are formed again then
// under "propagate"), and under "omit" windows of the same number of
// complete pairs side by side must each read their own pairs. The places:
// the first and last rows; one NaN a period (two NaN one period apart, so
// that one enters as the other leaves); a run longer than the period (a
// window of nothing but NaN); lone NaN in x, then in y, far apart (long
// clean stretches between windows that hold one); NaN at every other row.
TEST(RollingFast, NaNPlacesGiveThePlainValues) {
    std::mt19937_64 random(29);
    const duostat_engine::KernelList kernels = duostat_engine::AvailableKernels();
    for (const Measure& m : MEASURES) {
        for (int32_t period : {3, 16, 81}) {
            const int count = 4 * period + 3;
            enum Place { ENDS, ONE_A_PERIOD, RUN_LONGER_THAN_PERIOD, FAR_APART, EVERY_OTHER };
            for (Place place : {ENDS, ONE_A_PERIOD, RUN_LONGER_THAN_PERIOD, FAR_APART, EVERY_OTHER}) {
                std::vector<double> x = Series(random, TIES, count);
                std::vector<double> y = Series(random, place == FAR_APART ? ZEROS_AND_INFINITIES : CONTINUOUS, count);
                for (int row = 0; row < count; ++row) {
                    switch (place) {
                    case ENDS:
                        if (row == 0) x[row] = NaN;
                        if (row == count - 1) y[row] = NaN;
                        break;
                    case ONE_A_PERIOD:
                        if (row % period == 1) (row % 2 == 0 ? x : y)[row] = NaN;
                        break;
                    case RUN_LONGER_THAN_PERIOD:
                        if (row >= period / 2 && row < period / 2 + period + 2) x[row] = NaN;
                        break;
                    case FAR_APART:
                        if (row == period / 2) x[row] = NaN;
                        if (row == 3 * period) y[row] = NaN;
                        break;
                    case EVERY_OTHER:
                        if (row % 2 == 1) y[row] = NaN;
                        break;
                    }
                }
                for (int32_t policy : POLICIES) {
                    for (int32_t newestFirst : {0, 1}) {
                        for (int32_t minPeriods : {1, period}) {
                            const DuostatPlan plan = Plan(m.id, policy, period, minPeriods, newestFirst);
                            const std::vector<double> plain = PlainRun(m, plan, x, y);
                            for (int k = 0; k < kernels.count; ++k) {
                                const std::vector<double> fast = FastRun(*kernels.sets[k], m, plan, x, y, random);
                                for (std::size_t j = 0; j < fast.size(); ++j) {
                                    ASSERT_EQ(Bits(fast[j]), Bits(plain[j]))
                                        << kernels.sets[k]->name << " " << Describe(m, plan, place, count) << " value "
                                        << j;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

// Beyond the largest window whose D is exact in any order, Spearman's
// windows are the export's, one by one: a few positions of a series that
// long, each with the export's bits, and nothing written elsewhere. x rises
// in pairs of equal values (half-integer midranks) and y falls, so that D
// passes 2^51 with quarters that its running sum in the library's order
// rounds away: 1,000 pairs past the bound its value is 251 below the
// exact D (worked out with numpy), which the kept ranks would give.
TEST(RollingFast, SpearmanBeyondTheExactBoundIsTheExport) {
    const int32_t period = duostat::RANK_SUMS_EXACT_MAX_WINDOW + 1000;
    const int64_t count = period + 1;
    std::vector<double> x(static_cast<std::size_t>(count)), y(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        x[i] = static_cast<double>(i / 2);
        y[i] = -static_cast<double>(i);
    }
    const Measure& m = MEASURES[2];
    const int32_t output = 3;  // D itself
    for (int32_t newestFirst : {0, 1}) {
        const DuostatPlan plan = Plan(m.id, DUOSTAT_MISSING_PROPAGATE, period, 2, newestFirst);
        std::vector<double> results(static_cast<std::size_t>(count), 12345.0);
        const duostat_engine::RollingJob job = {
            &plan, x.data(), y.data(), count, &output, 1, {results.data(), count, 1}, 7, 0};
        duostat_engine::RollingScratch scratch;
        // The last two steps: the two full windows.
        duostat_engine::RollSteps(job, duostat_engine::ChosenKernels(), count - 2, count, scratch);
        for (int64_t i = 0; i < count; ++i) {
            const int64_t step = newestFirst != 0 ? count - 1 - i : i;
            if (step < count - 2) {
                ASSERT_EQ(results[i], 12345.0) << i;
            } else {
                ASSERT_EQ(Bits(results[i]), Bits(Expected(m, plan, x, y, i, output))) << i;
            }
        }
    }
}

// The kernels' pair counts of one value against the others are the
// library's counts of the window with the value minus those without it, and
// their members equal to the value are those of IEEE equality; both finite
// slides give the entering pair's counts minus the leaving pair's, and the
// counting one the members equal to each of the four values.
TEST(RollingKernels, PairCountsAreTheLibrarysDifference) {
    std::mt19937_64 random(17);
    const duostat_engine::KernelList kernels = duostat_engine::AvailableKernels();
    for (Kind kind : {CONTINUOUS, TIES, ZEROS_AND_INFINITIES, SPARSE_NAN}) {
        for (int m : {1, 2, 3, 7, 8, 9, 33}) {
            std::vector<double> x = Series(random, kind, m + 1), y = Series(random, kind, m + 1);
            auto window = [&](int from) {
                return duostat::Window{x.data() + from, y.data() + from, 1, 1, m + 1 - from};
            };
            const duostat::PairCounts all = duostat::CountPairsGeneral(window(0));
            duostat::PairCounts rest = {0, 0, 0};
            if (m >= 2) rest = duostat::CountPairsGeneral(window(1));
            const bool finite = duostat::WindowIsFinite(window(0));
            int64_t xEqual = 0, yEqual = 0;
            for (int k = 1; k <= m; ++k) {
                xEqual += x[k] == x[0];
                yEqual += y[k] == y[0];
            }
            for (int k = 0; k < kernels.count; ++k) {
                const duostat_engine::Kernels& set = *kernels.sets[k];
                const duostat_engine::MemberCounts general = set.pairCounts(x.data() + 1, y.data() + 1, m, x[0], y[0]);
                EXPECT_EQ(general.xEqual, xEqual) << set.name << " m " << m;
                EXPECT_EQ(general.yEqual, yEqual) << set.name << " m " << m;
                std::vector<duostat::PairCounts> got = {general.counts};
                if (finite) got.push_back(set.finitePairCounts(x.data() + 1, y.data() + 1, m, x[0], y[0]));
                for (const duostat::PairCounts& c : got) {
                    EXPECT_EQ(c.concordance, all.concordance - rest.concordance) << set.name << " m " << m;
                    EXPECT_EQ(c.xUntied, all.xUntied - rest.xUntied) << set.name << " m " << m;
                    EXPECT_EQ(c.yUntied, all.yUntied - rest.yUntied) << set.name << " m " << m;
                }
                if (!finite || m < 2) continue;
                // Member 1 leaves and member 0 enters, over members 2 .. m.
                const duostat_engine::MemberCounts entering =
                    set.pairCounts(x.data() + 2, y.data() + 2, m - 1, x[0], y[0]);
                const duostat_engine::MemberCounts leaving =
                    set.pairCounts(x.data() + 2, y.data() + 2, m - 1, x[1], y[1]);
                const duostat_engine::SlideCounts slide =
                    set.finiteSlideCounting(x.data() + 2, y.data() + 2, m - 1, x[1], y[1], x[0], y[0]);
                const duostat::PairCounts change =
                    set.finiteSlide(x.data() + 2, y.data() + 2, m - 1, x[1], y[1], x[0], y[0]);
                for (const duostat::PairCounts& c : {slide.change, change}) {
                    EXPECT_EQ(c.concordance, entering.counts.concordance - leaving.counts.concordance) << set.name;
                    EXPECT_EQ(c.xUntied, entering.counts.xUntied - leaving.counts.xUntied) << set.name;
                    EXPECT_EQ(c.yUntied, entering.counts.yUntied - leaving.counts.yUntied) << set.name;
                }
                EXPECT_EQ(slide.xEnteringEqual, entering.xEqual) << set.name << " m " << m;
                EXPECT_EQ(slide.yEnteringEqual, entering.yEqual) << set.name << " m " << m;
                EXPECT_EQ(slide.xLeavingEqual, leaving.xEqual) << set.name << " m " << m;
                EXPECT_EQ(slide.yLeavingEqual, leaving.yEqual) << set.name << " m " << m;
            }
        }
    }
}

// Through the C interface: threads and chunks give the same values as one
// thread, for one pair and for many (each pair also written to its mirror
// place), in series long enough for several chunks; time order under the
// library rules, the host's order under the statistic rules.
TEST(RollingThreads, ManyThreadsGiveTheValuesOfOne) {
    std::mt19937_64 random(99);
    const int count = 20000;
    std::vector<std::vector<double>> columns;
    for (Kind kind : {CONTINUOUS, TIES, SPARSE_NAN}) columns.push_back(Series(random, kind, count));
    std::vector<const double*> pointers;
    for (auto& c : columns) pointers.push_back(c.data());
    for (const Measure& m : MEASURES) {
        const int32_t output = m.lastOutput;
        for (int32_t newestFirst : {0, 1}) {
            DuostatPlan one = Plan(m.id, DUOSTAT_MISSING_LIBRARY, 40, 10, newestFirst, 1, RULES[newestFirst]);
            DuostatPlan many = one;
            many.threads = 4;
            std::vector<double> single(count), threaded(count);
            ASSERT_EQ(DuostatRolling(&one, pointers[0], pointers[2], count, &output, 1, single.data(), nullptr),
                      DUOSTAT_ENGINE_OK);
            ASSERT_EQ(DuostatRolling(&many, pointers[0], pointers[2], count, &output, 1, threaded.data(), nullptr),
                      DUOSTAT_ENGINE_OK);
            for (int i = 0; i < count; ++i) ASSERT_EQ(Bits(single[i]), Bits(threaded[i])) << m.name << " " << i;

            // Pairs (0, 2) and (1, 2), as a k x k layout per row with each
            // value also at its mirror place.
            const int32_t pairs[] = {0, 2, 1, 2};
            const int64_t k = 3;
            const int64_t offsets[] = {0 * k + 2, 2 * k + 0, 1 * k + 2, -1};
            std::vector<double> grid(static_cast<std::size_t>(count * k * k), 7.0);
            ASSERT_EQ(DuostatRollingPairs(&many, output, pointers.data(), count, 3, pairs, 2, grid.data(), offsets,
                                          k * k, nullptr),
                      DUOSTAT_ENGINE_OK);
            std::vector<double> second(count);
            ASSERT_EQ(DuostatRolling(&one, pointers[1], pointers[2], count, &output, 1, second.data(), nullptr),
                      DUOSTAT_ENGINE_OK);
            for (int i = 0; i < count; ++i) {
                const double* row = grid.data() + i * k * k;
                ASSERT_EQ(Bits(row[2]), Bits(single[i])) << m.name << " " << i;
                ASSERT_EQ(Bits(row[6]), Bits(single[i])) << m.name << " " << i;
                ASSERT_EQ(Bits(row[5]), Bits(second[i])) << m.name << " " << i;
                ASSERT_EQ(row[7], 7.0);  // the second pair has no mirror place
            }
        }
    }
}

// The progress callback sees the work grow to the total, and a non-zero
// return stops the run.
TEST(RollingThreads, ProgressReportsAndCancels) {
    std::mt19937_64 random(5);
    const int count = 50000;
    const std::vector<double> x = Series(random, CONTINUOUS, count), y = Series(random, TIES, count);
    struct Seen {
        int64_t last = 0, total = 0;
        int calls = 0;
        int stopAfter;
    };
    const auto callback = [](void* context, int64_t done, int64_t total) -> int32_t {
        Seen& seen = *static_cast<Seen*>(context);
        EXPECT_GE(done, seen.last);
        seen.last = done;
        seen.total = total;
        return ++seen.calls >= seen.stopAfter ? 1 : 0;
    };
    const int32_t output = 0;
    std::vector<double> results(count);
    for (int32_t threads : {1, 3}) {
        Seen all;
        all.stopAfter = 1 << 30;
        DuostatPlan plan = Plan(DUOSTAT_ENGINE_KENDALL, DUOSTAT_MISSING_PROPAGATE, 30, 30, 0, threads);
        plan.progress = callback;
        plan.progressContext = &all;
        ASSERT_EQ(DuostatRolling(&plan, x.data(), y.data(), count, &output, 1, results.data(), nullptr),
                  DUOSTAT_ENGINE_OK);
        EXPECT_GE(all.calls, 1);
        EXPECT_EQ(all.total, count);
        if (threads == 1) EXPECT_EQ(all.last, count);  // the last report follows the last chunk
        Seen stop;
        stop.stopAfter = 1;
        plan.progressContext = &stop;
        EXPECT_EQ(DuostatRolling(&plan, x.data(), y.data(), count, &output, 1, results.data(), nullptr),
                  DUOSTAT_ENGINE_CANCELLED);
        // One thread stops after its first chunk; with more, the others may
        // have finished theirs by then.
        if (threads == 1) EXPECT_LT(stop.last, count);
    }
}

}  // namespace
