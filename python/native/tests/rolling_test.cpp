// The rolling helper against one call of the export per shift, linked with
// the library as a host links it: natively, and on Windows through the
// __stdcall function pointers that the Python module hands over (under Wine
// here). Every result must be the bits of the single call, whatever the
// number of threads, and the series must be left as they were.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "exports.h"
#include "rolling.h"

namespace {

using duostat_test::Bits;
using duostat_test::EXPORTS;

struct Series {
    const char* label;
    std::vector<double> x;
    std::vector<double> y;
};

std::vector<Series> TestSeries() {
    std::mt19937 generator(12);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> small(0, 4);
    std::vector<Series> all;
    for (int length : {1, 5, 6, 7, 40}) {
        Series series{"normal", {}, {}};
        for (int i = 0; i < length; ++i) {
            series.x.push_back(normal(generator));
            series.y.push_back(normal(generator));
        }
        all.push_back(series);
    }
    Series ties{"ties", {}, {}};
    for (int i = 0; i < 30; ++i) {
        ties.x.push_back(small(generator));
        ties.y.push_back(small(generator));
    }
    all.push_back(ties);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    all.push_back({"NaN and infinity",
                   {1.0, nan, 3.0, 4.0, inf, 6.0, 7.0, 8.0, -inf, 10.0, 2.0, 5.0},
                   {2.0, 1.0, 4.0, 3.0, 6.0, 5.0, -inf, 7.0, 10.0, 9.0, nan, 1.0}});
    return all;
}

void ExpectSingleCallBits(const duostat_test::Export& measure, const Series& series, int32_t xForward, int32_t yForward,
                          int32_t period, int32_t output, int32_t jobs) {
    const int32_t length = static_cast<int32_t>(series.x.size());
    const std::vector<double> x = series.x;
    const std::vector<double> y = series.y;
    std::vector<double> results(series.x.size(), -12345.0);
    DuostatRolling(measure.function, x.data(), xForward, y.data(), yForward, length, period, output, results.data(),
                   jobs);
    for (int32_t shift = 0; shift < length; ++shift) {
        const double expected = measure.function(x.data(), xForward, y.data(), yForward, length, shift, period, output);
        ASSERT_EQ(Bits(results[shift]), Bits(expected))
            << measure.name << " " << series.label << " length " << length << " flags " << xForward << "," << yForward
            << " period " << period << " output " << output << " jobs " << jobs << " shift " << shift << ": "
            << results[shift] << ", single call " << expected;
    }
    for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_EQ(Bits(x[i]), Bits(series.x[i]));
        ASSERT_EQ(Bits(y[i]), Bits(series.y[i]));
    }
}

TEST(RollingHelper, EveryExportOutputDirectionAndPeriodGivesTheSingleCallBits) {
    for (const Series& series : TestSeries()) {
        for (const auto& measure : EXPORTS) {
            for (int32_t output = 0; output <= measure.lastOutput; ++output) {
                for (int32_t flags = 0; flags < 4; ++flags) {
                    for (int32_t period : {-1, 0, 1, 2, 5, 20, std::numeric_limits<int32_t>::max()}) {
                        ExpectSingleCallBits(measure, series, flags & 1, (flags >> 1) & 1, period, output, 3);
                    }
                }
            }
        }
    }
}

// Named for the concurrency suites, which the ThreadSanitizer build runs.
TEST(Concurrency, TheRollingHelperGivesTheSameBitsOnAnyNumberOfThreads) {
    // Long enough for many threads and many chunks each, with windows of
    // each of Kendall's procedures (pair loop up to 191 values, merge count
    // beyond).
    std::mt19937 generator(13);
    std::normal_distribution<double> normal;
    Series series{"long", {}, {}};
    for (int i = 0; i < 12000; ++i) {
        series.x.push_back(normal(generator));
        series.y.push_back(std::round(normal(generator) * 10.0) / 10.0);
    }
    struct Case {
        int measure;
        int32_t period;
        int32_t output;
    };
    for (const Case& c : {Case{1, 20, 2}, Case{0, 100, 3}, Case{0, 250, 0}, Case{2, 30, 5}}) {
        for (int32_t jobs : {1, 3, 64}) {
            ExpectSingleCallBits(EXPORTS[c.measure], series, 0, 0, c.period, c.output, jobs);
        }
    }
}

TEST(RollingHelper, WritesNothingWithoutAMeasureResultsOrValues) {
    std::vector<double> x(10, 1.0), y(10, 2.0), results(10, -7.0);
    DuostatRolling(nullptr, x.data(), 1, y.data(), 1, 10, 5, 0, results.data(), 2);
    DuostatRolling(EXPORTS[1].function, x.data(), 1, y.data(), 1, 0, 5, 0, results.data(), 2);
    DuostatRolling(EXPORTS[1].function, x.data(), 1, y.data(), 1, -3, 5, 0, results.data(), 2);
    DuostatRolling(EXPORTS[1].function, x.data(), 1, y.data(), 1, 10, 5, 0, nullptr, 2);
    for (double value : results) {
        EXPECT_EQ(value, -7.0);
    }
}

}  // namespace
