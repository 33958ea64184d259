#include "measures/window.h"

#include "numeric/elementary.h"

namespace duostat {

bool TakeWindow(const double* x, std::int32_t xForward, const double* y, std::int32_t yForward,
                std::int32_t length, std::int32_t shift, std::int32_t period, Window& window) {
    if (length <= 5 || shift < 0 || x == nullptr || y == nullptr) return false;
    // With length >= 6 and shift >= 0 the difference cannot overflow.
    const std::int32_t available = length - shift;
    const std::int32_t n = available < period ? available : period;
    if (n <= 1) return false;

    const std::ptrdiff_t first = shift;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(length) - 1 - shift;
    window.xBase = xForward != 0 ? x + first : x + last;
    window.yBase = yForward != 0 ? y + first : y + last;
    window.xStep = xForward != 0 ? 1 : -1;
    window.yStep = yForward != 0 ? 1 : -1;
    window.n = n;
    return true;
}

int ClampOutput(std::int32_t output, int largest) {
    if (output <= 0) return 0;
    if (output >= largest) return largest;
    return output;
}

double FisherTransform(double c) {
    const double numerator = (c + 1.0) + TINY;
    const double denominator = (1.0 - c) + TINY;
    return 0.5 * Log(numerator / denominator);
}

}  // namespace duostat
