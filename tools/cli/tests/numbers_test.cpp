// Reading fields as strtod does, and printing doubles in their shortest
// round-trip form. Expected values are C++ literals, which the compiler
// rounds correctly, and forms worked out by hand from the %.15g / %.16g /
// %.17g rule.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "numbers.h"
#include "test_support.h"

namespace {

using namespace duostat_cli;
using duostat_test::Inf;
using duostat_test::NaN;
using duostat_test::SameBits;

struct NumberCase {
    const char* text;
    NumberStatus status;
    double value;  // when Ok
};

const NumberCase NUMBER_CASES[] = {
    {"0.1", NumberStatus::Ok, 0.1},
    {"-0", NumberStatus::Ok, -0.0},
    {"+5", NumberStatus::Ok, 5.0},
    {"2.5e-3", NumberStatus::Ok, 2.5e-3},
    {"0x1.8p1", NumberStatus::Ok, 3.0},
    {"nan", NumberStatus::Ok, NaN},
    {"NaN", NumberStatus::Ok, NaN},
    {"inf", NumberStatus::Ok, Inf},
    {"-INF", NumberStatus::Ok, -Inf},
    {"Infinity", NumberStatus::Ok, Inf},
    {"2.2250738585072011e-308", NumberStatus::Ok, 2.2250738585072011e-308},  // just below the smallest normal
    {"4.9406564584124654e-324", NumberStatus::Ok, 4.9406564584124654e-324},  // the smallest subnormal
    {"1.7976931348623157e308", NumberStatus::Ok, 1.7976931348623157e308},
    {"9007199254740993", NumberStatus::Ok, 9007199254740992.0},  // 2^53 + 1 rounds to even
    {"1e999", NumberStatus::Overflow, 0},
    {"-1e999", NumberStatus::Overflow, 0},
    {"1e-400", NumberStatus::Underflow, 0},
    {"", NumberStatus::NotANumber, 0},
    {" 1", NumberStatus::NotANumber, 0},
    {"1 ", NumberStatus::NotANumber, 0},
    {"1,5", NumberStatus::NotANumber, 0},
    {"1.5e", NumberStatus::NotANumber, 0},
    {"0x", NumberStatus::NotANumber, 0},
    {"abc", NumberStatus::NotANumber, 0},
    {"--1", NumberStatus::NotANumber, 0},
};

TEST(ParseNumber, ReadsWholeFieldsAsStrtodDoes) {
    for (const NumberCase& c : NUMBER_CASES) {
        double value = 12345.0;
        EXPECT_EQ(ParseNumber(c.text, value), c.status) << '"' << c.text << '"';
        if (c.status == NumberStatus::Ok) {
            EXPECT_TRUE(SameBits(value, c.value)) << '"' << c.text << '"';
        } else {
            EXPECT_EQ(value, 12345.0) << "value changed for \"" << c.text << '"';
        }
    }
    // A NUL inside the field is not the field's end.
    double value = 0;
    EXPECT_EQ(ParseNumber(std::string("1\0" "2", 3), value), NumberStatus::NotANumber);
}

struct TextCase {
    double value;
    const char* text;
};

const TextCase TEXT_CASES[] = {
    {0.0, "0"},
    {-0.0, "-0"},
    {100.0, "100"},
    {0.1, "0.1"},
    {-2.5, "-2.5"},
    {1.0 / 3.0, "0.3333333333333333"},           // 16 digits
    {0.1 + 0.2, "0.30000000000000004"},           // 17 digits
    {123456789012345680.0, "1.2345678901234568e+17"},
    {1e21, "1e+21"},
    {2.5e-7, "2.5e-07"},
    {4.9406564584124654e-324, "4.94065645841247e-324"},  // 15 digits already read back
    {1.7976931348623157e308, "1.7976931348623157e+308"},  // the 15- and 16-digit forms overflow
    {9.504611470732883e+16, "9.504611470732883e+16"},    // 16 digits need the exponent form
    {NaN, "nan"},
    {-NaN, "nan"},
    {Inf, "inf"},
    {-Inf, "-inf"},
};

TEST(ShortestText, TakesTheFirstOfFifteenSixteenSeventeenDigitsThatReadsBack) {
    for (const TextCase& c : TEXT_CASES) {
        EXPECT_EQ(ShortestText(c.value), c.text) << duostat_test::Show(c.value);
    }
}

// Significant digits of a %g form: those of the mantissa, without sign,
// point, leading zeros or exponent.
std::size_t SignificantDigits(const std::string& text) {
    std::string digits;
    for (char c : text.substr(0, text.find('e'))) {
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
    }
    return digits.size();
}

TEST(ShortestText, EveryFiniteDoubleReadsBackToItsBits) {
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        const std::string text = ShortestText(value);
        EXPECT_TRUE(SameBits(std::strtod(text.c_str(), nullptr), value)) << text;
        EXPECT_LE(SignificantDigits(text), 17u) << text;
    }
}

struct IntegerCase {
    const char* text;
    bool ok;
    std::int32_t value;
};

const IntegerCase INTEGER_CASES[] = {
    {"0", true, 0},          {"17", true, 17},         {"+3", true, 3},
    {"-4", true, -4},        {"007", true, 7},         {"2147483647", true, 2147483647},
    {"-2147483648", true, INT32_MIN},
    {"2147483648", false, 0}, {"99999999999999999999", false, 0},
    {"", false, 0},          {"-", false, 0},          {"1.5", false, 0},
    {"1e3", false, 0},       {" 4", false, 0},         {"4 ", false, 0},
    {"0x10", false, 0},      {"abc", false, 0},
};

TEST(ParseInteger, AcceptsOnlyDecimalIntegersInThe32BitRange) {
    for (const IntegerCase& c : INTEGER_CASES) {
        std::int32_t value = -99;
        EXPECT_EQ(ParseInteger(c.text, value), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

}  // namespace
