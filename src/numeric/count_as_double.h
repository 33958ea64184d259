// The conversion of the library's 64-bit integer counts to double.
#ifndef DUOSTAT_NUMERIC_COUNT_AS_DOUBLE_H
#define DUOSTAT_NUMERIC_COUNT_AS_DOUBLE_H

#include <cstdint>

namespace duostat {

// A count as the nearest double, formed in SSE2 arithmetic on every target
// (Kendall's pair counts, Spearman's tie sums and squared rank differences).
// 32-bit x86 has no SSE2 conversion of a 64-bit integer, and the compiler's
// x87 one rounds by the host's x87 rounding control, which the library
// neither reads nor sets: counts above 2^53 (windows of some 134 million
// values) would then depend on the host. The count is cut into a signed top
// and two 21-bit pieces, each converted exactly; the first sum is exact (a
// multiple of 2^21 with at most 42 significant bits) and the last rounds
// once, to nearest, as a direct conversion does.
inline double CountAsDouble(std::int64_t count) {
    const double high = static_cast<std::int32_t>(count >> 42);
    const double middle = static_cast<std::int32_t>((count >> 21) & 0x1FFFFF);
    const double low = static_cast<std::int32_t>(count & 0x1FFFFF);
    return (high * 4398046511104.0 + middle * 2097152.0) + low;
}

}  // namespace duostat

#endif
