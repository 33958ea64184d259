// The bits of a double: read and written whole, and the few field
// operations that the library's arithmetic builds on (2^n, the exponent
// field, a significand under another exponent, the high half of a
// significand). Every helper gives the same bits on every target.
//
// The field operations work in SSE2 registers wherever SSE2 is available:
// on 32-bit x86 a 64-bit integer lives in two 32-bit registers, and moving
// it to or from a double goes through memory as two halves, whose
// reassembly by one 64-bit load stalls store forwarding. The std::memcpy
// forms are the portable equivalent; defining DUOSTAT_PORTABLE_BITS
// selects them on x86 too, so that a test can set the two against each
// other.
#ifndef DUOSTAT_SUPPORT_DOUBLE_BITS_H
#define DUOSTAT_SUPPORT_DOUBLE_BITS_H

#include <cstdint>
#include <cstring>

#include "support/target.h"

#if defined(DUOSTAT_HAVE_SSE2) && !defined(DUOSTAT_PORTABLE_BITS)
#define DUOSTAT_SSE2_BITS 1
#include <emmintrin.h>
#endif

namespace duostat {

// A double from its bits, and its bits; the compiler folds constants.
inline double FromBits(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

inline std::uint64_t BitsOf(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

#if defined(DUOSTAT_SSE2_BITS)

// A 64-bit constant as the low lane of an XMM register.
inline __m128d LowLane(std::uint32_t high, std::uint32_t low) {
    return _mm_castsi128_pd(_mm_set_epi32(0, 0, static_cast<int>(high), static_cast<int>(low)));
}

// x with the low 27 bits of its significand cleared: at most 26 significant
// bits, so the product of two such values is exact, and x - HighHalf(x) is
// exact too.
inline double HighHalf(double x) { return _mm_cvtsd_f64(_mm_and_pd(_mm_set_sd(x), LowLane(0xFFFFFFFFu, 0xF8000000u))); }

// The significand field of x under the sign and exponent fields of p (p a
// power of two, so its significand field is zero): for p = 1 the value
// 1.m in [1, 2), for p = 0.5 the value 1.m / 2.
inline double WithExponentOf(double x, double p) {
    const __m128d significand = _mm_and_pd(_mm_set_sd(x), LowLane(0x000FFFFFu, 0xFFFFFFFFu));
    return _mm_cvtsd_f64(_mm_or_pd(significand, _mm_set_sd(p)));
}

// The biased exponent field of x, for x >= +0 (sign bit clear): the
// unbiased exponent plus 1023 for a normal x.
inline int BiasedExponent(double x) { return _mm_cvtsi128_si32(_mm_srli_epi64(_mm_castpd_si128(_mm_set_sd(x)), 52)); }

// 2^n for a normal exponent, n in [-1022, 1023].
inline double TwoTo(int n) { return _mm_cvtsd_f64(_mm_castsi128_pd(_mm_slli_epi64(_mm_cvtsi32_si128(n + 1023), 52))); }

#else  // portable: the same bits through std::memcpy

inline double HighHalf(double x) { return FromBits(BitsOf(x) & 0xFFFFFFFFF8000000ULL); }

inline double WithExponentOf(double x, double p) { return FromBits((BitsOf(x) & 0x000FFFFFFFFFFFFFULL) | BitsOf(p)); }

inline int BiasedExponent(double x) { return static_cast<int>(BitsOf(x) >> 52); }

inline double TwoTo(int n) { return FromBits(static_cast<std::uint64_t>(n + 1023) << 52); }

#endif

}  // namespace duostat

#endif  // DUOSTAT_SUPPORT_DOUBLE_BITS_H
