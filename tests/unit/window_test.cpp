// The shared argument contract: window size, guard, per-array mapping,
// output clamp and Fisher transform.
#include <climits>
#include <vector>

#include "guarded_memory.h"
#include "measures/window.h"
#include "test_support.h"

namespace {

using duostat::Window;
using namespace duostat_test;

struct MappingCase {
    int length, shift, period, xForward, yForward;
    std::vector<int> xIndices;  // empty: the guard applies
    std::vector<int> yIndices;
};

// Elements hold their own index, so the window shows which ones it reads.
TEST(Window, MapsEachArrayByItsOwnFlag) {
    const MappingCase cases[] = {
        {8, 2, 3, 1, 0, {2, 3, 4}, {5, 4, 3}},
        {8, 2, 3, 0, 0, {5, 4, 3}, {5, 4, 3}},
        {8, 2, 3, 0, 1, {5, 4, 3}, {2, 3, 4}},
        {8, 2, 3, 1, 1, {2, 3, 4}, {2, 3, 4}},
        {8, 2, 3, -1, 7, {2, 3, 4}, {2, 3, 4}},  // any non-zero flag is forward
        {8, 2, 3, INT_MIN, 0, {2, 3, 4}, {5, 4, 3}},
        {6, 4, 9, 1, 1, {4, 5}, {4, 5}},                            // n = 2 once length passes the guard
        {7, 1, 100, 1, 0, {1, 2, 3, 4, 5, 6}, {5, 4, 3, 2, 1, 0}},  // period beyond the data
        {6, 5, 9, 1, 1, {}, {}},                                    // n = 1
        {6, 6, 9, 1, 1, {}, {}},                                    // shift = length
        {6, 9, 9, 1, 1, {}, {}},                                    // shift beyond length
        {5, 0, 5, 1, 1, {}, {}},                                    // length 5
        {INT_MIN, 0, 5, 1, 1, {}, {}},
        {10, 0, 1, 1, 1, {}, {}},
        {10, 0, 0, 1, 1, {}, {}},
        {10, 0, -3, 1, 1, {}, {}},
        {10, 0, INT_MIN, 1, 1, {}, {}},
        {10, -1, 5, 1, 1, {}, {}},  // negative shift would read before x[0]
        {INT_MAX, INT_MIN, 5, 1, 1, {}, {}},
    };
    std::vector<double> values(64);
    for (int i = 0; i < 64; ++i) values[i] = i;

    for (const MappingCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << c.length << " shift " << c.shift << " period " << c.period
                                          << " flags " << c.xForward << "," << c.yForward);
        Window w{};
        const bool taken =
            duostat::TakeWindow(values.data(), c.xForward, values.data(), c.yForward, c.length, c.shift, c.period, w);
        ASSERT_EQ(taken, !c.xIndices.empty());
        if (!taken) continue;
        ASSERT_EQ(w.n, static_cast<int>(c.xIndices.size()));
        for (int k = 0; k < w.n; ++k) {
            EXPECT_EQ(duostat::WindowX(w, k), c.xIndices[k]) << "pair " << k;
            EXPECT_EQ(duostat::WindowY(w, k), c.yIndices[k]) << "pair " << k;
        }
    }
}

TEST(Window, NullSeriesTakeTheGuard) {
    const double values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Window w{};
    EXPECT_FALSE(duostat::TakeWindow(nullptr, 1, values, 1, 8, 0, 8, w));
    EXPECT_FALSE(duostat::TakeWindow(values, 1, nullptr, 1, 8, 0, 8, w));
}

TEST(Window, ClampsTheOutputSelector) {
    const struct {
        int output, largest, expected;
    } cases[] = {
        {INT_MIN, 2, 0}, {-7, 2, 0}, {0, 2, 0}, {1, 2, 1}, {2, 2, 2}, {3, 2, 2},  {INT_MAX, 2, 2},
        {-1, 5, 0},      {4, 5, 4},  {5, 5, 5}, {7, 5, 5}, {3, 3, 3}, {42, 3, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(duostat::ClampOutput(c.output, c.largest), c.expected)
            << "output " << c.output << " largest " << c.largest;
    }
}

TEST(Window, FisherTransform) {
    // 0.5 * ln(2 / 1e-20) at +-1; ln(1) = 0 exactly at 0.
    EXPECT_TRUE(WithinUlps(duostat::FisherTransform(1.0), 23.37242452022043, 1));
    EXPECT_TRUE(WithinUlps(duostat::FisherTransform(-1.0), -23.37242452022043, 1));
    EXPECT_TRUE(SameBits(duostat::FisherTransform(0.0), 0.0));
    // 0.5 * ln(1.5 / 0.5) = 0.5 * ln 3.
    EXPECT_TRUE(WithinUlps(duostat::FisherTransform(0.5), 0.5493061443340549, 1));
    // Not clamped: just above 1 the denominator is negative.
    EXPECT_TRUE(std::isnan(duostat::FisherTransform(1.0000000000000002)));
    EXPECT_TRUE(std::isnan(duostat::FisherTransform(-1.0000000000000002)));
    EXPECT_TRUE(std::isnan(duostat::FisherTransform(NaN)));
}

}  // namespace
