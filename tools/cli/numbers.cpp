#include "numbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace duostat_cli {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// For a number that std::from_chars found out of range: whether it lies
// above 1 in magnitude (so it overflowed) rather than below (underflowed).
// `body` is the number without sign or 0x prefix, already known to be well
// formed; `hex` tells which digits and which exponent letter it has. The
// order of magnitude of its first significant digit plus its exponent
// decides; a value out of range is so far from 1 that nothing finer is needed.
bool AboveOne(std::string_view body, bool hex) {
    const char exponentLetter = hex ? 'p' : 'e';
    std::size_t i = 0;
    long long leading = 0;  // in digits of the mantissa's base
    bool found = false;
    long long integerDigits = 0;
    while (i < body.size() && (hex ? IsHexDigit(body[i]) : IsDigit(body[i]))) {
        if (found || body[i] != '0') {
            found = true;
            ++integerDigits;
        }
        ++i;
    }
    if (found) {
        leading = integerDigits - 1;
    } else if (i < body.size() && body[i] == '.') {
        ++i;
        long long zeros = 0;
        while (i < body.size() && body[i] == '0') {
            ++zeros;
            ++i;
        }
        leading = -(zeros + 1);
    }
    while (i < body.size() && std::tolower(static_cast<unsigned char>(body[i])) != exponentLetter) ++i;
    long long exponent = 0;
    if (i < body.size()) {
        ++i;
        const bool negative = i < body.size() && body[i] == '-';
        if (i < body.size() && (body[i] == '-' || body[i] == '+')) ++i;
        for (; i < body.size() && IsDigit(body[i]); ++i) {
            if (exponent < 1000000000LL) exponent = exponent * 10 + (body[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return (hex ? 4 * leading : leading) + exponent >= 0;
}

}  // namespace

NumberStatus ParseNumber(std::string_view text, double& value) {
    std::size_t start = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        start = 1;
    }
    // After the sign: the 0x prefix and a hexadecimal digit or point, or a
    // character that std::from_chars takes as a number's first (it accepts
    // no '+', and would take a second '-' as the sign).
    const std::string_view rest = text.substr(start);
    const bool hex = rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') &&
                     (IsHexDigit(rest[2]) || rest[2] == '.');
    const std::string_view body = hex ? rest.substr(2) : rest;
    if (body.empty() || body[0] == '+' || body[0] == '-') return NumberStatus::NotANumber;

    double parsed = 0.0;
    const char* const end = body.data() + body.size();
    const std::from_chars_result result =
        std::from_chars(body.data(), end, parsed, hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ptr != end) return NumberStatus::NotANumber;
    if (result.ec == std::errc::result_out_of_range) {
        return AboveOne(body, hex) ? NumberStatus::Overflow : NumberStatus::Underflow;
    }
    if (result.ec != std::errc()) return NumberStatus::NotANumber;
    value = negative ? -parsed : parsed;
    return NumberStatus::Ok;
}

NumberStatus ParseDecimal(std::string_view text, bool decimalComma, double& value) {
    if (!decimalComma) return ParseNumber(text, value);
    if (text.find('.') != std::string_view::npos) return NumberStatus::NotANumber;
    // A copy with the comma made a point; fields longer than the buffer are
    // copied to the heap.
    char buffer[64];
    std::string longer;
    char* copy = buffer;
    if (text.size() > sizeof buffer) {
        longer.assign(text);
        copy = &longer[0];
    } else {
        std::memcpy(buffer, text.data(), text.size());
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (copy[i] == ',') copy[i] = '.';
    }
    return ParseNumber(std::string_view(copy, text.size()), value);
}

bool IsMissingText(std::string_view text) {
    auto is = [&](const char* word) {
        const std::size_t size = std::strlen(word);
        if (text.size() != size) return false;
        for (std::size_t i = 0; i < size; ++i) {
            if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
        }
        return true;
    };
    return text.empty() || is("na") || is("nan") || is("n/a") || is("null");
}

char* WriteShortest(char* out, double value) {
    if (std::isnan(value)) {
        std::memcpy(out, "nan", 3);
        return out + 3;
    }
    // Infinities come out as "inf" and "-inf".
    return std::to_chars(out, out + SHORTEST_TEXT_MAX, value).ptr;
}

std::string ShortestText(double value) {
    char text[SHORTEST_TEXT_MAX];
    return std::string(text, WriteShortest(text, value));
}

bool ParseInteger(const std::string& text, std::int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    std::int64_t magnitude = 0;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (!IsDigit(text[j])) return false;
        magnitude = magnitude * 10 + (text[j] - '0');
        if (magnitude > 2147483648LL) return false;
    }
    const std::int64_t parsed = negative ? -magnitude : magnitude;
    if (parsed < std::numeric_limits<std::int32_t>::min() || parsed > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    value = static_cast<std::int32_t>(parsed);
    return true;
}

}  // namespace duostat_cli
