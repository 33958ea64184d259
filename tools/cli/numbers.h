// Numbers as text, both ways: reading a field exactly and independently of
// the locale (std::from_chars), and printing a double in the shortest form
// that reads back to the same bits (std::to_chars).
#ifndef DUOSTAT_CLI_NUMBERS_H
#define DUOSTAT_CLI_NUMBERS_H

#include <cstdint>
#include <string>
#include <string_view>

namespace duostat_cli {

enum class NumberStatus {
    Ok,
    NotANumber,  // empty, or not a number from its first character to its last
    Overflow,    // beyond the largest double: it could only be read as an infinity
    Underflow,   // non-zero, but below half the smallest subnormal: it could only be read as 0
};

// Reads the whole of `text` as a double, correctly rounded to nearest, with
// '.' as the decimal point whatever the locale. Accepted: an optional sign
// ('+' or '-'), then a decimal number with an optional exponent ("2.5e-3",
// ".5", "5."), a hexadecimal one with the prefix 0x or 0X and an optional
// binary exponent ("0x1.8p1"), "inf" or "infinity", or "nan" with an
// optional "(chars)", in any case. These are the forms that the C library's
// strtod reads in the "C" locale. Leading or trailing white space is not
// accepted (fields arrive trimmed). Subnormal values are accepted; values
// that could only become an infinity or zero are not, so that no field
// silently becomes a different number. `value` is set only when the result
// is Ok. Does not allocate.
NumberStatus ParseNumber(std::string_view text, double& value);

// The same with a decimal comma instead of the point when `decimalComma`:
// "1,5" reads as 1.5, and a field holding a '.' is NotANumber (no digit
// grouping is accepted, so that "1.234" is never silently 1234 or 1.234).
NumberStatus ParseDecimal(std::string_view text, bool decimalComma, double& value);

// True for the texts that stand for a missing value: an empty field, and
// NA, NaN, N/A and null in any case. (Any other text that reads as a NaN,
// such as "-nan", is a missing value too, by its value.)
bool IsMissingText(std::string_view text);

// The longest text that WriteShortest writes.
constexpr std::size_t SHORTEST_TEXT_MAX = 32;

// Writes the shortest text that ParseNumber reads back to the same bits
// (one std::to_chars call: fixed or exponent form, whichever is shorter,
// "-0" for negative zero, "1e+21", "2.5e-07"), or "nan", "inf" and "-inf"
// for the values that are not finite (every NaN as "nan"). `out` must have
// room for SHORTEST_TEXT_MAX characters; returns the end of what was
// written. No terminating NUL is written.
char* WriteShortest(char* out, double value);

// WriteShortest as a string.
std::string ShortestText(double value);

// A decimal integer with an optional sign, within the signed 32-bit range.
// Returns false for anything else (empty, "1.5", "1e3", " 4", "3000000000").
bool ParseInteger(const std::string& text, std::int32_t& value);

}  // namespace duostat_cli

#endif
