// What every export promises, whatever it measures: the guard reads nothing,
// a call reads exactly its window, never writes, and the window's order is
// all that matters.
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "duostat.h"
#include "exports.h"
#include "guarded_memory.h"
#include "test_support.h"

namespace {

using namespace duostat_test;

// The table of the measures that duostat.h carries, against the contract:
// each measure's outputs by name in order of number from 0, its last
// output and its guard result.
#define DUOSTAT_TEST_NAME(kind) #kind,
#define DUOSTAT_TEST_NUMBER(kind) kind,
TEST(Contract, TheHeaderCarriesTheTableOfTheMeasures) {
    const struct {
        const char* measure;
        std::vector<std::string> names;
        std::vector<int> numbers;
        int lastOutput;
        double guard;
        std::vector<std::string> expectedNames;
        double expectedGuard;
    } table[] = {
        {"Kendall",
         {DUOSTAT_KENDALL_OUTPUTS(DUOSTAT_TEST_NAME)},
         {DUOSTAT_KENDALL_OUTPUTS(DUOSTAT_TEST_NUMBER)},
         DUOSTAT_KENDALL_LAST_OUTPUT,
         DUOSTAT_KENDALL_GUARD,
         {"Coefficient", "FisherZ", "Significance", "NormalScore"},
         -1.0},
        {"Pearson",
         {DUOSTAT_PEARSON_OUTPUTS(DUOSTAT_TEST_NAME)},
         {DUOSTAT_PEARSON_OUTPUTS(DUOSTAT_TEST_NUMBER)},
         DUOSTAT_PEARSON_LAST_OUTPUT,
         DUOSTAT_PEARSON_GUARD,
         {"Coefficient", "FisherZ", "Significance"},
         -1.0},
        {"Spearman",
         {DUOSTAT_SPEARMAN_OUTPUTS(DUOSTAT_TEST_NAME)},
         {DUOSTAT_SPEARMAN_OUTPUTS(DUOSTAT_TEST_NUMBER)},
         DUOSTAT_SPEARMAN_LAST_OUTPUT,
         DUOSTAT_SPEARMAN_GUARD,
         {"Coefficient", "FisherZ", "Significance", "SquaredRankDiffSum", "ExpectedSquaredRankDiffSum",
          "SquaredRankDiffZ"},
         0.0},
    };
    for (const auto& m : table) {
        SCOPED_TRACE(m.measure);
        EXPECT_EQ(m.names, m.expectedNames);
        for (std::size_t k = 0; k < m.numbers.size(); ++k) EXPECT_EQ(m.numbers[k], static_cast<int>(k)) << m.names[k];
        EXPECT_EQ(m.lastOutput, static_cast<int>(m.expectedNames.size()) - 1);
        EXPECT_TRUE(SameBits(m.guard, m.expectedGuard));
    }
}

TEST(Contract, GuardReadsNothingForAnyOutput) {
    GuardedPage page;
    ASSERT_NE(page.region, nullptr);
    const double* nowhere = page.Inaccessible();
    const struct {
        int length, shift, period;
    } calls[] = {
        {5, 0, 5},  {0, 0, 10}, {-4, 0, 3},  {6, 5, 9},        {6, 6, 9},   {6, 40, 9},
        {10, 0, 1}, {10, 0, 0}, {10, 0, -1}, {10, 2, INT_MIN}, {10, -1, 4}, {10, INT_MIN, 4},
    };
    for (const Export& e : EXPORTS) {
        for (const auto& c : calls) {
            for (int output : {INT_MIN, -1, 0, 1, 2, 3, 4, 5, INT_MAX}) {
                for (int flags = 0; flags < 4; ++flags) {
                    EXPECT_TRUE(SameBits(
                        e.function(nowhere, flags & 1, nowhere, flags & 2, c.length, c.shift, c.period, output),
                        e.guardResult))
                        << e.name << " length " << c.length << " shift " << c.shift << " period " << c.period
                        << " output " << output;
                }
            }
        }
    }
}

// Each array's window lies in one read-only page, against its start or its
// end, between two pages that fault when touched: any read outside the
// window, or any write, ends the test program. Window sizes cover the short
// pair loops as well as the long-window paths.
TEST(Contract, ReadsExactlyTheWindowAndWritesNothing) {
    constexpr int page = static_cast<int>(GUARDED_PAGE_DOUBLES);
    constexpr int shift = 37;
    std::mt19937_64 random(12345);
    std::normal_distribution<double> normal;
    for (const Export& e : EXPORTS) {
        for (int n : {page, 191, 37, 6}) {
            const int length = n + shift + 11;
            for (int placement = 0; placement < 8; ++placement) {
                const int xForward = placement & 1;
                const int yForward = (placement >> 1) & 1;
                const int offset = (placement & 4) ? page - n : 0;  // against the end or the start
                GuardedPage xPage, yPage;
                ASSERT_NE(xPage.region, nullptr);
                ASSERT_NE(yPage.region, nullptr);
                std::vector<double> xCopy(length), yCopy(length);
                for (int i = 0; i < length; ++i) {
                    xCopy[i] = normal(random);
                    yCopy[i] = xCopy[i] + normal(random);
                }
                // The first index of the read range: shift forward,
                // length - shift - n backward.
                const int xFirst = xForward ? shift : length - shift - n;
                const int yFirst = yForward ? shift : length - shift - n;
                for (int k = 0; k < n; ++k) {
                    xPage.values[offset + k] = xCopy[xFirst + k];
                    yPage.values[offset + k] = yCopy[yFirst + k];
                }
                xPage.Freeze();
                yPage.Freeze();
                const double* x = xPage.values + offset - xFirst;
                const double* y = yPage.values + offset - yFirst;
                for (int output = 0; output <= e.lastOutput; ++output) {
                    const double guarded = e.function(x, xForward, y, yForward, length, shift, n, output);
                    const double plain =
                        e.function(xCopy.data(), xForward, yCopy.data(), yForward, length, shift, n, output);
                    EXPECT_TRUE(SameBits(guarded, plain))
                        << e.name << " n " << n << " placement " << placement << " output " << output;
                }
            }
        }
    }
}

// Reversing both arrays and inverting both flags gives the same window in
// the same order, so the same bits; values outside the window do not count.
TEST(Contract, OnlyTheWindowAndItsOrderMatter) {
    const int length = 40, shift = 3, period = 29;
    std::mt19937_64 random(99);
    std::uniform_int_distribution<int> small(0, 6);
    std::vector<double> x(length), y(length);
    for (int i = 0; i < length; ++i) {
        x[i] = small(random) * 0.1;
        y[i] = small(random) - 2.5 * x[i];
    }
    const std::vector<double> xReversed(x.rbegin(), x.rend());
    const std::vector<double> yReversed(y.rbegin(), y.rend());
    for (const Export& e : EXPORTS) {
        for (int flags = 0; flags < 4; ++flags) {
            const int xForward = flags & 1, yForward = (flags >> 1) & 1;
            // NaN just outside both ends of each read range.
            std::vector<double> xPoisoned = x, yPoisoned = y;
            const int xFirst = xForward ? shift : length - shift - period;
            const int yFirst = yForward ? shift : length - shift - period;
            xPoisoned[xFirst - 1] = xPoisoned[xFirst + period] = NaN;
            yPoisoned[yFirst - 1] = yPoisoned[yFirst + period] = NaN;
            for (int output = 0; output <= e.lastOutput; ++output) {
                const double plain = e.function(x.data(), xForward, y.data(), yForward, length, shift, period, output);
                EXPECT_TRUE(SameBits(
                    e.function(xReversed.data(), !xForward, yReversed.data(), !yForward, length, shift, period, output),
                    plain))
                    << e.name << " flags " << flags << " output " << output;
                EXPECT_TRUE(SameBits(
                    e.function(xPoisoned.data(), xForward, yPoisoned.data(), yForward, length, shift, period, output),
                    plain))
                    << e.name << " flags " << flags << " output " << output;
            }
        }
    }
}

TEST(Contract, OutputIsClampedToTheExportsKinds) {
    const double x[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const double y[8] = {2, 1, 4, 3, 7, 5, 6, 8};
    for (const Export& e : EXPORTS) {
        const double first = e.function(x, 1, y, 1, 8, 0, 8, 0);
        const double last = e.function(x, 1, y, 1, 8, 0, 8, e.lastOutput);
        for (int output : {-1, -7, INT_MIN})
            EXPECT_TRUE(SameBits(e.function(x, 1, y, 1, 8, 0, 8, output), first)) << e.name;
        for (int output : {e.lastOutput + 1, 42, INT_MAX})
            EXPECT_TRUE(SameBits(e.function(x, 1, y, 1, 8, 0, 8, output), last)) << e.name;
    }
}

}  // namespace

namespace {

using namespace duostat_test;

double FromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A NaN result has one bit pattern on every target, whether an operation
// made it (x86 and ARM64 make different ones) or passed on a NaN of the
// caller's (whose sign and payload would otherwise come through).
TEST(Contract, EveryNaNResultHasTheSameBits) {
    constexpr std::uint64_t RESULT_NAN = 0xFFF8000000000000u;
    const double positivePayload = FromBits(0x7FF8000000000123u);
    const double negativePayload = FromBits(0xFFF800000000BEEFu);
    struct Case {
        const char* what;
        Measure function;
        std::vector<double> x, y;
        int output;
    };
    const Case cases[] = {
        {"Pearson over a caller's NaN", Pearson, {1, 2, positivePayload, 4, 5, 6}, {2, 1, 4, 3, 6, 5}, 0},
        {"Pearson over a NaN of the other sign", Pearson, {1, 2, 3, 4, 5, 6}, {2, 1, 4, negativePayload, 6, 5}, 1},
        {"Pearson over an infinity", Pearson, {1, 2, 3, Inf, 5, 6}, {2, 1, 4, 3, 6, 5}, 2},
        {"Kendall over a series without spread", Kendall, {3, 3, 3, 3, 3, 3}, {2, 1, 4, 3, 6, 5}, 0},
        {"Kendall's significance of it", Kendall, {3, 3, 3, 3, 3, 3}, {2, 1, 4, 3, 6, 5}, 2},
    };
    for (const Case& c : cases) {
        const double result = c.function(c.x.data(), 1, c.y.data(), 1, 6, 0, 6, c.output);
        EXPECT_EQ(Bits(result), RESULT_NAN) << c.what << ": " << Show(result);
    }
    // Values that are not NaN pass unchanged, infinities and -0 among them.
    EXPECT_EQ(Bits(Pearson(std::vector<double>{1, 2, 3, 4, 5, 6}.data(), 1,
                           std::vector<double>{1, 2, 3, 4, 5, 6}.data(), 0, 6, 0, 6, 0)),
              Bits(-1.0));
}

}  // namespace
