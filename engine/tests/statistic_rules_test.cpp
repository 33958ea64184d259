// The statistic rules of one window (DuostatWindowByPlan), Kendall's p-value
// a user reads (output 103) and the exact one- and two-sided Kendall
// probabilities (DuostatKendallExactP): no spread, Pearson's scale rule at
// powers of two from 2^-900 to 2^900, the export's bits wherever the rules
// change nothing, and the exact probabilities against the permutations
// enumerated in full and against exact rationals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "duostat_engine.h"
#include "engine_reference.h"
#include "test_support.h"

namespace {

using duostat_test::NaN;
using duostat_test::SameBits;
using duostat_test::WithinRelative;
using engine_test::Measure;
using engine_test::MEASURES;

DuostatPlan RulesPlan(int32_t measure, int32_t rules, int32_t missing = DUOSTAT_MISSING_PROPAGATE) {
    return {measure, missing, 0, 0, 0, 1, rules, 0, nullptr, nullptr};
}

// The whole of x against the whole of y, read forward.
double ByPlan(int32_t measure, int32_t rules, int32_t output, const std::vector<double>& x,
              const std::vector<double>& y, int32_t missing = DUOSTAT_MISSING_PROPAGATE) {
    const DuostatPlan plan = RulesPlan(measure, rules, missing);
    double r = -7;
    const int32_t status = DuostatWindowByPlan(&plan, output, x.data(), 1, y.data(), 1, static_cast<int64_t>(x.size()),
                                               0, -1, &r, nullptr);
    EXPECT_EQ(status, DUOSTAT_ENGINE_OK);
    return r;
}

std::vector<double> Normal(std::mt19937_64& random, int n, double scale = 1.0) {
    std::normal_distribution<double> normal;
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& e : v) e = normal(random) * scale;
    return v;
}

std::vector<double> Scaled(const std::vector<double>& v, int power) {
    std::vector<double> s(v);
    for (double& e : s) e = std::ldexp(e, power);
    return s;
}

// Under library rules the call is DuostatWindow; under statistic rules a
// window with spread and an ordinary scale keeps the export's bits, in both
// directions and at every shift.
TEST(StatisticRules, OrdinaryWindowsKeepTheExportsBits) {
    std::mt19937_64 random(7);
    const std::vector<double> x = Normal(random, 40);
    std::vector<double> y = Normal(random, 40), ties(40);
    for (int k = 0; k < 40; ++k) ties[k] = (k * 7) % 5;
    for (const Measure& m : MEASURES) {
        for (int32_t output : engine_test::OutputsOf(m)) {
            for (int32_t rules : {DUOSTAT_RULES_LIBRARY, DUOSTAT_RULES_STATISTIC}) {
                const DuostatPlan plan = RulesPlan(m.id, rules);
                for (int32_t forward : {0, 1}) {
                    for (int64_t shift : {0, 3, 35}) {
                        for (const std::vector<double>* other : {&y, &ties}) {
                            double got = -7, expected = -8;
                            ASSERT_EQ(DuostatWindowByPlan(&plan, output, x.data(), forward, other->data(), forward, 40,
                                                          shift, 20, &got, nullptr),
                                      DUOSTAT_ENGINE_OK);
                            ASSERT_EQ(DuostatWindow(m.id, output, DUOSTAT_MISSING_PROPAGATE, x.data(), forward,
                                                    other->data(), forward, 40, shift, 20, &expected, nullptr),
                                      DUOSTAT_ENGINE_OK);
                            EXPECT_TRUE(SameBits(got, expected))
                                << m.name << " output " << output << " rules " << rules << " shift " << shift;
                        }
                    }
                }
            }
        }
    }
}

// A window in which x or y takes a single value has no value under the
// statistic rules, for every output of every measure, whatever the policy
// left of it; the library rules keep the export's (Pearson's r = 0).
TEST(StatisticRules, NoSpreadIsNaNForEveryOutput) {
    const std::vector<double> plain = {6, 1, 5, 2, 4, 3, 7, 0};
    struct Case {
        const char* what;
        std::vector<double> x;
        int32_t missing;
    };
    const Case cases[] = {
        {"one value", {2, 2, 2, 2, 2, 2, 2, 2}, DUOSTAT_MISSING_PROPAGATE},
        {"signed zeros", {0.0, -0.0, 0.0, 0.0, -0.0, 0.0, 0.0, 0.0}, DUOSTAT_MISSING_PROPAGATE},
        {"a value whose mean rounds", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, DUOSTAT_MISSING_PROPAGATE},
        {"huge", {1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300}, DUOSTAT_MISSING_PROPAGATE},
        {"one value once NaN is omitted", {3, NaN, 3, 3, NaN, 3, 3, 3}, DUOSTAT_MISSING_OMIT},
    };
    for (const Case& c : cases) {
        for (const Measure& m : MEASURES) {
            for (int32_t output : engine_test::OutputsOf(m)) {
                EXPECT_TRUE(SameBits(ByPlan(m.id, DUOSTAT_RULES_STATISTIC, output, c.x, plain, c.missing), NaN))
                    << c.what << " " << m.name << " output " << output;
                EXPECT_TRUE(SameBits(ByPlan(m.id, DUOSTAT_RULES_STATISTIC, output, plain, c.x, c.missing), NaN))
                    << c.what << " " << m.name << " output " << output << " as y";
            }
        }
    }
    // Near a single value is spread: 0.1 and its neighbour.
    std::vector<double> near(8, 0.1);
    near[5] = std::nextafter(0.1, 1.0);
    for (const Measure& m : MEASURES) {
        EXPECT_FALSE(std::isnan(ByPlan(m.id, DUOSTAT_RULES_STATISTIC, 0, near, plain))) << m.name;
    }
    EXPECT_EQ(ByPlan(DUOSTAT_ENGINE_PEARSON, DUOSTAT_RULES_LIBRARY, 0, cases[0].x, plain), 0.0);
}

// Pearson's outputs do not change when x or y is multiplied by a power of
// two, from 2^-900 to 2^900 (one series up while the other goes down too),
// and equal the export's where the export's own arithmetic is scale-free;
// at the extremes the export overflows, underflows or meets TINY.
TEST(StatisticRules, PearsonIsScaleFree) {
    std::mt19937_64 random(8);
    const std::vector<double> a = Normal(random, 250);
    std::vector<double> b = Normal(random, 250);
    for (std::size_t k = 0; k < b.size(); ++k) b[k] = 0.6 * a[k] + 0.8 * b[k];
    const std::vector<double> near = Normal(random, 30, 1e-3);  // ordinary returns: TINY matters at root 3e-5
    std::vector<double> nearY(near);
    for (std::size_t k = 0; k < nearY.size(); ++k) nearY[k] = near[k] * 0.5 + 1e-3 * std::sin(k);
    struct Powers {
        int x, y;
    };
    const Powers powers[] = {{-900, 0}, {-900, -900}, {-600, 600}, {-300, -300}, {-100, 0},   {-40, -40}, {0, 0},
                             {40, 0},   {100, 100},   {300, 300},  {513, 513},   {600, -600}, {900, 900}, {0, 900}};
    for (int32_t output = 0; output <= DUOSTAT_PEARSON_LAST_OUTPUT; ++output) {
        const double expected = ByPlan(DUOSTAT_ENGINE_PEARSON, DUOSTAT_RULES_LIBRARY, output, a, b);
        const double nearExpected = ByPlan(DUOSTAT_ENGINE_PEARSON, DUOSTAT_RULES_STATISTIC, output, near, nearY);
        for (const Powers& p : powers) {
            const double got =
                ByPlan(DUOSTAT_ENGINE_PEARSON, DUOSTAT_RULES_STATISTIC, output, Scaled(a, p.x), Scaled(b, p.y));
            EXPECT_TRUE(SameBits(got, expected)) << "output " << output << " 2^" << p.x << ", 2^" << p.y;
            const double nearGot =
                ByPlan(DUOSTAT_ENGINE_PEARSON, DUOSTAT_RULES_STATISTIC, output, Scaled(near, p.x), Scaled(nearY, p.y));
            EXPECT_TRUE(SameBits(nearGot, nearExpected)) << "output " << output << " 2^" << p.x << ", 2^" << p.y;
        }
    }
    // The small window is one TINY changes: its statistic is the exact r
    // of the window (here within a few ulp of the two-pass quotient formed
    // without TINY), not the export's.
    double sx = 0, sy = 0;
    for (std::size_t k = 0; k < near.size(); ++k) {
        sx += near[k];
        sy += nearY[k];
    }
    const double mx = sx / near.size(), my = sy / near.size();
    double sxx = 0, syy = 0, sxy = 0;
    for (std::size_t k = 0; k < near.size(); ++k) {
        sxx += (near[k] - mx) * (near[k] - mx);
        syy += (nearY[k] - my) * (nearY[k] - my);
        sxy += (near[k] - mx) * (nearY[k] - my);
    }
    const double r = ByPlan(DUOSTAT_ENGINE_PEARSON, DUOSTAT_RULES_STATISTIC, 0, near, nearY);
    EXPECT_TRUE(duostat_test::WithinUlps(r, sxy / std::sqrt(sxx * syy), 2));
    EXPECT_FALSE(SameBits(r, ByPlan(DUOSTAT_ENGINE_PEARSON, DUOSTAT_RULES_LIBRARY, 0, near, nearY)));
    // Values near the top of the double range give r, not an overflow.
    const double top = ByPlan(DUOSTAT_ENGINE_PEARSON, DUOSTAT_RULES_STATISTIC, 0, Scaled(a, 1020), Scaled(b, 1020));
    EXPECT_TRUE(SameBits(top, ByPlan(DUOSTAT_ENGINE_PEARSON, DUOSTAT_RULES_LIBRARY, 0, a, b)));
}

// A decimal scale is no power of two, so its bits may differ, but the value
// is r to rounding: the 1e-9, 1e-10, 1e-12 and 1e155.
TEST(StatisticRules, PearsonAtDecimalScales) {
    std::mt19937_64 random(9);
    const std::vector<double> a = Normal(random, 250);
    std::vector<double> b = Normal(random, 250);
    for (std::size_t k = 0; k < b.size(); ++k) b[k] = 0.9 * a[k] + 0.4 * b[k];
    for (int32_t output = 0; output <= DUOSTAT_PEARSON_LAST_OUTPUT; ++output) {
        const double expected = ByPlan(DUOSTAT_ENGINE_PEARSON, DUOSTAT_RULES_LIBRARY, output, a, b);
        for (double scale : {1e-9, 1e-10, 1e-12, 1e155, 1e-160}) {
            std::vector<double> as(a), bs(b);
            for (double& v : as) v *= scale;
            for (double& v : bs) v *= scale;
            const double got = ByPlan(DUOSTAT_ENGINE_PEARSON, DUOSTAT_RULES_STATISTIC, output, as, bs);
            EXPECT_TRUE(WithinRelative(got, expected, output == Significance ? 1e-11 : 1e-14))
                << "output " << output << " scale " << scale;
        }
    }
}

TEST(StatisticRules, ByPlanRefusesABadPlan) {
    const std::vector<double> x = {1, 2, 3, 4}, y = {4, 1, 3, 2};
    double r;
    DuostatWhere where;
    EXPECT_EQ(DuostatWindowByPlan(nullptr, 0, x.data(), 1, y.data(), 1, 4, 0, -1, &r, &where),
              DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.argument, DUOSTAT_ARGUMENT_PLAN);
    DuostatPlan plan = RulesPlan(DUOSTAT_ENGINE_PEARSON, 2);
    EXPECT_EQ(DuostatWindowByPlan(&plan, 0, x.data(), 1, y.data(), 1, 4, 0, -1, &r, &where),
              DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.argument, DUOSTAT_ARGUMENT_RULES);
    plan = RulesPlan(DUOSTAT_ENGINE_PEARSON, DUOSTAT_RULES_STATISTIC, 9);
    EXPECT_EQ(DuostatWindowByPlan(&plan, 0, x.data(), 1, y.data(), 1, 4, 0, -1, &r, &where),
              DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.argument, DUOSTAT_ARGUMENT_MISSING);
    plan = RulesPlan(DUOSTAT_ENGINE_SPEARMAN, DUOSTAT_RULES_STATISTIC);
    EXPECT_EQ(
        DuostatWindowByPlan(&plan, DUOSTAT_ENGINE_KENDALL_P_VALUE, x.data(), 1, y.data(), 1, 4, 0, -1, &r, &where),
        DUOSTAT_ENGINE_BAD_ARGUMENT);
    EXPECT_EQ(where.argument, DUOSTAT_ARGUMENT_OUTPUT);
    EXPECT_EQ(DuostatWindowByPlan(&plan, 0, x.data(), 1, y.data(), 1, 4, 3, -1, &r, &where), DUOSTAT_ENGINE_TOO_FEW);
}

// The p-value a user reads: the exact one for untied windows of fewer than
// 50 pairs, the tie-corrected normal one otherwise, NaN without spread.
TEST(KendallPValue, ChoosesTheExactOrTheNormalProbability) {
    struct Case {
        const char* what;
        int n;
        bool tied;
        int32_t same;  // the output whose bits it has
    };
    const Case cases[] = {{"untied 6", 6, false, DUOSTAT_ENGINE_KENDALL_EXACT_P},
                          {"untied 49", 49, false, DUOSTAT_ENGINE_KENDALL_EXACT_P},
                          {"untied 50", 50, false, DUOSTAT_ENGINE_KENDALL_TIE_P},
                          {"tied 10", 10, true, DUOSTAT_ENGINE_KENDALL_TIE_P},
                          {"tied 300", 300, true, DUOSTAT_ENGINE_KENDALL_TIE_P}};
    for (const Case& c : cases) {
        std::vector<double> x(static_cast<std::size_t>(c.n)), y(x);
        for (int k = 0; k < c.n; ++k) {
            x[k] = c.tied ? k % 4 : k;
            y[k] = (k * 17) % c.n;  // 17 is prime to every n here: no ties
        }
        for (int32_t rules : {DUOSTAT_RULES_LIBRARY, DUOSTAT_RULES_STATISTIC}) {
            const double p = ByPlan(DUOSTAT_ENGINE_KENDALL, rules, DUOSTAT_ENGINE_KENDALL_P_VALUE, x, y);
            EXPECT_TRUE(SameBits(p, ByPlan(DUOSTAT_ENGINE_KENDALL, rules, c.same, x, y))) << c.what;
            EXPECT_TRUE(p > 0 && p <= 1) << c.what;
        }
    }
    const std::vector<double> flat(8, 1.5), plain = {6, 1, 5, 2, 4, 3, 7, 0};
    EXPECT_TRUE(SameBits(ByPlan(DUOSTAT_ENGINE_KENDALL, 0, DUOSTAT_ENGINE_KENDALL_P_VALUE, flat, plain), NaN));
}

// Every ordering of n values, counted by S: the exact distribution.
std::vector<double> EnumeratedCounts(int n, int64_t& total) {
    const int64_t pairs = static_cast<int64_t>(n) * (n - 1) / 2;
    std::vector<double> counts(static_cast<std::size_t>(2 * pairs + 1), 0.0);
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    total = 0;
    do {
        int64_t s = 0;
        for (int i = 0; i < n; ++i) {
            for (int k = i + 1; k < n; ++k) s += order[i] < order[k] ? 1 : -1;
        }
        counts[static_cast<std::size_t>(s + pairs)] += 1;
        ++total;
    } while (std::next_permutation(order.begin(), order.end()));
    return counts;
}

TEST(KendallExactP, EveryTailIsTheEnumeratedOne) {
    for (int n = 2; n <= 8; ++n) {
        int64_t total = 0;
        const std::vector<double> counts = EnumeratedCounts(n, total);
        const int64_t pairs = static_cast<int64_t>(n) * (n - 1) / 2;
        for (int64_t s = -pairs; s <= pairs; s += 2) {
            double atLeast = 0, atMost = 0;  // counts of S' >= s and S' <= s, exact integers
            for (int64_t t = -pairs; t <= pairs; ++t) {
                const double c = counts[static_cast<std::size_t>(t + pairs)];
                if (t >= s) atLeast += c;
                if (t <= s) atMost += c;
            }
            const double greater = atLeast / total, less = atMost / total;
            const double two = std::min(1.0, 2 * std::min(atLeast, atMost) / total);
            EXPECT_TRUE(WithinRelative(DuostatKendallExactP(n, s, DUOSTAT_ALTERNATIVE_GREATER), greater, 4e-16))
                << n << " " << s;
            EXPECT_TRUE(WithinRelative(DuostatKendallExactP(n, s, DUOSTAT_ALTERNATIVE_LESS), less, 4e-16))
                << n << " " << s;
            EXPECT_TRUE(WithinRelative(DuostatKendallExactP(n, s, DUOSTAT_ALTERNATIVE_TWO_SIDED), two, 4e-16))
                << n << " " << s;
        }
    }
}

// Beyond the enumeration: exact rationals (Python's integers, the counts of
// permutations by inversions multiplied out, each ratio rounded once).
TEST(KendallExactP, LongWindowsMatchExactRationals) {
    struct Case {
        int n;
        int64_t s;
        double greater, less;
    };
    const Case cases[] = {
        {100, 950, 0.0022611621122517601, 0.99778150425209156},
        {100, 1000, 0.0013893240109601425, 0.99863812363936666},
        {100, -1200, 0.99984655996689242, 0.00015712211540761149},
        {100, 4930, 4.530590469109144e-145, 1},
        {100, 0, 0.5011848880335914, 0.5011848880335914},
        {60, 500, 0.00064456094278051964, 0.99938474857137849},
        {60, -900, 0.9999999992881613, 7.8210346296145634e-10},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(WithinRelative(DuostatKendallExactP(c.n, c.s, DUOSTAT_ALTERNATIVE_GREATER), c.greater, 2e-15))
            << c.n << " " << c.s;
        EXPECT_TRUE(WithinRelative(DuostatKendallExactP(c.n, c.s, DUOSTAT_ALTERNATIVE_LESS), c.less, 2e-15))
            << c.n << " " << c.s;
        EXPECT_TRUE(WithinRelative(DuostatKendallExactP(c.n, c.s, DUOSTAT_ALTERNATIVE_TWO_SIDED),
                                   std::min(1.0, 2 * std::min(c.greater, c.less)), 2e-15))
            << c.n << " " << c.s;
    }
}

// The two-sided value is output 102's, bit for bit, on the windows it has;
// what has no probability is NaN.
TEST(KendallExactP, TwoSidedIsTheWindowsExactOutputAndBadArgumentsAreNaN) {
    for (int n : {6, 20, 49}) {
        std::vector<double> x(static_cast<std::size_t>(n)), y(x);
        for (int k = 0; k < n; ++k) {
            x[k] = k;
            y[k] = (k * 7 + k / 4) % n + 0.5 * (k % 2);
        }
        double s = 0;  // concordant minus discordant, as the library counts them
        for (int i = 0; i < n; ++i) {
            for (int k = i + 1; k < n; ++k) s += (y[k] > y[i]) ? 1 : -1;
        }
        EXPECT_TRUE(SameBits(DuostatKendallExactP(n, static_cast<int64_t>(s), DUOSTAT_ALTERNATIVE_TWO_SIDED),
                             ByPlan(DUOSTAT_ENGINE_KENDALL, 0, DUOSTAT_ENGINE_KENDALL_EXACT_P, x, y)))
            << n;
    }
    struct Bad {
        int32_t n;
        int64_t s;
        int32_t alternative;
    };
    const Bad bad[] = {{1, 0, 0}, {0, 0, 0},  {DUOSTAT_KENDALL_EXACT_MAX_PAIRS + 1, 0, 0},
                       {5, 1, 0}, {5, 12, 0}, {5, -12, 1},
                       {4, 7, 2}, {5, 0, 3},  {5, 0, -1}};
    for (const Bad& b : bad) {
        EXPECT_TRUE(SameBits(DuostatKendallExactP(b.n, b.s, b.alternative), NaN))
            << b.n << " " << b.s << " " << b.alternative;
    }
    EXPECT_EQ(DuostatKendallExactP(5, 10, DUOSTAT_ALTERNATIVE_LESS), 1.0);
    EXPECT_EQ(DuostatKendallExactP(5, 10, DUOSTAT_ALTERNATIVE_GREATER), 1.0 / 120);
}

}  // namespace
