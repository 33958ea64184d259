#include "numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace duostat_cli {

NumberStatus ParseNumber(const std::string& text, double& value) {
    if (text.empty() || std::strchr(" \t\r\n\v\f", text[0]) != nullptr) return NumberStatus::NotANumber;
    // strtod stops at an embedded NUL; the whole field must still be consumed.
    if (text.find('\0') != std::string::npos) return NumberStatus::NotANumber;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(begin, &end);
    if (end != begin + text.size()) return NumberStatus::NotANumber;
    if (errno == ERANGE) {
        // ERANGE also flags subnormal results, which are exact enough to keep.
        if (std::isinf(parsed)) return NumberStatus::Overflow;
        if (parsed == 0.0) return NumberStatus::Underflow;
    }
    value = parsed;
    return NumberStatus::Ok;
}

std::string ShortestText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[40];
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        const double back = std::strtod(text, nullptr);
        if (std::memcmp(&back, &value, sizeof value) == 0) break;
    }
    // %.17g always reads back; the loop has left that form in `text` if no
    // shorter one did.
    return text;
}

bool ParseInteger(const std::string& text, std::int32_t& value) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return false;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') return false;
    }
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || parsed < std::numeric_limits<std::int32_t>::min() ||
        parsed > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    value = static_cast<std::int32_t>(parsed);
    return true;
}

}  // namespace duostat_cli
