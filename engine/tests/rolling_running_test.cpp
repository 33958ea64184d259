// Pearson's running mode: the sliding sums against each window summed
// afresh, to the bit (every policy, both orders, both rules, windows whose
// exponents force new units, steps cut into pieces and spread over
// threads); against library mode on ordinary data; the values the mode
// defines (no spread, infinities, exact +-1, powers of two); and the word
// arithmetic against the compiler's 128-bit integers. Its accuracy against
// exact rational arithmetic is checked in python/tests/test_running.py.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "duostat.h"
#include "duostat_engine.h"
#include "engine_seam.h"
#include "rolling.h"
#include "rolling_running.h"
#include "test_support.h"

namespace {

using duostat_test::Bits;
using duostat_test::Inf;
using duostat_test::NaN;

// Each output number doubles as a row index: the runs below store output o at position i in slot o
// * count + i, so this list must stay 0, 1, 2 in that order for the lookups to hold.
const std::int32_t OUTPUTS[] = {0, 1, 2};

// The plan is filled by position, so these values must follow the struct's field order; the two
// nulls at the end are the progress callback and its context.
DuostatPlan RunningPlan(std::int32_t missing, std::int32_t period, std::int32_t minPeriods, std::int32_t newestFirst,
                        std::int32_t rules, std::int32_t threads = 1) {
    return {DUOSTAT_ENGINE_PEARSON, missing, period, minPeriods, newestFirst, threads, rules,
            DUOSTAT_MODE_RUNNING,   nullptr, nullptr};
}

// Failure messages print the kind as its number here, from 0 for GAUSSIAN to 4 for SPECIAL.
enum Kind { GAUSSIAN, TIES, OFFSET, EXPONENTS_MOVE, SPECIAL };

// Series of each kind: ties and constant stretches; a large offset with
// small moves (heavy cancellation in n Sxx - Sx^2); exponents that drift
// and jump over the whole double range (new units, every limb count);
// zeros, infinities and NaN.
std::vector<double> Series(std::mt19937_64& random, Kind kind, int count) {
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> percent(0, 99);
    // The low end reaches into the subnormals (below 2^-1022); the high end leaves a factor of 16
    // before 2^1024, which a normal draw in practice stays under, so the jumps give huge values
    // but not infinities.
    std::uniform_int_distribution<int> exponent(-1070, 1020);
    std::vector<double> s(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int p = percent(random);
        double& v = s[static_cast<std::size_t>(i)];
        switch (kind) {
        case GAUSSIAN:
            v = normal(random);
            break;
        case TIES:
            // About three rows in ten repeat the row before, which makes the constant stretches;
            // the rest take one of 0, 0.25, 0.5 and 0.75 (p = 45 gives 45 % 4 = 1, so 0.25). The
            // first row has nothing to repeat, hence the test on i.
            v = (p < 30 && i > 0) ? s[static_cast<std::size_t>(i - 1)] : (p % 4) * 0.25;
            break;
        case OFFSET:
            // Moves are rounded to multiples of 1/64. Doubles near 1e9 lie 2^-23 apart, so adding
            // the offset loses nothing and equal moves stay exact ties.
            v = 1e9 + std::round(normal(random) * 64.0) / 64.0;
            break;
        case EXPONENTS_MOVE:
            // One row in twenty jumps to a random exponent. The others climb from 2^-150 at row 0
            // to 2^149 at row 299 and fall back to 2^-150 at row 300, so a sliding window meets
            // both a slow drift and a sudden drop.
            v = p < 5 ? std::ldexp(normal(random), exponent(random)) : normal(random) * std::ldexp(1.0, i % 300 - 150);
            break;
        case SPECIAL: {
            const double choices[] = {0.0, -0.0, Inf, -Inf, NaN, 1.0, -2.0};
            // Twelve draws in a hundred pick a listed value. As p runs from 0 to 11, the first
            // five entries come up twice each and the last two once, so NaN (p = 4 or 11) takes
            // about two rows in a hundred.
            v = p < 12 ? choices[p % 7] : normal(random);
            break;
        }
        }
    }
    return s;
}

// The value at position i by the definition: the window's rows in window
// order (its NaN pairs dropped under omit), NaN where the policy or
// minPeriods says so, else the window summed afresh.
double Expected(const DuostatPlan& plan, const std::vector<double>& x, const std::vector<double>& y, std::int64_t i,
                std::int32_t output) {
    const std::int64_t count = static_cast<std::int64_t>(x.size());
    std::vector<double> xw, yw;
    bool gap = false;
    for (std::int64_t k = 0; k < plan.period; ++k) {
        // The walk starts at the newest row in both orders: for i = 5 and period 3 it takes rows
        // 5, 6, 7 when the newest come first, else 5, 4, 3.
        const std::int64_t row = plan.newestFirst != 0 ? i + k : i - k;
        // Once a row falls outside the series, so do the ones after it in this direction; the
        // window is simply shorter and minPeriods decides below whether it counts.
        if (row < 0 || row >= count) break;
        const bool missing = std::isnan(x[row]) || std::isnan(y[row]);
        gap |= missing;
        if (missing && plan.missing == DUOSTAT_MISSING_OMIT) continue;
        xw.push_back(x[row]);
        yw.push_back(y[row]);
    }
    // Two pairs are the least a window may have, so a plan with minPeriods 1 is held to 2.
    const std::int64_t needed = plan.minPeriods < 2 ? 2 : plan.minPeriods;
    // In this mode the library policy gives NaN for a window with a gap just as propagate does;
    // only omit computes on what is left. The NaN has one fixed bit pattern because the tests
    // compare bits.
    if (static_cast<std::int64_t>(xw.size()) < needed || (gap && plan.missing != DUOSTAT_MISSING_OMIT))
        return duostat_test::FromBits(0xFFF8000000000000u);
    const duostat_engine::Pairs pairs = {xw.data(), yw.data(), 1, 1, static_cast<std::int64_t>(xw.size())};
    return duostat_engine::RunningWindow(output, plan.rules, pairs);
}

// The run in random pieces on this thread; before some pieces another job
// runs, so that the piece sums its window afresh instead of going on.
std::vector<double> PiecewiseRun(const DuostatPlan& plan, const std::vector<double>& x, const std::vector<double>& y,
                                 std::mt19937_64& random) {
    const std::int64_t count = static_cast<std::int64_t>(x.size());
    // The filler 12345 makes a position that no piece wrote show up as a mismatch.
    std::vector<double> results(3 * static_cast<std::size_t>(count), 12345.0), other(3);
    // Static, so that successive calls keep counting and no two jobs made here share a run number,
    // which would blur the line between going on and starting over.
    static std::uint64_t run = 5000;
    const duostat_engine::RollingJob job = {&plan, x.data(), y.data(), count, OUTPUTS, 3, {results.data(), count, 1},
                                            ++run, 0};
    // A job of one row with its own run number and its own buffer: it takes over the shared
    // scratch without touching the results under test.
    const duostat_engine::RollingJob interloper = {&plan, x.data(), y.data(), 1, OUTPUTS, 3, {other.data(), 1, 1},
                                                   ++run, 0};
    duostat_engine::RollingScratch scratch;
    // Pieces have between 1 and count / 3 + 1 rows, so a run of 300 rows (at most 101 each) is cut
    // into at least three.
    std::uniform_int_distribution<std::int64_t> piece(1, count / 3 + 1);
    std::uniform_int_distribution<int> coin(0, 1);
    for (std::int64_t begin = 0; begin < count;) {
        const std::int64_t end = std::min(count, begin + piece(random));
        if (coin(random) == 0) duostat_engine::RollRunning(interloper, 0, 1, scratch);
        duostat_engine::RollRunning(job, begin, end, scratch);
        begin = end;
    }
    return results;
}

TEST(RollingRunning, SlidingSumsGiveTheWindowSummedAfresh) {
    std::mt19937_64 random(41);
    const std::int32_t policies[] = {DUOSTAT_MISSING_PROPAGATE, DUOSTAT_MISSING_OMIT, DUOSTAT_MISSING_LIBRARY};
    struct Size {
        std::int32_t period, count;
    };
    // The last size has a period longer than its series: with minPeriods 47 and only 30 rows, each
    // value must be NaN.
    const Size sizes[] = {{2, 40}, {7, 300}, {64, 900}, {50, 30}};
    for (const Kind kind : {GAUSSIAN, TIES, OFFSET, EXPONENTS_MOVE, SPECIAL}) {
        for (const Size size : sizes) {
            const std::vector<double> x = Series(random, kind, size.count);
            // Under TIES only x has the constant stretches, so windows without spread in x meet a
            // y that varies.
            const std::vector<double> y = Series(random, kind == TIES ? GAUSSIAN : kind, size.count);
            for (const std::int32_t policy : policies) {
                for (const std::int32_t newestFirst : {0, 1}) {
                    for (const std::int32_t rules : {DUOSTAT_RULES_LIBRARY, DUOSTAT_RULES_STATISTIC}) {
                        // Three short of the period for long windows: at period 64 the limit is
                        // 61, so under omit a full window survives three missing pairs but not
                        // four.
                        const std::int32_t minPeriods = size.period > 4 ? size.period - 3 : 1;
                        const DuostatPlan plan = RunningPlan(policy, size.period, minPeriods, newestFirst, rules);
                        const std::vector<double> got = PiecewiseRun(plan, x, y, random);
                        for (std::int64_t i = 0; i < size.count; ++i) {
                            for (const std::int32_t output : OUTPUTS) {
                                const double want = Expected(plan, x, y, i, output);
                                ASSERT_EQ(Bits(got[output * size.count + i]), Bits(want))
                                    << "kind " << kind << " period " << size.period << " policy " << policy
                                    << " newestFirst " << newestFirst << " rules " << rules << " at " << i << " output "
                                    << output;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(RollingRunning, ThreadsAndPairsGiveTheValuesOfOneThread) {
    std::mt19937_64 random(7);
    const int count = 30000;
    const std::vector<double> a = Series(random, EXPONENTS_MOVE, count), b = Series(random, SPECIAL, count);
    const double* columns[] = {a.data(), b.data()};
    for (const std::int32_t period : {30, 5000}) {
        const DuostatPlan one = RunningPlan(DUOSTAT_MISSING_OMIT, period, 2, 0, DUOSTAT_RULES_STATISTIC, 1);
        // A copy, so that the thread count is the only difference between the two plans.
        DuostatPlan many = one;
        many.threads = 4;
        std::vector<double> single(count), threaded(count), grid(2 * static_cast<std::size_t>(count));
        ASSERT_EQ(DuostatRolling(&one, a.data(), b.data(), count, OUTPUTS, 1, single.data(), nullptr),
                  DUOSTAT_ENGINE_OK);
        ASSERT_EQ(DuostatRolling(&many, a.data(), b.data(), count, OUTPUTS, 1, threaded.data(), nullptr),
                  DUOSTAT_ENGINE_OK);
        const std::int32_t pairs[] = {0, 1};
        // Each row of the grid holds two values, the pair's own place and its mirror, so row i is
        // read back at 2 * i and 2 * i + 1.
        const std::int64_t offsets[] = {0, 1};
        ASSERT_EQ(DuostatRollingPairs(&many, 0, columns, count, 2, pairs, 1, grid.data(), offsets, 2, nullptr),
                  DUOSTAT_ENGINE_OK);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(Bits(single[i]), Bits(threaded[i])) << period << " " << i;
            ASSERT_EQ(Bits(single[i]), Bits(grid[2 * i])) << period << " " << i;
            ASSERT_EQ(Bits(single[i]), Bits(grid[2 * i + 1])) << period << " " << i;
        }
    }
}

TEST(RollingRunning, AgreesWithLibraryModeOnOrdinaryData) {
    std::mt19937_64 random(3);
    const int count = 4000;
    std::vector<double> x = Series(random, GAUSSIAN, count), y = Series(random, GAUSSIAN, count);
    for (int i = 0; i < count; ++i) {
        // y is formed before x may turn into NaN on the next line, so y stays finite and a pair is
        // missing through x alone.
        y[i] = 0.6 * x[i] + y[i];
        if (i % 997 == 0) x[i] = NaN;
    }
    for (const std::int32_t policy : {DUOSTAT_MISSING_PROPAGATE, DUOSTAT_MISSING_OMIT, DUOSTAT_MISSING_LIBRARY}) {
        for (const std::int32_t period : {20, 500}) {
            const DuostatPlan running = RunningPlan(policy, period, period / 2, 0, DUOSTAT_RULES_LIBRARY);
            DuostatPlan library = running;
            library.mode = DUOSTAT_MODE_LIBRARY;
            std::vector<double> fast(3 * count), plain(3 * count);
            ASSERT_EQ(DuostatRolling(&running, x.data(), y.data(), count, OUTPUTS, 3, fast.data(), nullptr),
                      DUOSTAT_ENGINE_OK);
            ASSERT_EQ(DuostatRolling(&library, x.data(), y.data(), count, OUTPUTS, 3, plain.data(), nullptr),
                      DUOSTAT_ENGINE_OK);
            int written = 0;
            for (int k = 0; k < 3 * count; ++k) {
                // NaN must fall in the same places in both modes; the tolerance below applies to
                // numbers only.
                ASSERT_EQ(std::isnan(fast[k]), std::isnan(plain[k])) << policy << " " << period << " " << k;
                if (std::isnan(fast[k])) continue;
                ++written;
                // The slack grows with the value for the first two outputs (1.5e-12 at 0.5) and is
                // a flat 1e-12 for the third, whose slots start at 2 * count.
                ASSERT_NEAR(fast[k], plain[k], 1e-12 * (k >= 2 * count ? 1.0 : 1.0 + std::fabs(plain[k])))
                    << policy << " " << period << " " << k;
            }
            // Guards against a loop that skipped nearly everything as NaN. The tightest case is
            // period 500 without omit: the five NaN rows blank 2,012 positions, leaving 1,988 * 3
            // = 5,964 values, still above 4,000.
            EXPECT_GT(written, count);
        }
    }
}

// The values the mode defines, each on a window of six pairs.
TEST(RollingRunning, DefinedValues) {
    // Squares of the scaled series lie near 2^1200 and 2^-1400, both outside the double range,
    // while the scaling itself is exact.
    const double big = std::ldexp(1.0, 600), small = std::ldexp(1.0, -700);
    const std::vector<double> base = {0.5, -1.25, 3.0, 2.0, 0.0, 7.5};
    const std::vector<double> other = {1.0, 0.25, -4.0, 2.5, 3.0, -1.5};
    struct Case {
        const char* what;
        std::vector<double> x, y;
        std::int32_t rules;
        double coefficient;  // NaN: a NaN is expected
    };
    std::vector<double> doubled, negated, scaledX, scaledY, withInfinity = base;
    for (std::size_t k = 0; k < base.size(); ++k) {
        doubled.push_back(2.0 * base[k]);
        negated.push_back(-base[k]);
        scaledX.push_back(base[k] * big);
        scaledY.push_back(other[k] * small);
    }
    withInfinity[3] = Inf;
    // 0.1 has no exact binary form, so a rounded mean could leave tiny deviations; the mode must
    // still see no spread at all.
    const std::vector<double> constant(6, 0.1);
    // The coefficient of base and other (its accuracy is the accuracy
    // suite's): the scaled series must give its bits.
    const duostat_engine::Pairs plain = {base.data(), other.data(), 1, 1, 6};
    const double r = duostat_engine::RunningWindow(0, DUOSTAT_RULES_LIBRARY, plain);
    const Case cases[] = {
        {"y = 2x gives exactly 1", base, doubled, DUOSTAT_RULES_LIBRARY, 1.0},
        {"y = -x gives exactly -1", base, negated, DUOSTAT_RULES_STATISTIC, -1.0},
        {"powers of two change nothing", scaledX, scaledY, DUOSTAT_RULES_LIBRARY, r},
        {"no spread under library rules is 0", constant, other, DUOSTAT_RULES_LIBRARY, 0.0},
        {"no spread under statistic rules is NaN", other, constant, DUOSTAT_RULES_STATISTIC, NaN},
        {"an infinity gives NaN", withInfinity, other, DUOSTAT_RULES_LIBRARY, NaN},
    };
    for (const Case& c : cases) {
        const DuostatPlan plan = RunningPlan(DUOSTAT_MISSING_PROPAGATE, 6, 6, 0, c.rules);
        std::vector<double> results(18);
        ASSERT_EQ(DuostatRolling(&plan, c.x.data(), c.y.data(), 6, OUTPUTS, 3, results.data(), nullptr),
                  DUOSTAT_ENGINE_OK);
        // With period and minPeriods both 6, only the last position has a full window; its three
        // outputs lie at 5, 11 and 17.
        const double got = results[5];
        if (std::isnan(c.coefficient)) {
            EXPECT_EQ(Bits(got), 0xFFF8000000000000u) << c.what;
            EXPECT_TRUE(std::isnan(results[11]) && std::isnan(results[17])) << c.what;
        } else {
            EXPECT_EQ(Bits(got), Bits(c.coefficient)) << c.what;
            // FisherZ and the significance are the library's formulas of r.
            const duostat::DeviationSums sums = {1.0, 1.0, got};
            EXPECT_EQ(Bits(results[11]), Bits(duostat::SameNaN(duostat::PearsonFromDeviationSums(sums, 6, 1))))
                << c.what;
            EXPECT_EQ(Bits(results[17]), Bits(duostat::SameNaN(duostat::PearsonFromDeviationSums(sums, 6, 2))))
                << c.what;
        }
    }
    // An r of 0 or +-1 would let the scaled case pass without testing much.
    EXPECT_TRUE(r != 0.0 && std::fabs(r) < 1.0) << r;
}

// The word functions every target without 128-bit integers uses, against
// the compiler's 128-bit arithmetic.
TEST(RollingRunning, WordArithmeticMatchesWideIntegers) {
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Wide;
    std::mt19937_64 random(11);
    const std::uint64_t edges[] = {
        0, 1, 0xFFFFFFFFu, 0x100000000u, ~std::uint64_t{0}, ~std::uint64_t{0} - 1, std::uint64_t{1} << 63};
    std::vector<std::uint64_t> values(edges, edges + 7);
    // The random shift varies the operands' lengths: a shift of 60 leaves at most 4 bits, so
    // small, middling and full words meet one another.
    for (int k = 0; k < 2000; ++k) values.push_back(random() >> (random() % 64));
    for (std::size_t k = 0; k + 2 < values.size(); ++k) {
        const std::uint64_t a = values[k], b = values[k + 1], c = values[k + 2];
        std::uint64_t high, low;
        duostat_engine::MultiplyWords(a, b, high, low);
        const Wide product = static_cast<Wide>(a) * b;
        ASSERT_EQ(high, static_cast<std::uint64_t>(product >> 64)) << a << " " << b;
        ASSERT_EQ(low, static_cast<std::uint64_t>(product)) << a << " " << b;
        // The carry goes in as the word to add and comes out as the high word of the result.
        std::uint64_t carry = c;
        // This cannot overflow: with all words at 2^64 - 1 the sum is exactly 2^128 - 1.
        const Wide sum = product + a + c;
        ASSERT_EQ(duostat_engine::MultiplyAddWords(a, b, a, carry), static_cast<std::uint64_t>(sum));
        ASSERT_EQ(carry, static_cast<std::uint64_t>(sum >> 64));
        // AddWords takes a carry of 0 or 1, and since the largest sum is 2^65 - 1, what it passes
        // on is again 0 or 1.
        for (std::uint64_t in : {0u, 1u}) {
            carry = in;
            const Wide plain = static_cast<Wide>(a) + b + in;
            ASSERT_EQ(duostat_engine::AddWords(a, b, carry), static_cast<std::uint64_t>(plain));
            ASSERT_EQ(carry, static_cast<std::uint64_t>(plain >> 64));
        }
    }
#else
    GTEST_SKIP() << "no 128-bit integers to compare with on this target";
#endif
}

}  // namespace
