// The window that a call takes, and the calls that a single run makes,
// observed through a stand-in for the library's functions.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "failure.h"
#include "measures.h"
#include "test_support.h"

namespace {

using namespace duostat_cli;
using duostat_test::SameBits;

struct WindowCase {
    std::int32_t length, shift, period;
    bool xForward, yForward;
    Window expected;
};

// n = min(period, length - shift); a forward series starts at index shift
// and counts up, a backward one starts at length - 1 - shift and counts
// down; the guard holds for length <= 5 or n <= 1.
TEST(WindowOf, FollowsTheLibrarysMapping) {
    const WindowCase cases[] = {
        {8, 2, 3, true, false, {3, 2, 4, 5, 3, false}},     {8, 2, 3, false, false, {3, 5, 3, 5, 3, false}},
        {8, 2, 3, false, true, {3, 5, 3, 2, 4, false}},     {6, 4, 9, true, true, {2, 4, 5, 4, 5, false}},
        {6, 5, 9, true, false, {1, 5, 5, 0, 0, true}},      {5, 0, 5, true, true, {5, 0, 4, 0, 4, true}},
        {11, 0, 11, true, true, {11, 0, 10, 0, 10, false}}, {10, 0, 4, false, false, {4, 9, 6, 9, 6, false}},
        {10, 7, 100, true, true, {3, 7, 9, 7, 9, false}},
    };
    for (const WindowCase& c : cases) {
        const Window w = WindowOf(c.length, CallShape{c.shift, c.period, c.xForward, c.yForward});
        const Window& e = c.expected;
        EXPECT_EQ(w.n, e.n) << c.length << "/" << c.shift << "/" << c.period;
        EXPECT_EQ(w.xFirst, e.xFirst) << c.length << "/" << c.shift << "/" << c.period;
        EXPECT_EQ(w.xLast, e.xLast) << c.length << "/" << c.shift << "/" << c.period;
        EXPECT_EQ(w.yFirst, e.yFirst) << c.length << "/" << c.shift << "/" << c.period;
        EXPECT_EQ(w.yLast, e.yLast) << c.length << "/" << c.shift << "/" << c.period;
        EXPECT_EQ(w.guarded, e.guarded) << c.length << "/" << c.shift << "/" << c.period;
    }
}

// The stand-in: records each call and returns a value that encodes it.
struct Call {
    const double* x;
    std::int32_t xForward;
    const double* y;
    std::int32_t yForward;
    std::int32_t length, shift, period, output;
};
std::vector<Call> calls;

double Encode(std::int32_t measure, std::int32_t shift, std::int32_t output) {
    return measure * 1e6 + shift * 100.0 + output;
}

template <int MEASURE>
double DUOSTAT_CALL Recording(const double* x, std::int32_t xForward, const double* y, std::int32_t yForward,
                              std::int32_t length, std::int32_t shift, std::int32_t period, std::int32_t output) {
    calls.push_back(Call{x, xForward, y, yForward, length, shift, period, output});
    return Encode(MEASURE, shift, output);
}

TEST(Evaluate, OneCallPerCellAndNaNWhereTheFunctionIsMissing) {
    Exports exports;
    exports.functions[1] = Recording<1>;  // Kendall only
    const std::vector<Cell> cells = {{0, 0}, {1, 3}, {1, 0}};
    const std::vector<double> x(7, 1.0), y(7, 2.0);
    calls.clear();
    const std::vector<double> values = Evaluate(exports, cells, x, y, CallShape{1, 5, false, true});
    ASSERT_EQ(values.size(), 3u);
    EXPECT_TRUE(std::isnan(values[0]));
    EXPECT_TRUE(SameBits(values[1], Encode(1, 1, 3)));
    EXPECT_TRUE(SameBits(values[2], Encode(1, 1, 0)));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].xForward, 0);
    EXPECT_NE(calls[0].yForward, 0);
    EXPECT_EQ(calls[0].length, 7);
    EXPECT_EQ(calls[0].period, 5);
}

}  // namespace

namespace {

struct ShapeCase {
    std::int32_t length, shift, period;
    bool rolling;
    const char* message;  // null: accepted
};

// The guard is the library's answer to "too few values", not a measurement:
// the program refuses such a call rather than print it.
TEST(RequireMeasurableWindow, RefusesWhatTheLibraryWouldGuard) {
    const ShapeCase cases[] = {
        {6, 0, 6, false, nullptr},
        {6, 4, 9, false, nullptr},  // n = 2
        {6, 5, 9, true, nullptr},   // a rolling run from the last row: its one position is guarded
        {5, 0, 5, false, "d.csv: 5 rows of data: the measures need at least 6 (and a window of at least 2 pairs)"},
        {1, 0, 5, true, "d.csv: 1 row of data: the measures need at least 6 (and a window of at least 2 pairs)"},
        {6, 5, 9, false, "--shift 5 leaves a window of 1 pair: the measures need at least 2"},
        {11, 11, 3, true, "--shift 11 is past the last of the 11 rows of data"},
        {11, 40, 3, false, "--shift 40 is past the last of the 11 rows of data"},
    };
    for (const ShapeCase& c : cases) {
        const CallShape shape{c.shift, c.period, true, true};
        try {
            RequireMeasurableWindow("d.csv", c.length, shape, c.rolling);
            EXPECT_EQ(c.message, nullptr) << "accepted: " << c.message;
        } catch (const Failure& f) {
            ASSERT_NE(c.message, nullptr) << "refused: " << f.what();
            EXPECT_EQ(f.status, EXIT_BAD_INPUT);
            EXPECT_EQ(std::string(f.what()), c.message);
        }
    }
}

}  // namespace
