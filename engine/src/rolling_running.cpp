// Pearson's rolling run from exact running sums (rolling_running.h).

#include "rolling_running.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "engine_seam.h"

namespace duostat_engine {

void MultiplyWords(std::uint64_t a, std::uint64_t b, std::uint64_t& high, std::uint64_t& low) {
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    low = (middle << 32) | (p00 & 0xFFFFFFFFu);
    high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

std::uint64_t MultiplyAddWords(std::uint64_t a, std::uint64_t b, std::uint64_t addend, std::uint64_t& carry) {
    std::uint64_t high, low;
    MultiplyWords(a, b, high, low);
    low += addend;
    high += low < addend;
    low += carry;
    high += low < carry;
    carry = high;
    return low;
}

std::uint64_t AddWords(std::uint64_t a, std::uint64_t b, std::uint64_t& carry) {
    const std::uint64_t s = a + b;
    const std::uint64_t t = s + carry;
    carry = (s < b) | (t < s);
    return t;
}

namespace {

// The limb loops run a number of times known when compiling: unrolled by
// four (in full for the narrowest sums, the common ones, whose limbs then
// stay in registers; the code of the wide ones, which are rare, kept small).
#define UNROLLED _Pragma("GCC unroll 4")

// The word operations of the sums, by the compiler's 128-bit integers where
// it has them (one multiply, an add with carry) and by the word functions
// above elsewhere: integers, so the same results on every target.
#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 Word128;
inline void Multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& high, std::uint64_t& low) {
    const Word128 p = static_cast<Word128>(a) * b;
    high = static_cast<std::uint64_t>(p >> 64);
    low = static_cast<std::uint64_t>(p);
}
// a b + addend + carry; carry becomes the high word (the sum stays below 2^128).
inline std::uint64_t MultiplyAdd(std::uint64_t a, std::uint64_t b, std::uint64_t addend, std::uint64_t& carry) {
    const Word128 p = static_cast<Word128>(a) * b + addend + carry;
    carry = static_cast<std::uint64_t>(p >> 64);
    return static_cast<std::uint64_t>(p);
}
// a + b + carry (carry 0 or 1); carry becomes the carry out. x86-64's add
// with carry keeps the carry in its flag from limb to limb.
inline std::uint64_t AddCarry(std::uint64_t a, std::uint64_t b, std::uint64_t& carry) {
#if defined(__x86_64__)
    unsigned long long sum;
    carry = _addcarry_u64(static_cast<unsigned char>(carry), a, b, &sum);
    return sum;
#else
    const Word128 p = static_cast<Word128>(a) + b + carry;
    carry = static_cast<std::uint64_t>(p >> 64);
    return static_cast<std::uint64_t>(p);
#endif
}
#else
inline void Multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& high, std::uint64_t& low) {
    MultiplyWords(a, b, high, low);
}
inline std::uint64_t MultiplyAdd(std::uint64_t a, std::uint64_t b, std::uint64_t addend, std::uint64_t& carry) {
    return MultiplyAddWords(a, b, addend, carry);
}
inline std::uint64_t AddCarry(std::uint64_t a, std::uint64_t b, std::uint64_t& carry) { return AddWords(a, b, carry); }
#endif

// The limb counts the sums are kept in, and the widest value (in bits, from
// the series' unit 2^L up) each holds: a square is below 2^(2 width), and
// up to 2^31 of them with a sign stay below 2^(64 K - 1). The widest holds
// any two finite doubles (2^-1074 .. 2^1024, 2098 bits) with the room kept
// on both sides.
constexpr int LIMB_CHOICES[] = {3, 4, 6, 17, 68};
constexpr int MAX_LIMBS = 68;
constexpr int CapacityBits(int limbs) { return 32 * limbs - 16; }
// The limbs of Sx and Sy (two's complement), whose magnitudes stay below
// n 2^capacity <= 2^(capacity + 31), with the sign bit.
constexpr int HalfLimbs(int limbs) { return (CapacityBits(limbs) + 32 + 63) / 64; }
// Room kept above the window's largest value and below its finest, in bits.
constexpr int ROOM = 8;

// A finite double as sign, odd integer m below 2^53 (0 for a zero) and
// exponent e: |v| = m 2^e.
struct Part {
    std::uint64_t m;
    int e;
    std::uint64_t sign;  // all ones for a negative value
};

inline Part PartOf(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>(bits >> 52) & 0x7FF;
    Part p = {bits & ((std::uint64_t{1} << 52) - 1), -1074, (bits >> 63) != 0 ? ~std::uint64_t{0} : 0};
    if (biased != 0) {
        p.m |= std::uint64_t{1} << 52;
        p.e = biased - 1075;
    }
    if (p.m != 0) {
        const int zeros = __builtin_ctzll(p.m);
        p.m >>= zeros;
        p.e += zeros;
    }
    return p;
}

inline int BitLength(std::uint64_t m) { return 64 - __builtin_clzll(m); }

// The exponent of a part's highest bit.
inline int TopOf(const Part& p) { return p.e + BitLength(p.m) - 1; }

// A row as the run sees it.
enum RowKind { FINITE_ROW, NON_FINITE_ROW, MISSING_ROW };

inline RowKind KindOf(double x, double y) {
    if (x != x || y != y) return MISSING_ROW;
    if (x - x != 0.0 || y - y != 0.0) return NON_FINITE_ROW;
    return FINITE_ROW;
}

enum SumIndex { SX, SY, SXX, SYY, SXY, SUMS };

// The window's state: its sums in `limbs` limbs with units 2^lx and 2^ly,
// and what its rows hold. `used` rows are in the sums (finite and
// complete); `missing` hold a NaN; `nonFinite` an infinity and no NaN.
struct RunningState {
    std::uint64_t run = 0;  // 0: nothing to go on from
    std::int64_t pair = 0;
    std::int64_t nextStep = 0;
    int limbs = LIMB_CHOICES[0];
    int lx = 0, ly = 0;
    std::uint64_t sums[SUMS][MAX_LIMBS];
    std::int64_t rows = 0, missing = 0, nonFinite = 0, used = 0;
    SignificanceTerm significance;
};

// sum += value 2^shift (value = high 2^64 + low), or -= when flip is all
// ones, in two's complement over K limbs. Narrow sums run every limb
// without a branch (where the value lands depends on its exponent, which
// random data varies); wide ones start at the value's limb and stop where
// no carry or borrow moves on.
template <int K>
inline void AddShifted(std::uint64_t* sum, std::uint64_t high, std::uint64_t low, int shift, std::uint64_t flip) {
    const int q = shift >> 6, r = shift & 63;
    const std::uint64_t t0 = low << r;
    // x >> (64 - r) as two shifts: 0 for r = 0, without a branch.
    const std::uint64_t t1 = (high << r) | ((low >> 1) >> (63 - r));
    const std::uint64_t t2 = (high >> 1) >> (63 - r);
    std::uint64_t carry = flip & 1;
    if (K <= 6) {
        // The value's three words in place over zeros, then one pass with
        // carries (for a removal every word below the value is all ones
        // plus the carry in: the limb unchanged, the carry passed on).
        std::uint64_t words[K + 2] = {};
        words[q] = t0;
        words[q + 1] = t1;
        words[q + 2] = t2;
        UNROLLED
        for (int i = 0; i < K; ++i) sum[i] = AddCarry(sum[i], words[i] ^ flip, carry);
        return;
    }
    for (int i = q; i < K; ++i) {
        std::uint64_t b = i == q ? t0 : i == q + 1 ? t1 : i == q + 2 ? t2 : 0;
        sum[i] = AddCarry(sum[i], b ^ flip, carry);
        if (i >= q + 2 && carry == (flip & 1)) break;
    }
}

// Adds (flip 0) or removes (flip all ones) a finite pair's terms.
template <int K>
inline void AddPair(RunningState& s, const Part& px, const Part& py, std::uint64_t flip) {
    std::uint64_t high, low;
    const int ux = px.e - s.lx, uy = py.e - s.ly;
    if (px.m != 0) {
        AddShifted<HalfLimbs(K)>(s.sums[SX], 0, px.m, ux, flip ^ px.sign);
        Multiply(px.m, px.m, high, low);
        AddShifted<K>(s.sums[SXX], high, low, 2 * ux, flip);
    }
    if (py.m != 0) {
        AddShifted<HalfLimbs(K)>(s.sums[SY], 0, py.m, uy, flip ^ py.sign);
        Multiply(py.m, py.m, high, low);
        AddShifted<K>(s.sums[SYY], high, low, 2 * uy, flip);
    }
    if (px.m != 0 && py.m != 0) {
        Multiply(px.m, py.m, high, low);
        AddShifted<K>(s.sums[SXY], high, low, ux + uy, flip ^ px.sign ^ py.sign);
    }
}

// The narrowest sums' step (K = 3, values below 2^80 in their units), for
// the sliding run: each value placed once as a two-word integer X = m 2^u,
// then X, X^2 and X Y added with fixed word offsets, instead of a shifted
// placement per term. The same integers as AddPair<3>, which sums a window
// afresh.
struct Placed {
    std::uint64_t low, high;  // X, high below 2^16
    std::uint64_t sign;
};

inline Placed Place(const Part& p, int unit) {
    const int u = p.e - unit;  // 0 .. 79 for a value that fits
    const std::uint64_t shifted = u < 64 ? p.m << (u & 63) : 0;
    const std::uint64_t carried = u < 64 ? (p.m >> 1) >> (63 - (u & 63)) : p.m << ((u - 64) & 63);
    return {shifted, carried, p.sign};
}

// sum (3 limbs) += (w2, w1, w0), or -= when flip is all ones.
inline void AddWords3(std::uint64_t* sum, std::uint64_t w0, std::uint64_t w1, std::uint64_t w2, std::uint64_t flip) {
    std::uint64_t carry = flip & 1;
    sum[0] = AddCarry(sum[0], w0 ^ flip, carry);
    sum[1] = AddCarry(sum[1], w1 ^ flip, carry);
    sum[2] = AddCarry(sum[2], w2 ^ flip, carry);
}

// a b of two placed values as three words (below 2^160).
inline void Product3(const Placed& a, const Placed& b, std::uint64_t& w0, std::uint64_t& w1, std::uint64_t& w2) {
    std::uint64_t h00, l00, h01, l01, h10, l10;
    Multiply(a.low, b.low, h00, l00);
    Multiply(a.low, b.high, h01, l01);
    Multiply(a.high, b.low, h10, l10);
    std::uint64_t carry = 0;
    w0 = l00;
    w1 = AddCarry(h00, l01, carry);
    w2 = h01 + h10 + a.high * b.high + carry;  // no carry out: the product is below 2^160
    carry = 0;
    w1 = AddCarry(w1, l10, carry);
    w2 += carry;
}

inline void AddPairNarrow(RunningState& s, const Part& px, const Part& py, std::uint64_t flip) {
    std::uint64_t w0, w1, w2;
    const Placed x = Place(px, s.lx), y = Place(py, s.ly);
    {
        const std::uint64_t f = flip ^ x.sign;
        std::uint64_t carry = f & 1;
        s.sums[SX][0] = AddCarry(s.sums[SX][0], x.low ^ f, carry);
        s.sums[SX][1] = AddCarry(s.sums[SX][1], x.high ^ f, carry);
    }
    {
        const std::uint64_t f = flip ^ y.sign;
        std::uint64_t carry = f & 1;
        s.sums[SY][0] = AddCarry(s.sums[SY][0], y.low ^ f, carry);
        s.sums[SY][1] = AddCarry(s.sums[SY][1], y.high ^ f, carry);
    }
    Product3(x, x, w0, w1, w2);
    AddWords3(s.sums[SXX], w0, w1, w2, flip);
    Product3(y, y, w0, w1, w2);
    AddWords3(s.sums[SYY], w0, w1, w2, flip);
    Product3(x, y, w0, w1, w2);
    AddWords3(s.sums[SXY], w0, w1, w2, flip ^ x.sign ^ y.sign);
}

// The pair's terms in the sliding run: the narrow step where it applies.
template <int K>
inline void SlidePair(RunningState& s, const Part& px, const Part& py, std::uint64_t flip) {
    if (K == LIMB_CHOICES[0]) {
        AddPairNarrow(s, px, py, flip);
    } else {
        AddPair<K>(s, px, py, flip);
    }
}

inline bool Fits(const Part& p, int unit, int capacity) {
    return p.m == 0 || (p.e >= unit && p.e - unit + BitLength(p.m) <= capacity);
}

// The magnitude of a K-limb two's complement value known to fit in H
// limbs, into out; true when the value is negative.
template <int K, int H>
inline bool MagnitudeOf(const std::uint64_t* v, std::uint64_t* out) {
    const bool negative = (v[K - 1] >> 63) != 0;
    const std::uint64_t flip = negative ? ~std::uint64_t{0} : 0;
    std::uint64_t carry = flip & 1;
    UNROLLED
    for (int i = 0; i < H; ++i) {
        const std::uint64_t w = (v[i] ^ flip) + carry;
        carry = carry & (w == 0);
        out[i] = w;
    }
    return negative;
}

// out (M limbs) = a (K limbs, unsigned) times n, modulo 2^(64 M).
template <int K, int M>
inline void TimesCount(const std::uint64_t* a, std::uint64_t n, std::uint64_t* out) {
    std::uint64_t carry = 0;
    UNROLLED
    for (int i = 0; i < K; ++i) out[i] = MultiplyAdd(a[i], n, 0, carry);
    if (K < M) out[K] = carry;
    for (int i = K + 1; i < M; ++i) out[i] = 0;
}

// out (M limbs) = a b modulo 2^(64 M), both unsigned of H limbs.
template <int H, int M>
inline void Product(const std::uint64_t* a, const std::uint64_t* b, std::uint64_t* out) {
    UNROLLED
    for (int i = 0; i < M; ++i) out[i] = 0;
    UNROLLED
    for (int i = 0; i < H; ++i) {
        std::uint64_t carry = 0;
        UNROLLED
        for (int j = 0; j < H; ++j) {
            if (i + j < M) out[i + j] = MultiplyAdd(a[i], b[j], out[i + j], carry);
        }
        if (i + H < M) out[i + H] = carry;
    }
}

// p -= q over M limbs (p >= q).
template <int M>
inline void Subtract(std::uint64_t* p, const std::uint64_t* q) {
    std::uint64_t carry = 1;
    UNROLLED
    for (int i = 0; i < M; ++i) p[i] = AddCarry(p[i], ~q[i], carry);
}

template <int M>
inline void Add(std::uint64_t* p, const std::uint64_t* q) {
    std::uint64_t carry = 0;
    UNROLLED
    for (int i = 0; i < M; ++i) p[i] = AddCarry(p[i], q[i], carry);
}

// v = -v where mask is all ones, v where it is 0.
template <int M>
inline void NegateWhere(std::uint64_t* v, std::uint64_t mask) {
    std::uint64_t carry = mask & 1;
    UNROLLED
    for (int i = 0; i < M; ++i) {
        const std::uint64_t w = (v[i] ^ mask) + carry;
        carry = carry & (w == 0);
        v[i] = w;
    }
}

template <int M>
inline bool IsZero(const std::uint64_t* v) {
    std::uint64_t any = 0;
    UNROLLED
    for (int i = 0; i < M; ++i) any |= v[i];
    return any == 0;
}

// Double-double arithmetic: a value hi + lo, |lo| at most half an ulp of
// hi (or near it), each operation with a relative error near 2^-104.
struct Double2 {
    double hi, lo;
};

inline Double2 QuickSum(double a, double b) {  // |a| >= |b|
    const double s = a + b;
    return {s, b - (s - a)};
}

inline Double2 ExactSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

inline void Halves(double a, double& high, double& low) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    high = c - (c - a);
    low = a - high;
}

inline Double2 ExactProduct(double a, double b) {
    const double p = a * b;
    double ah, al, bh, bl;
    Halves(a, ah, al);
    Halves(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

inline Double2 Times(const Double2& a, const Double2& b) {
    Double2 p = ExactProduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return QuickSum(p.hi, p.lo);
}

inline Double2 Root(const Double2& a) {
    const double s = std::sqrt(a.hi);
    const Double2 square = ExactProduct(s, s);
    const double e = (((a.hi - square.hi) - square.lo) + a.lo) / (2.0 * s);
    return QuickSum(s, e);
}

// a / b rounded once to a double (a near b in size).
inline double Quotient(const Double2& a, const Double2& b) {
    const double q1 = a.hi / b.hi;
    Double2 p = ExactProduct(q1, b.hi);
    p.lo += q1 * b.lo;
    Double2 d = ExactSum(a.hi, -p.hi);
    d.lo += a.lo - p.lo;
    const double q2 = (d.hi + d.lo) / b.hi;
    return q1 + q2;
}

// The leading 117 bits of a non-zero unsigned integer of M limbs as
// (hi + lo) 2^exponent with hi in [2^52, 2^53): the bits below are
// dropped, a relative error below 2^-105. Without a branch on where the
// top limb is: the windows of a run vary it at random.
template <int M>
inline Double2 Leading(const std::uint64_t* v, int& exponent) {
    // The top non-zero word and the two below it, by selection.
    int t = 0;
    std::uint64_t w1 = v[0], w2 = 0, w3 = 0;
    UNROLLED
    for (int i = 1; i < M; ++i) {
        const bool top = v[i] != 0;
        t = top ? i : t;
        w3 = top ? (i >= 2 ? v[i - 2] : 0) : w3;
        w2 = top ? v[i - 1] : w2;
        w1 = top ? v[i] : w1;
    }
    const int z = __builtin_clzll(w1);
    // w >> (64 - z) as two shifts, 0 for z = 0.
    const std::uint64_t top = (w1 << z) | ((w2 >> 1) >> (63 - z));
    const std::uint64_t next = (w2 << z) | ((w3 >> 1) >> (63 - z));
    const double hi = static_cast<double>(top >> 11);
    const double lo = static_cast<double>(((top & 0x7FFu) << 42) | (next >> 22)) * 0x1p-53;
    exponent = 64 * t + 11 - z;
    return QuickSum(hi, lo);
}

// v 2^k, rounded once where the result is subnormal.
inline double Scaled(double v, int k) {
    while (k < -1000) {
        v *= 0x1p-1000;
        k += 1000;
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(k + 1023) << 52;
    double power;
    std::memcpy(&power, &bits, sizeof power);
    return v * power;
}

// The most pairs a window may hold for N, A and B to fit in K limbs: each
// is below n^2 2^(2 capacity + 1) = 2^(64 K - 31) n^2.
constexpr std::int64_t NARROW_MAX_PAIRS = 46340;  // below 2^15.5

// r of the window's sums (rolling_running.h), n >= 2: N, A and B exactly
// from the magnitudes of the sums, in M limbs (K + 1 for any n, K for
// windows of at most NARROW_MAX_PAIRS pairs: the products computed modulo
// 2^(64 M) are then exact).
template <int K, int M>
double CoefficientOf(const RunningState& s, std::int64_t n, std::int32_t rules) {
    constexpr int H = HalfLimbs(K);
    const std::uint64_t count = static_cast<std::uint64_t>(n);
    std::uint64_t mx[H], my[H], mxy[K], a[M], b[M], num[M], q[M];
    const bool xNegative = MagnitudeOf<H, H>(s.sums[SX], mx);
    const bool yNegative = MagnitudeOf<H, H>(s.sums[SY], my);
    const bool xyNegative = MagnitudeOf<K, K>(s.sums[SXY], mxy);
    TimesCount<K, M>(s.sums[SXX], count, a);
    Product<H, M>(mx, mx, q);
    Subtract<M>(a, q);
    TimesCount<K, M>(s.sums[SYY], count, b);
    Product<H, M>(my, my, q);
    Subtract<M>(b, q);
    if (IsZero<M>(a) || IsZero<M>(b)) {
        // No spread: N is exactly 0 too.
        return rules == DUOSTAT_RULES_STATISTIC ? LibraryNaN() : 0.0;
    }
    // N = n Sxy - Sx Sy from |n Sxy| and |Sx Sy|: the first term's sign
    // taken out, N's sign is that times the sign of |n Sxy| -+ |Sx Sy|.
    // Without a branch on the signs, which follow the data.
    TimesCount<K, M>(mxy, count, num);
    Product<H, M>(mx, my, q);
    const std::uint64_t against = (xyNegative == (xNegative != yNegative)) ? ~std::uint64_t{0} : 0;
    NegateWhere<M>(q, against);
    Add<M>(num, q);
    const std::uint64_t below = (num[M - 1] >> 63) != 0 ? ~std::uint64_t{0} : 0;
    NegateWhere<M>(num, below);
    const bool negative = xyNegative != (below != 0);
    if (IsZero<M>(num)) return 0.0;
    int en, ea, eb;
    const Double2 dn = Leading<M>(num, en);
    Double2 da = Leading<M>(a, ea);
    const Double2 db = Leading<M>(b, eb);
    if (((ea + eb) & 1) != 0) {
        da = {2.0 * da.hi, 2.0 * da.lo};
        --ea;
    }
    const double q0 = Quotient(dn, Root(Times(da, db)));
    const double r = Scaled(q0, en - (ea + eb) / 2);
    return negative ? -r : r;
}

// Calls f with std::integral_constant<int, K> for the state's limb count.
template <int K>
double CoefficientOf(const RunningState& s, std::int64_t n, std::int32_t rules) {
    // The narrowest sums alone, the common ones, have the narrow variant:
    // a few percent of a step, and less code than it would take elsewhere.
    if (K == LIMB_CHOICES[0] && n <= NARROW_MAX_PAIRS) return CoefficientOf<K, K>(s, n, rules);
    return CoefficientOf<K, K + 1>(s, n, rules);
}

template <class F>
inline auto WithLimbs(int limbs, F f) {
    switch (limbs) {
    case 3:
        return f(std::integral_constant<int, 3>{});
    case 4:
        return f(std::integral_constant<int, 4>{});
    case 6:
        return f(std::integral_constant<int, 6>{});
    case 17:
        return f(std::integral_constant<int, 17>{});
    default:
        return f(std::integral_constant<int, 68>{});
    }
}

// The exponents of a window's finite non-zero values of one series.
struct Range {
    int low = 0, high = 0;
    bool any = false;
    void Take(const Part& p) {
        if (p.m == 0) return;
        const int top = TopOf(p);
        if (!any) {
            low = p.e;
            high = top;
            any = true;
            return;
        }
        low = p.e < low ? p.e : low;
        high = top > high ? top : high;
    }
    int Width() const { return any ? high - low + 1 : 1; }
};

// Sums afresh the `count` rows that rowAt(k, x, y) gives: the counts of the
// rows, then the limbs and units chosen from their exponents, then the sums.
template <class RowAt>
void SumAfresh(RunningState& s, std::int64_t count, RowAt rowAt) {
    s.rows = count;
    s.missing = s.nonFinite = s.used = 0;
    Range rx, ry;
    for (std::int64_t k = 0; k < count; ++k) {
        double x, y;
        rowAt(k, x, y);
        const RowKind kind = KindOf(x, y);
        s.missing += kind == MISSING_ROW;
        s.nonFinite += kind == NON_FINITE_ROW;
        if (kind != FINITE_ROW) continue;
        ++s.used;
        rx.Take(PartOf(x));
        ry.Take(PartOf(y));
    }
    const int width = rx.Width() > ry.Width() ? rx.Width() : ry.Width();
    s.limbs = MAX_LIMBS;
    for (const int limbs : LIMB_CHOICES) {
        if (CapacityBits(limbs) >= width + 2 * ROOM) {
            s.limbs = limbs;
            break;
        }
    }
    const int capacity = CapacityBits(s.limbs);
    s.lx = (rx.any ? rx.high : 0) + ROOM + 1 - capacity;
    s.ly = (ry.any ? ry.high : 0) + ROOM + 1 - capacity;
    std::memset(s.sums, 0, sizeof s.sums);
    WithLimbs(s.limbs, [&](auto limbs) {
        for (std::int64_t k = 0; k < count; ++k) {
            double x, y;
            rowAt(k, x, y);
            if (KindOf(x, y) == FINITE_ROW) AddPair<decltype(limbs)::value>(s, PartOf(x), PartOf(y), 0);
        }
        return 0;
    });
}

// Writes the outputs of `position` from the state.
template <int K>
void WriteState(const RollingJob& job, RunningState& s, std::int64_t position, RollingScratch& scratch) {
    const bool omit = job.plan->missing == DUOSTAT_MISSING_OMIT;
    const std::int64_t counted = omit ? s.rows - s.missing : s.rows;
    const bool none = counted < NeededPairs(job) || s.nonFinite > 0 || (!omit && s.missing > 0);
    const double r = none ? 0.0 : CoefficientOf<K>(s, s.used, job.plan->rules);
    const std::int32_t n = static_cast<std::int32_t>(s.used);
    const Pairs nothing = {job.x, job.y, 1, 1, 0};
    WriteOutputs(
        job, position, none, nothing,
        [&](std::int32_t output) {
            // The library's formulas from r (sums 1, 1, r have the root 1
            // and the quotient r: the same bits as r itself).
            if (output == Coefficient) return duostat::SameNaN(r);
            if (output == FisherZ) return duostat::SameNaN(duostat::FisherTransform(r));
            const duostat::DeviationSums sums = {1.0, 1.0, r};
            const double term = s.significance.For(n, duostat::PearsonSignificanceTerm);
            return duostat::SameNaN(duostat::PearsonFromDeviationSums(sums, n, output, term));
        },
        scratch);
}

// The window of `step` summed afresh, its outputs written.
void StartAt(const RollingJob& job, RunningState& s, std::int64_t step, RollingScratch& scratch) {
    const std::int64_t period = job.plan->period;
    const std::int64_t first = step - period + 1 < 0 ? 0 : step - period + 1;
    SumAfresh(s, step - first + 1, [&](std::int64_t k, double& x, double& y) {
        const std::int64_t row = PositionOfStep(job, first + k);
        x = job.x[row];
        y = job.y[row];
    });
    WithLimbs(s.limbs, [&](auto limbs) {
        WriteState<decltype(limbs)::value>(job, s, PositionOfStep(job, step), scratch);
        return 0;
    });
}

// Steps from `step` on while every entering value fits the state's units;
// returns the first step whose entering value does not (nothing of it
// done), or end.
template <int K>
std::int64_t Slide(const RollingJob& job, RunningState& s, std::int64_t step, std::int64_t end,
                   RollingScratch& scratch) {
    const std::int64_t period = job.plan->period;
    const int capacity = CapacityBits(K);
    for (; step < end; ++step) {
        const std::int64_t row = PositionOfStep(job, step);
        const double x = job.x[row], y = job.y[row];
        const RowKind kind = KindOf(x, y);
        Part px = {}, py = {};
        if (kind == FINITE_ROW) {
            px = PartOf(x);
            py = PartOf(y);
            if (!Fits(px, s.lx, capacity) || !Fits(py, s.ly, capacity)) return step;
        }
        if (step >= period) {
            const std::int64_t leaving = PositionOfStep(job, step - period);
            const double lx = job.x[leaving], ly = job.y[leaving];
            const RowKind gone = KindOf(lx, ly);
            s.missing -= gone == MISSING_ROW;
            s.nonFinite -= gone == NON_FINITE_ROW;
            if (gone == FINITE_ROW) {
                --s.used;
                SlidePair<K>(s, PartOf(lx), PartOf(ly), ~std::uint64_t{0});
            }
        } else {
            ++s.rows;
        }
        s.missing += kind == MISSING_ROW;
        s.nonFinite += kind == NON_FINITE_ROW;
        if (kind == FINITE_ROW) {
            ++s.used;
            SlidePair<K>(s, px, py, 0);
        }
        WriteState<K>(job, s, row, scratch);
    }
    return end;
}

RunningState& ThreadState() {
    thread_local RunningState state;
    return state;
}

}  // namespace

void RollRunning(const RollingJob& job, std::int64_t begin, std::int64_t end, RollingScratch& scratch) {
    RunningState& s = ThreadState();
    std::int64_t step = begin;
    if (s.run != job.run || s.pair != job.pair || s.nextStep != begin) {
        s.run = 0;
        StartAt(job, s, step++, scratch);
    }
    while (step < end) {
        step =
            WithLimbs(s.limbs, [&](auto limbs) { return Slide<decltype(limbs)::value>(job, s, step, end, scratch); });
        if (step < end) StartAt(job, s, step++, scratch);
    }
    s.run = job.run;
    s.pair = job.pair;
    s.nextStep = end;
}

double RunningWindow(std::int32_t output, std::int32_t rules, const Pairs& pairs) {
    RunningState s;
    SumAfresh(s, pairs.n, [&](std::int64_t k, double& x, double& y) {
        x = pairs.x[k * pairs.xStep];
        y = pairs.y[k * pairs.yStep];
    });
    if (s.used < 2 || s.used != s.rows) return LibraryNaN();
    const double r =
        WithLimbs(s.limbs, [&](auto limbs) { return CoefficientOf<decltype(limbs)::value>(s, s.used, rules); });
    const duostat::DeviationSums sums = {1.0, 1.0, r};
    return duostat::SameNaN(duostat::PearsonFromDeviationSums(sums, static_cast<std::int32_t>(s.used), output));
}

}  // namespace duostat_engine
