// Helpers shared by the test suites: bitwise and ULP comparison of doubles,
// with NaN equal to NaN, and failure messages that show both values in
// hexadecimal floating point.
#ifndef DUOSTAT_TEST_SUPPORT_H
#define DUOSTAT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "bits.h"

namespace duostat_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

inline std::string Show(double v) {
    char text[96];
    std::snprintf(text, sizeof text, "%.17g (%a)", v, v);
    return text;
}

// Distance in units in the last place between two non-NaN doubles, through
// the ordered integer image of their bit patterns (so -0 and +0 are 0 apart).
inline std::uint64_t UlpDistance(double a, double b) {
    auto ordered = [](double v) {
        const std::int64_t i = static_cast<std::int64_t>(Bits(v));
        return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
    };
    const std::int64_t ia = ordered(a);
    const std::int64_t ib = ordered(b);
    return ia > ib ? static_cast<std::uint64_t>(ia) - static_cast<std::uint64_t>(ib)
                   : static_cast<std::uint64_t>(ib) - static_cast<std::uint64_t>(ia);
}

// The same bits, except that any NaN matches any NaN.
inline ::testing::AssertionResult SameBits(double actual, double expected) {
    if (std::isnan(actual) && std::isnan(expected)) return ::testing::AssertionSuccess();
    if (Bits(actual) == Bits(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "actual " << Show(actual) << ", expected " << Show(expected);
}

inline ::testing::AssertionResult WithinUlps(double actual, double expected, std::uint64_t ulps) {
    if (std::isnan(actual) && std::isnan(expected)) return ::testing::AssertionSuccess();
    if (!std::isnan(actual) && !std::isnan(expected) && UlpDistance(actual, expected) <= ulps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "actual " << Show(actual) << ", expected " << Show(expected) << ", allowed "
                                         << ulps << " ulp";
}

// |actual - expected| <= tolerance * |expected|; NaN matches NaN, and
// infinities must match exactly.
inline ::testing::AssertionResult WithinRelative(double actual, double expected, double tolerance) {
    if (std::isnan(actual) && std::isnan(expected)) return ::testing::AssertionSuccess();
    if (actual == expected) return ::testing::AssertionSuccess();
    if (std::fabs(actual - expected) <= tolerance * std::fabs(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "actual " << Show(actual) << ", expected " << Show(expected)
                                         << ", relative tolerance " << tolerance;
}

}  // namespace duostat_test

#endif
