// Numbers as text, both ways: reading a field exactly as the C library's
// strtod reads it, and printing a double in the shortest of %.15g, %.16g and
// %.17g that reads back to the same bits.
#ifndef DUOSTAT_CLI_NUMBERS_H
#define DUOSTAT_CLI_NUMBERS_H

#include <cstdint>
#include <string>

namespace duostat_cli {

enum class NumberStatus {
    Ok,
    NotANumber,  // empty, or strtod does not consume the whole text
    Overflow,    // beyond the largest double: strtod would give an infinity
    Underflow,   // non-zero, but below the smallest subnormal: strtod would give 0
};

// Reads the whole of `text` with strtod: decimal and hexadecimal forms,
// "nan", "inf" and "infinity" in any case, with an optional sign. Leading
// white space is not accepted (fields arrive trimmed). Subnormal values are
// accepted; values that strtod can only turn into an infinity or into zero
// are not, so that no field silently becomes a different number. `value` is
// set only when the result is Ok.
NumberStatus ParseNumber(const std::string& text, double& value);

// The shortest of printf's %.15g, %.16g and %.17g forms of `value` that
// strtod reads back to the same bits ("-0" for negative zero); "nan", "inf"
// and "-inf" for the values that are not finite, whatever the C library's
// printf would write for them.
std::string ShortestText(double value);

// A decimal integer with an optional sign, within the signed 32-bit range.
// Returns false for anything else (empty, "1.5", "1e3", " 4", "3000000000").
bool ParseInteger(const std::string& text, std::int32_t& value);

}  // namespace duostat_cli

#endif
