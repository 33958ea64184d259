// The bit pattern of a double and back, for tests and tools that compare
// results to the bit or walk adjacent doubles.
#ifndef DUOSTAT_TEST_BITS_H
#define DUOSTAT_TEST_BITS_H

#include <cstdint>
#include <cstring>

namespace duostat_test {

inline std::uint64_t Bits(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

inline double FromBits(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace duostat_test

#endif
