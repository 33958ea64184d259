// Reading fields exactly (std::from_chars, with the forms that strtod
// reads), and printing doubles in their shortest round-trip form
// (std::to_chars). Expected values are C++ literals, which the compiler
// rounds correctly, and the C library's strtod, which reads correctly
// rounded in the "C" locale in which the tests run; expected texts are the
// shortest forms worked out by hand.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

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
    // Sign forms that std::from_chars alone would get wrong: it takes no
    // '+', and after a sign removed here it would take another.
    {"+-1", NumberStatus::NotANumber, 0},
    {"-+1", NumberStatus::NotANumber, 0},
    {"++1", NumberStatus::NotANumber, 0},
    {"+", NumberStatus::NotANumber, 0},
    {"-", NumberStatus::NotANumber, 0},
    {"+inf", NumberStatus::Ok, Inf},
    {"-nan", NumberStatus::Ok, NaN},
    {"nan(1a)", NumberStatus::Ok, NaN},
    {".5", NumberStatus::Ok, 0.5},
    {"5.", NumberStatus::Ok, 5.0},
    {".", NumberStatus::NotANumber, 0},
    {"1E3", NumberStatus::Ok, 1000.0},
    // Hexadecimal: the prefix is read here, the digits by std::from_chars.
    {"-0x1p3", NumberStatus::Ok, -8.0},
    {"+0X.8P1", NumberStatus::Ok, 1.0},
    {"0x10", NumberStatus::Ok, 16.0},
    {"0x1p-1074", NumberStatus::Ok, 4.9406564584124654e-324},
    {"0x1p1024", NumberStatus::Overflow, 0},
    {"-0x1p-1076", NumberStatus::Underflow, 0},
    {"0x-1", NumberStatus::NotANumber, 0},
    {"0x+1", NumberStatus::NotANumber, 0},
    {"0xinf", NumberStatus::NotANumber, 0},
    {"0xg", NumberStatus::NotANumber, 0},
    {"1p3", NumberStatus::NotANumber, 0},
    // Overflow and underflow told apart by the order of magnitude, whatever
    // the exponent says alone.
    {"0.0001e-330", NumberStatus::Underflow, 0},
    {"0.000000000000000000000000000001e-300", NumberStatus::Underflow, 0},
    {"100000e305", NumberStatus::Overflow, 0},
    {"1e99999999999999999999", NumberStatus::Overflow, 0},
    {"1e-99999999999999999999", NumberStatus::Underflow, 0},
    {"2.4703282292062328e-324", NumberStatus::Ok, 4.9406564584124654e-324},  // just above half the smallest subnormal
    {"2.4703282292062327e-324", NumberStatus::Underflow, 0},
    {"0e-999", NumberStatus::Ok, 0.0},  // zero is exact, not an underflow
    {"-0e999", NumberStatus::Ok, -0.0},
};

TEST(ParseNumber, ReadsWholeFieldsInTheFormsThatStrtodReads) {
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
    EXPECT_EQ(ParseNumber(std::string("1\0"
                                      "2",
                                      3),
                          value),
              NumberStatus::NotANumber);
    // Only the view is read: a number followed by more characters in memory.
    const char* digits = "12345";
    EXPECT_EQ(ParseNumber(std::string_view(digits, 2), value), NumberStatus::Ok);
    EXPECT_EQ(value, 12.0);
}

// strtod as the reference: the C library reads correctly rounded in the
// "C" locale. Texts of random doubles in several forms, and long random
// decimal mantissas with exponents around the ends of the range, where
// rounding is hardest.
TEST(ParseNumber, GivesTheBitsThatStrtodGives) {
    std::mt19937_64 random(7031);
    char text[512];
    auto compare = [&](const char* t) {
        char* end = nullptr;
        errno = 0;
        const double expected = std::strtod(t, &end);
        ASSERT_EQ(*end, '\0') << t;
        double value = 0;
        const NumberStatus status = ParseNumber(t, value);
        if (errno == ERANGE && (std::isinf(expected) || expected == 0.0)) {
            EXPECT_EQ(status, std::isinf(expected) ? NumberStatus::Overflow : NumberStatus::Underflow) << t;
        } else {
            ASSERT_EQ(status, NumberStatus::Ok) << t;
            EXPECT_TRUE(SameBits(value, expected)) << t;
        }
    };
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        std::snprintf(text, sizeof text, "%.17g", v);
        compare(text);
        std::snprintf(text, sizeof text, "%.*e", static_cast<int>(random() % 20), v);
        compare(text);
        std::snprintf(text, sizeof text, "%a", v);
        compare(text);
    }
    for (int i = 0; i < 20000; ++i) {
        std::string t = random() % 2 ? "-" : "";
        const int digits = 1 + static_cast<int>(random() % 40);
        for (int d = 0; d < digits; ++d) {
            t += static_cast<char>('0' + random() % 10);
            if (d == 0) t += '.';
        }
        const int exponents[] = {-330, -310, -20, 0, 20, 290, 300};
        const int exponent = exponents[random() % 7] + static_cast<int>(random() % 20);
        t += "e" + std::to_string(exponent);
        compare(t.c_str());
    }
}

struct TextCase {
    double value;
    const char* text;
};

const TextCase TEXT_CASES[] = {
    {0.0, "0"},
    {-0.0, "-0"},
    {100.0, "100"},
    {100000.0, "1e+05"},  // five characters where "100000" has six
    {123456.0, "123456"},
    {0.1, "0.1"},
    {0.001, "0.001"},  // as short as "1e-03": the fixed form
    {0.0001, "1e-04"},
    {-2.5, "-2.5"},
    {1.0 / 3.0, "0.3333333333333333"},             // 16 digits
    {0.1 + 0.2, "0.30000000000000004"},            // 17 digits
    {123456789012345680.0, "123456789012345680"},  // shorter than 1.2345678901234568e+17
    {9.504611470732883e+16, "95046114707328832"},  // a fixed form has the exact digits
    {1e21, "1e+21"},
    {2.5e-7, "2.5e-07"},
    {4.9406564584124654e-324, "5e-324"},  // the smallest subnormal needs one digit
    {2.2250738585072014e-308, "2.2250738585072014e-308"},
    {1.7976931348623157e308, "1.7976931348623157e+308"},
    {NaN, "nan"},
    {-NaN, "nan"},
    {Inf, "inf"},
    {-Inf, "-inf"},
};

TEST(ShortestText, IsTheShortestFormThatReadsBack) {
    for (const TextCase& c : TEXT_CASES) {
        EXPECT_EQ(ShortestText(c.value), c.text) << duostat_test::Show(c.value);
    }
}

// Significant digits of a fixed or exponent form: those of the mantissa,
// without sign, point, exponent, or leading and trailing zeros.
std::size_t SignificantDigits(const std::string& text) {
    std::string digits;
    for (char c : text.substr(0, text.find('e'))) {
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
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
        double back = 0;
        EXPECT_EQ(ParseNumber(text, back), NumberStatus::Ok) << text;
        EXPECT_TRUE(SameBits(back, value)) << text;
        // The fewest significant digits that read back, found by trying
        // each number of them in printf's exponent form.
        char shortest[40];
        for (int precision = 0; precision <= 16; ++precision) {
            std::snprintf(shortest, sizeof shortest, "%.*e", precision, value);
            if (SameBits(std::strtod(shortest, nullptr), value)) break;
        }
        if (text.find_first_of(".e") == std::string::npos) {
            // An integer in fixed form, with all its exact digits: never
            // longer than the exponent form.
            EXPECT_LE(text.size(), std::strlen(shortest)) << text << " and " << shortest;
        } else {
            EXPECT_EQ(SignificantDigits(text), SignificantDigits(shortest)) << text << " and " << shortest;
            EXPECT_LE(text.size(), std::strlen(shortest)) << text << " and " << shortest;
        }
    }
}

struct IntegerCase {
    const char* text;
    bool ok;
    std::int32_t value;
};

const IntegerCase INTEGER_CASES[] = {
    {"0", true, 0},
    {"17", true, 17},
    {"+3", true, 3},
    {"-4", true, -4},
    {"007", true, 7},
    {"2147483647", true, 2147483647},
    {"-2147483648", true, INT32_MIN},
    {"2147483648", false, 0},
    {"99999999999999999999", false, 0},
    {"", false, 0},
    {"-", false, 0},
    {"1.5", false, 0},
    {"1e3", false, 0},
    {" 4", false, 0},
    {"4 ", false, 0},
    {"0x10", false, 0},
    {"abc", false, 0},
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

// With a decimal comma the comma is the decimal point and a point is not
// accepted; otherwise ParseDecimal is ParseNumber.
TEST(ParseDecimal, ReadsACommaAsThePointOnlyWhenAsked) {
    const struct {
        const char* text;
        bool comma;
        NumberStatus status;
        double value;
    } cases[] = {
        {"1,5", true, NumberStatus::Ok, 1.5},
        {"-0,1", true, NumberStatus::Ok, -0.1},
        {"2,5e-3", true, NumberStatus::Ok, 2.5e-3},
        {"17", true, NumberStatus::Ok, 17.0},
        {"1.5", true, NumberStatus::NotANumber, 0},
        {"1.234,5", true, NumberStatus::NotANumber, 0},  // no digit grouping
        {"1,2,3", true, NumberStatus::NotANumber, 0},
        {"1e999", true, NumberStatus::Overflow, 0},
        {"1,5", false, NumberStatus::NotANumber, 0},
        {"1.5", false, NumberStatus::Ok, 1.5},
        {"0,30000000000000004441", true, NumberStatus::Ok, 0.30000000000000004},
    };
    for (const auto& c : cases) {
        double value = -99;
        EXPECT_EQ(ParseDecimal(c.text, c.comma, value), c.status) << c.text << (c.comma ? " (comma)" : " (point)");
        if (c.status == NumberStatus::Ok) {
            EXPECT_TRUE(SameBits(value, c.value)) << c.text;
        }
    }
    // A field longer than the copy's buffer on the stack.
    const std::string longer = "0," + std::string(100, '1');
    double value = 0;
    ASSERT_EQ(ParseDecimal(longer, true, value), NumberStatus::Ok);
    EXPECT_TRUE(SameBits(value, std::strtod(("0." + std::string(100, '1')).c_str(), nullptr)));
}

TEST(IsMissingText, BlankAndTheUsualWordsInAnyCase) {
    for (const char* text : {"", "NA", "na", "nA", "NaN", "nan", "NAN", "N/A", "n/a", "null", "NULL", "Null"}) {
        EXPECT_TRUE(IsMissingText(text)) << text;
    }
    for (const char* text : {"0", " ", "none", "N.A.", "nul", "nulls", "NA ", "-", "inf", "#N/A"}) {
        EXPECT_FALSE(IsMissingText(text)) << text;
    }
}

}  // namespace
