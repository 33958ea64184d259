// The vector operations that the rolling kernels are written in, one struct
// per instruction set, all with the same members:
//   D, I, LANES     a vector of LANES doubles, and of LANES 64-bit integers;
//   Load, Splat     doubles from memory (unaligned), one double in each lane;
//   LoadI, StoreI   64-bit integers from and to memory (unaligned);
//   Lt, Le, Eq      a < b, a <= b, a == b: all ones in a lane where true,
//                   false where either is a NaN;
//   Neq             a != b, true where either is a NaN;
//   Unord, IsInf    either is a NaN; |a| is infinite;
//   And, Or, Xor    bitwise; AndNot(a, b) = ~a & b;
//   Add, Sub, Sum   64-bit lane arithmetic and the sum of the lanes;
//   Add32, SumHalves  32-bit lane addition, and the sums of the low and of
//                   the high 32-bit halves of the 64-bit lanes (each half
//                   a signed 32-bit number);
//   Square32        the square of each lane's value, which must lie in
//                   (-2^31, 2^31), as a 64-bit integer;
//   AddD ... DivD   the IEEE double operations, lane by lane; StoreD.
// A true condition is -1 as an integer, so subtracting it counts.
#ifndef DUOSTAT_ENGINE_ROLLING_VECTOR_OPS_H
#define DUOSTAT_ENGINE_ROLLING_VECTOR_OPS_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine_seam.h"

#if defined(DUOSTAT_HAVE_SSE2)
#include <emmintrin.h>
#endif

// AVX2 beside the baseline, in functions of their own, on x86-64 with GCC
// or Clang (whose target attribute allows it without building the whole
// engine for AVX2). Not in WebAssembly, whose SSE2 is a translation.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
#define DUOSTAT_ENGINE_HAVE_AVX2 1
#define DUOSTAT_AVX2_TARGET __attribute__((target("avx2")))
#include <immintrin.h>
#endif

#if defined(__aarch64__) || defined(_M_ARM64)
#define DUOSTAT_ENGINE_HAVE_NEON 1
#include <arm_neon.h>
#endif

// Unrolls the loop that follows (a few iterations over vector registers).
#if defined(__GNUC__)
#define DUOSTAT_UNROLL _Pragma("GCC unroll 8")
#else
#define DUOSTAT_UNROLL
#endif

namespace duostat_engine {

struct ScalarOps {
    using D = double;
    using I = std::int64_t;
    static constexpr int LANES = 1;
    static D Load(const double* p) { return *p; }
    static D Splat(double v) { return v; }
    static I LoadI(const std::int64_t* p) { return *p; }
    static void StoreI(std::int64_t* p, I v) { *p = v; }
    static I Lt(D a, D b) { return -static_cast<I>(a < b); }
    static I Le(D a, D b) { return -static_cast<I>(a <= b); }
    static I Eq(D a, D b) { return -static_cast<I>(a == b); }
    static I Neq(D a, D b) { return -static_cast<I>(a != b); }
    static I Unord(D a, D b) { return -static_cast<I>((a != a) | (b != b)); }
    static I IsInf(D a) { return -static_cast<I>(std::fabs(a) == HUGE_VAL); }
    static I And(I a, I b) { return a & b; }
    static I Or(I a, I b) { return a | b; }
    static I Xor(I a, I b) { return a ^ b; }
    static I AndNot(I a, I b) { return ~a & b; }
    static I Add(I a, I b) { return a + b; }
    static I Sub(I a, I b) { return a - b; }
    static I ZeroI() { return 0; }
    static std::int64_t Sum(I a) { return a; }
    static I Add32(I a, I b) {
        const std::uint64_t ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
        const std::uint32_t low = static_cast<std::uint32_t>(ua) + static_cast<std::uint32_t>(ub);
        const std::uint32_t high = static_cast<std::uint32_t>(ua >> 32) + static_cast<std::uint32_t>(ub >> 32);
        return static_cast<I>((static_cast<std::uint64_t>(high) << 32) | low);
    }
    static void SumHalves(I a, std::int64_t& low, std::int64_t& high) {
        const std::uint64_t u = static_cast<std::uint64_t>(a);
        low = static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
        high = static_cast<std::int32_t>(static_cast<std::uint32_t>(u >> 32));
    }
    static I Square32(I a) { return a * a; }
    static D ZeroD() { return 0.0; }
    static D AddD(D a, D b) { return a + b; }
    static D SubD(D a, D b) { return a - b; }
    static D MulD(D a, D b) { return a * b; }
    static D DivD(D a, D b) { return a / b; }
    static void StoreD(double* p, D v) { *p = v; }
};

#if defined(DUOSTAT_HAVE_SSE2)
struct Sse2Ops {
    using D = __m128d;
    using I = __m128i;
    static constexpr int LANES = 2;
    static D Load(const double* p) { return _mm_loadu_pd(p); }
    static D Splat(double v) { return _mm_set1_pd(v); }
    static I LoadI(const std::int64_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void StoreI(std::int64_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static I Lt(D a, D b) { return _mm_castpd_si128(_mm_cmplt_pd(a, b)); }
    static I Le(D a, D b) { return _mm_castpd_si128(_mm_cmple_pd(a, b)); }
    static I Eq(D a, D b) { return _mm_castpd_si128(_mm_cmpeq_pd(a, b)); }
    static I Neq(D a, D b) { return _mm_castpd_si128(_mm_cmpneq_pd(a, b)); }
    static I Unord(D a, D b) { return _mm_castpd_si128(_mm_cmpunord_pd(a, b)); }
    static I IsInf(D a) {
        const D magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
        return _mm_castpd_si128(_mm_cmpeq_pd(_mm_and_pd(a, magnitude), _mm_set1_pd(HUGE_VAL)));
    }
    static I And(I a, I b) { return _mm_and_si128(a, b); }
    static I Or(I a, I b) { return _mm_or_si128(a, b); }
    static I Xor(I a, I b) { return _mm_xor_si128(a, b); }
    static I AndNot(I a, I b) { return _mm_andnot_si128(a, b); }
    static I Add(I a, I b) { return _mm_add_epi64(a, b); }
    static I Sub(I a, I b) { return _mm_sub_epi64(a, b); }
    static I ZeroI() { return _mm_setzero_si128(); }
    static std::int64_t Sum(I a) {
        std::int64_t lanes[2];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), a);
        return lanes[0] + lanes[1];
    }
    static I Add32(I a, I b) { return _mm_add_epi32(a, b); }
    static void SumHalves(I a, std::int64_t& low, std::int64_t& high) {
        std::int32_t halves[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), a);
        low = std::int64_t{halves[0]} + halves[2];
        high = std::int64_t{halves[1]} + halves[3];
    }
    // SSE2 multiplies only unsigned 32-bit halves: the magnitude of the low
    // half (the lane's value) is formed in 32 bits and squared.
    static I Square32(I a) {
        const I sign = _mm_srai_epi32(a, 31);
        const I magnitude = _mm_sub_epi32(_mm_xor_si128(a, sign), sign);
        return _mm_mul_epu32(magnitude, magnitude);
    }
    static D ZeroD() { return _mm_setzero_pd(); }
    static D AddD(D a, D b) { return _mm_add_pd(a, b); }
    static D SubD(D a, D b) { return _mm_sub_pd(a, b); }
    static D MulD(D a, D b) { return _mm_mul_pd(a, b); }
    static D DivD(D a, D b) { return _mm_div_pd(a, b); }
    static void StoreD(double* p, D v) { _mm_storeu_pd(p, v); }
};
#endif

#if defined(DUOSTAT_ENGINE_HAVE_AVX2)
struct Avx2Ops {
    using D = __m256d;
    using I = __m256i;
    static constexpr int LANES = 4;
    DUOSTAT_AVX2_TARGET static D Load(const double* p) { return _mm256_loadu_pd(p); }
    DUOSTAT_AVX2_TARGET static D Splat(double v) { return _mm256_set1_pd(v); }
    DUOSTAT_AVX2_TARGET static I LoadI(const std::int64_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    DUOSTAT_AVX2_TARGET static void StoreI(std::int64_t* p, I v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    DUOSTAT_AVX2_TARGET static I Lt(D a, D b) { return _mm256_castpd_si256(_mm256_cmp_pd(a, b, _CMP_LT_OQ)); }
    DUOSTAT_AVX2_TARGET static I Le(D a, D b) { return _mm256_castpd_si256(_mm256_cmp_pd(a, b, _CMP_LE_OQ)); }
    DUOSTAT_AVX2_TARGET static I Eq(D a, D b) { return _mm256_castpd_si256(_mm256_cmp_pd(a, b, _CMP_EQ_OQ)); }
    DUOSTAT_AVX2_TARGET static I Neq(D a, D b) { return _mm256_castpd_si256(_mm256_cmp_pd(a, b, _CMP_NEQ_UQ)); }
    DUOSTAT_AVX2_TARGET static I Unord(D a, D b) { return _mm256_castpd_si256(_mm256_cmp_pd(a, b, _CMP_UNORD_Q)); }
    DUOSTAT_AVX2_TARGET static I IsInf(D a) {
        const D magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
        return _mm256_castpd_si256(_mm256_cmp_pd(_mm256_and_pd(a, magnitude), _mm256_set1_pd(HUGE_VAL), _CMP_EQ_OQ));
    }
    DUOSTAT_AVX2_TARGET static I And(I a, I b) { return _mm256_and_si256(a, b); }
    DUOSTAT_AVX2_TARGET static I Or(I a, I b) { return _mm256_or_si256(a, b); }
    DUOSTAT_AVX2_TARGET static I Xor(I a, I b) { return _mm256_xor_si256(a, b); }
    DUOSTAT_AVX2_TARGET static I AndNot(I a, I b) { return _mm256_andnot_si256(a, b); }
    DUOSTAT_AVX2_TARGET static I Add(I a, I b) { return _mm256_add_epi64(a, b); }
    DUOSTAT_AVX2_TARGET static I Sub(I a, I b) { return _mm256_sub_epi64(a, b); }
    DUOSTAT_AVX2_TARGET static I ZeroI() { return _mm256_setzero_si256(); }
    DUOSTAT_AVX2_TARGET static std::int64_t Sum(I a) {
        std::int64_t lanes[4];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), a);
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }
    DUOSTAT_AVX2_TARGET static I Add32(I a, I b) { return _mm256_add_epi32(a, b); }
    DUOSTAT_AVX2_TARGET static void SumHalves(I a, std::int64_t& low, std::int64_t& high) {
        std::int32_t halves[8];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(halves), a);
        low = (std::int64_t{halves[0]} + halves[2]) + (std::int64_t{halves[4]} + halves[6]);
        high = (std::int64_t{halves[1]} + halves[3]) + (std::int64_t{halves[5]} + halves[7]);
    }
    DUOSTAT_AVX2_TARGET static I Square32(I a) { return _mm256_mul_epi32(a, a); }
    DUOSTAT_AVX2_TARGET static D ZeroD() { return _mm256_setzero_pd(); }
    DUOSTAT_AVX2_TARGET static D AddD(D a, D b) { return _mm256_add_pd(a, b); }
    DUOSTAT_AVX2_TARGET static D SubD(D a, D b) { return _mm256_sub_pd(a, b); }
    DUOSTAT_AVX2_TARGET static D MulD(D a, D b) { return _mm256_mul_pd(a, b); }
    DUOSTAT_AVX2_TARGET static D DivD(D a, D b) { return _mm256_div_pd(a, b); }
    DUOSTAT_AVX2_TARGET static void StoreD(double* p, D v) { _mm256_storeu_pd(p, v); }
};
#endif

#if defined(DUOSTAT_ENGINE_HAVE_NEON)
struct NeonOps {
    using D = float64x2_t;
    using I = int64x2_t;
    static constexpr int LANES = 2;
    static D Load(const double* p) { return vld1q_f64(p); }
    static D Splat(double v) { return vdupq_n_f64(v); }
    static I LoadI(const std::int64_t* p) { return vld1q_s64(reinterpret_cast<const int64_t*>(p)); }
    static void StoreI(std::int64_t* p, I v) { vst1q_s64(reinterpret_cast<int64_t*>(p), v); }
    static I Lt(D a, D b) { return vreinterpretq_s64_u64(vcltq_f64(a, b)); }
    static I Le(D a, D b) { return vreinterpretq_s64_u64(vcleq_f64(a, b)); }
    static I Eq(D a, D b) { return vreinterpretq_s64_u64(vceqq_f64(a, b)); }
    static I Not(I a) { return vreinterpretq_s64_u32(vmvnq_u32(vreinterpretq_u32_s64(a))); }
    static I Neq(D a, D b) { return Not(Eq(a, b)); }
    static I Unord(D a, D b) { return Not(vreinterpretq_s64_u64(vandq_u64(vceqq_f64(a, a), vceqq_f64(b, b)))); }
    static I IsInf(D a) { return vreinterpretq_s64_u64(vceqq_f64(vabsq_f64(a), vdupq_n_f64(HUGE_VAL))); }
    static I And(I a, I b) { return vandq_s64(a, b); }
    static I Or(I a, I b) { return vorrq_s64(a, b); }
    static I Xor(I a, I b) { return veorq_s64(a, b); }
    static I AndNot(I a, I b) { return vbicq_s64(b, a); }
    static I Add(I a, I b) { return vaddq_s64(a, b); }
    static I Sub(I a, I b) { return vsubq_s64(a, b); }
    static I ZeroI() { return vdupq_n_s64(0); }
    static std::int64_t Sum(I a) { return vgetq_lane_s64(a, 0) + vgetq_lane_s64(a, 1); }
    static I Add32(I a, I b) {
        return vreinterpretq_s64_s32(vaddq_s32(vreinterpretq_s32_s64(a), vreinterpretq_s32_s64(b)));
    }
    static void SumHalves(I a, std::int64_t& low, std::int64_t& high) {
        const int32x4_t halves = vreinterpretq_s32_s64(a);
        low = std::int64_t{vgetq_lane_s32(halves, 0)} + vgetq_lane_s32(halves, 2);
        high = std::int64_t{vgetq_lane_s32(halves, 1)} + vgetq_lane_s32(halves, 3);
    }
    static I Square32(I a) {
        const int32x2_t low = vmovn_s64(a);
        return vmull_s32(low, low);
    }
    static D ZeroD() { return vdupq_n_f64(0.0); }
    static D AddD(D a, D b) { return vaddq_f64(a, b); }
    static D SubD(D a, D b) { return vsubq_f64(a, b); }
    static D MulD(D a, D b) { return vmulq_f64(a, b); }
    static D DivD(D a, D b) { return vdivq_f64(a, b); }
    static void StoreD(double* p, D v) { vst1q_f64(p, v); }
};
#endif

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_ROLLING_VECTOR_OPS_H
