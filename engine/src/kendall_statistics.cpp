// Kendall's tie-corrected normal score, its two-sided probability and the
// exact permutation probability, from the pair counts and the tie runs.

#include "kendall_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "duostat_engine.h"
#include "engine_seam.h"
#include "window_value.h"

namespace duostat_engine {

Wide MultiplyWide(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t mask = 0xFFFFFFFFu;
    const std::uint64_t a0 = a & mask, a1 = a >> 32, b0 = b & mask, b1 = b >> 32;
    const std::uint64_t low = a0 * b0;
    const std::uint64_t middle1 = a1 * b0;
    const std::uint64_t middle2 = a0 * b1;
    const std::uint64_t high = a1 * b1;
    // The carries of the middle words into the high half.
    const std::uint64_t middle = (low >> 32) + (middle1 & mask) + (middle2 & mask);
    return {(middle << 32) | (low & mask), high + (middle1 >> 32) + (middle2 >> 32) + (middle >> 32)};
}

namespace {

Wide AddWide(const Wide& a, const Wide& b) {
    const std::uint64_t low = a.low + b.low;
    return {low, a.high + b.high + (low < a.low ? 1u : 0u)};
}

}  // namespace

void AddTieRun(TieRuns& runs, std::int64_t length) {
    if (length < 2) return;
    const std::uint64_t t = static_cast<std::uint64_t>(length);
    const std::uint64_t pairs = t * (t - 1);  // below 2^62 for t < 2^31
    runs.pairs += length * (length - 1) / 2;
    runs.spread = AddWide(runs.spread, MultiplyWide(pairs, 2 * t + 5));
    runs.first += pairs;
    runs.second = AddWide(runs.second, MultiplyWide(pairs, t - 2));
}

namespace {

// The tie runs of ascending values.
TieRuns RunsOfSorted(const double* values, std::int32_t n) {
    TieRuns runs = NO_TIES;
    std::int32_t start = 0;
    for (std::int32_t k = 1; k <= n; ++k) {
        if (k == n || values[k] != values[start]) {
            AddTieRun(runs, k - start);
            start = k;
        }
    }
    return runs;
}

}  // namespace

void TieRunsOf(double* x, double* y, std::int32_t n, TieRuns& xRuns, TieRuns& yRuns) {
    duostat::SortPaired(x, y, n);
    xRuns = RunsOfSorted(x, n);
    duostat::SortPaired(y, x, n);
    yRuns = RunsOfSorted(y, n);
}

bool RunsFromSums(const TieSums& sums, std::int64_t n, TieRuns& runs) {
    if (n >= FULL_SORT_LIMIT) return false;
    if (n > TIE_SUMS_ALWAYS_EXACT_WINDOW && sums.first > ~std::uint64_t{0} / static_cast<std::uint64_t>(2 * n + 5)) {
        return false;
    }
    runs.pairs = static_cast<std::int64_t>(sums.first / 2);
    runs.spread = {sums.spread, 0};
    runs.first = sums.first;
    runs.second = {sums.second, 0};
    return true;
}

namespace {

// An unsigned integer of up to LIMBS 32-bit limbs, the lowest first, of
// which the first `used_` may be nonzero: the numerator and the quotient of
// the tie-corrected variance. Every operation is exact; none may overflow
// the limbs (the variance's values stay below 2^180, far short of 2^256).
// The loops run over the limbs in use only, so that the windows of a few
// hundred values take a few limbs' work.
class Exact {
  public:
    static constexpr int LIMBS = 8;

    explicit Exact(std::uint64_t v = 0) {
        limbs_[0] = static_cast<std::uint32_t>(v);
        limbs_[1] = static_cast<std::uint32_t>(v >> 32);
        used_ = 2;
        Trim();
    }
    explicit Exact(const Wide& v) : Exact(v.low) {
        limbs_[2] = static_cast<std::uint32_t>(v.high);
        limbs_[3] = static_cast<std::uint32_t>(v.high >> 32);
        used_ = 4;
        Trim();
    }

    // *this times a factor below 2^32.
    Exact& Times(std::uint64_t factor) {
        std::uint64_t carry = 0;
        for (int i = 0; i < used_; ++i) {
            const std::uint64_t product = limbs_[i] * factor + carry;
            limbs_[i] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs_[used_++] = static_cast<std::uint32_t>(carry);
        return *this;
    }

    // The product of two (their bits together within the limbs).
    static Exact Product(const Exact& a, const Exact& b) {
        Exact p;
        for (int i = 0; i < a.used_; ++i) {
            std::uint64_t carry = 0;
            for (int k = 0; k < b.used_; ++k) {
                const std::uint64_t sum =
                    static_cast<std::uint64_t>(a.limbs_[i]) * b.limbs_[k] + p.limbs_[i + k] + carry;
                p.limbs_[i + k] = static_cast<std::uint32_t>(sum);
                carry = sum >> 32;
            }
            p.limbs_[i + b.used_] = static_cast<std::uint32_t>(carry);
        }
        p.used_ = a.used_ + b.used_;
        p.Trim();
        return p;
    }

    Exact& Add(const Exact& b) {
        const int top = used_ > b.used_ ? used_ : b.used_;
        std::uint64_t carry = 0;
        for (int i = 0; i < top; ++i) {
            const std::uint64_t sum = static_cast<std::uint64_t>(limbs_[i]) + b.limbs_[i] + carry;
            limbs_[i] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
        used_ = top;
        if (carry != 0) limbs_[used_++] = static_cast<std::uint32_t>(carry);
        return *this;
    }

    // *this - b, for b <= *this.
    Exact& Subtract(const Exact& b) {
        std::int64_t borrow = 0;
        for (int i = 0; i < used_; ++i) {
            const std::int64_t difference = static_cast<std::int64_t>(limbs_[i]) - b.limbs_[i] - borrow;
            borrow = difference < 0 ? 1 : 0;
            limbs_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
        }
        Trim();
        return *this;
    }

    bool Below(const Exact& b) const {
        if (used_ != b.used_) return used_ < b.used_;
        for (int i = used_ - 1; i >= 0; --i) {
            if (limbs_[i] != b.limbs_[i]) return limbs_[i] < b.limbs_[i];
        }
        return false;
    }

    // Divides by a divisor from 1 to 2^32 - 1; returns whether a remainder
    // was left.
    bool DivideBy(std::uint64_t divisor) {
        std::uint64_t remainder = 0;
        for (int i = used_ - 1; i >= 0; --i) {
            const std::uint64_t part = (remainder << 32) | limbs_[i];
            limbs_[i] = static_cast<std::uint32_t>(part / divisor);
            remainder = part % divisor;
        }
        Trim();
        return remainder != 0;
    }

    Exact& ShiftLeft(int bits) {
        const int words = bits / 32, rest = bits % 32;
        const int top = used_ + words + 1 < LIMBS ? used_ + words + 1 : LIMBS;
        for (int i = top - 1; i >= 0; --i) {
            const std::uint64_t high = i - words >= 0 ? limbs_[i - words] : 0;
            const std::uint64_t low = i - words - 1 >= 0 ? limbs_[i - words - 1] : 0;
            limbs_[i] = static_cast<std::uint32_t>(((high << 32 | low) << rest) >> 32);
        }
        used_ = top;
        Trim();
        return *this;
    }

    // The number of significant bits (0 for zero).
    int Bits() const {
        if (used_ == 0) return 0;
        int bits = 32 * (used_ - 1);
        for (std::uint32_t v = limbs_[used_ - 1]; v != 0; v >>= 1) ++bits;
        return bits;
    }

    // Bit k (0 the lowest).
    bool Bit(int k) const { return (limbs_[k / 32] >> (k % 32) & 1u) != 0; }

  private:
    void Trim() {
        while (used_ > 0 && limbs_[used_ - 1] == 0) --used_;
    }

    std::uint32_t limbs_[LIMBS] = {};
    int used_ = 0;
};

// The number of significant bits of v.
int BitLength(std::uint64_t v) {
    int bits = 0;
    for (; v != 0; v >>= 1) ++bits;
    return bits;
}

// The double nearest to q 2^-shift, with `inexact` when a nonzero part below
// q was dropped before (ties to even; q of 64 bits or more).
double RoundToDouble(const Exact& q, bool inexact, int shift) {
    const int bits = q.Bits();
    std::uint64_t mantissa = 0;
    for (int k = bits - 1; k >= bits - 53; --k) mantissa = mantissa << 1 | (q.Bit(k) ? 1u : 0u);
    const bool half = q.Bit(bits - 54);
    bool below = inexact;
    for (int k = bits - 55; k >= 0 && !below; --k) below = q.Bit(k);
    if (half && (below || (mantissa & 1u) != 0)) ++mantissa;  // 2^53 stays exact
    return std::ldexp(static_cast<double>(mantissa), bits - 53 - shift);
}

}  // namespace

namespace {

// The quotient and remainder of a / d for d from 2^10 to 2^32 - 1 and a
// quotient below 2^53: estimated by one division of doubles (a is rounded
// by at most 2^11, so the estimate is off by less than 2) and corrected
// from the exact remainder, which is cheaper than a 64-bit integer
// division on most processors.
void DivideInteger(std::uint64_t a, std::uint64_t d, std::uint64_t& q, std::uint64_t& r) {
    q = static_cast<std::uint64_t>(static_cast<double>(a) / static_cast<double>(d));
    std::int64_t rest = static_cast<std::int64_t>(a - q * d);  // the exact a - q d, small
    while (rest < 0) {
        --q;
        rest += static_cast<std::int64_t>(d);
    }
    while (rest >= static_cast<std::int64_t>(d)) {
        ++q;
        rest -= static_cast<std::int64_t>(d);
    }
    r = static_cast<std::uint64_t>(rest);
}

// The double nearest to a / d (ties to even) for 2^10 <= d < 2^32 and
// 1 <= a / d < 2^53: the integer quotient, then as many further bits of
// the fraction as make 54 (32 at a time, each step's remainder below d),
// and whether anything is left.
double NearestQuotient(std::uint64_t a, std::uint64_t d) {
    std::uint64_t q, remainder;
    DivideInteger(a, d, q, remainder);
    const int bits = BitLength(q);
    const int extra = 54 - bits;
    std::uint64_t full = q;
    for (int left = extra; left > 0;) {
        const int step = left < 32 ? left : 32;
        std::uint64_t part;
        DivideInteger(remainder << step, d, part, remainder);
        full = full << step | part;
        left -= step;
    }
    std::uint64_t mantissa = full >> 1;
    if ((full & 1u) != 0 && (remainder != 0 || (mantissa & 1u) != 0)) ++mantissa;
    // Times 2^-(extra - 1), a normal power of two (extra - 1 is 0 .. 53),
    // formed from its bits: exact, and no call.
    const std::uint64_t powerBits = static_cast<std::uint64_t>(1023 - (extra - 1)) << 52;
    double power;
    std::memcpy(&power, &powerBits, sizeof power);
    return static_cast<double>(mantissa) * power;
}

}  // namespace

double TieCorrectedVariance(std::int64_t n, const TieRuns& x, const TieRuns& y) {
    // Up to this many values the numerator fits 64 bits and the denominator
    // 32 (18 n (n - 1) (n - 2) < 2^32), and the quotient is rounded from
    // machine integers: the same double as the limbs give.
    constexpr std::int64_t MACHINE_WORDS_WINDOW = 621;
    if (n > MACHINE_WORDS_WINDOW || n < 3) return TieCorrectedVarianceInLimbs(n, x, y);
    const std::uint64_t size = static_cast<std::uint64_t>(n);
    const std::uint64_t m = size * (size - 1);
    const std::uint64_t third = size - 2;
    const std::uint64_t positive = size * (size - 1) * (2 * size + 5) * m * third + 9 * (x.first * y.first) * third +
                                   2 * (x.second.low * y.second.low);
    const std::uint64_t negative = (x.spread.low + y.spread.low) * m * third;
    if (negative >= positive) return 0.0;
    const std::uint64_t numerator = positive - negative;
    const std::uint64_t denominator = 18 * m * third;
    // Both exact as doubles (windows of up to about 350 values): one IEEE
    // division rounds the quotient once.
    if (numerator < (std::uint64_t{1} << 53)) return static_cast<double>(numerator) / static_cast<double>(denominator);
    // A quotient below 1 has more than 54 bits to find, and one of 2^53
    // or more (not met below 621 values) none to add: both by the limbs.
    if (numerator < denominator || denominator < (std::uint64_t{1} << 10) ||
        numerator / (std::uint64_t{1} << 53) >= denominator) {
        return TieCorrectedVarianceInLimbs(n, x, y);
    }
    return NearestQuotient(numerator, denominator);
}

double TieCorrectedVarianceInLimbs(std::int64_t n, const TieRuns& x, const TieRuns& y) {
    const std::uint64_t size = static_cast<std::uint64_t>(n);
    // The third term's factor n - 2, and 1 for n = 2 (whose v2 is 0).
    const std::uint64_t third = n > 2 ? size - 2 : 1;
    // numerator = (v0 - vx - vy) m third + 9 v1 third + 2 v2 with m = n (n - 1),
    // formed as (v0 m third + 9 v1 third + 2 v2) - (vx + vy) m third, both
    // parts non-negative.
    Exact v0(size);
    v0.Times(size - 1).Times(2 * size + 5).Times(size).Times(size - 1).Times(third);
    Exact v1 = Exact::Product(Exact(x.first), Exact(y.first));
    v1.Times(9).Times(third);
    Exact v2 = Exact::Product(Exact(x.second), Exact(y.second));
    v2.Times(2);
    Exact positive = v0.Add(v1).Add(v2);
    Exact negative(x.spread);
    negative.Add(Exact(y.spread)).Times(size).Times(size - 1).Times(third);
    if (!negative.Below(positive)) return 0.0;
    Exact numerator = positive.Subtract(negative);
    // The denominator 18 m third, as its four factors merged into as few
    // divisors below 2^32 as they go (one for windows up to about 600
    // values); the quotient is taken with at least 64 bits before it is
    // rounded (floor(floor(a / b) / c) = floor(a / (b c)), and the division
    // is exact only when every step is).
    const std::uint64_t factors[] = {18, size, size - 1, third};
    std::uint64_t divisors[4];
    int divisorCount = 0;
    int denominatorBits = 0;
    std::uint64_t divisor = 1;
    for (std::uint64_t f : factors) {
        denominatorBits += BitLength(f);
        if (divisor * f >= (std::uint64_t{1} << 32)) {  // both below 2^32: no overflow
            divisors[divisorCount++] = divisor;
            divisor = 1;
        }
        divisor *= f;
    }
    divisors[divisorCount++] = divisor;
    const int shift = std::max(0, 65 + denominatorBits - numerator.Bits());
    numerator.ShiftLeft(shift);
    bool inexact = false;
    for (int d = 0; d < divisorCount; ++d) inexact |= numerator.DivideBy(divisors[d]);
    return RoundToDouble(numerator, inexact, shift);
}

namespace {

constexpr double SQRT_2_OVER_PI = 0.79788456080286535588;  // sqrt(2 / pi), rounded once
// From here the continued fraction is the more accurate (measured).
constexpr double SERIES_LIMIT = 1.0;
// Beyond this the probability is below half the smallest subnormal.
constexpr double UNDERFLOW_LIMIT = 40.0;
// Depth of the continued fraction: DEPTH_BASE + DEPTH_SCALE / z^2 terms
// reach the limit of double precision from z = 1 on (measured).
constexpr double DEPTH_BASE = 20.0;
constexpr double DEPTH_SCALE = 450.0;
// Veltkamp's constant 2^27 + 1: splits a double into two halves of 26 bits
// whose products are exact.
constexpr double SPLITTER = 134217729.0;

// e^(-a^2 / 2) for 0 <= a < UNDERFLOW_LIMIT: a^2 = high + low exactly
// (Dekker's product, without a fused multiply-add), then
// e^(-high/2) (1 - low/2), the second factor the exponential of the tiny
// low part to first order (|low| <= ulp(high) / 2).
double HalfGaussian(double a) {
    const double scaled = SPLITTER * a;
    const double aHigh = scaled - (scaled - a);
    const double aLow = a - aHigh;
    const double high = a * a;
    const double low = ((aHigh * aHigh - high) + 2.0 * aHigh * aLow) + aLow * aLow;
    return duostat::Exp(-0.5 * high) * (1.0 - 0.5 * low);
}

// sum_{k>=0} a^(2k+1) / (2k+1)!!, for 0 <= a < SERIES_LIMIT, until a term
// no longer changes the sum (at most 17 terms there; the bound of 60 is never reached).
double ErfSeries(double a) {
    const double square = a * a;
    double term = a;
    double sum = a;
    for (int k = 1; k < 60; ++k) {
        term = term * square / (2.0 * k + 1.0);
        const double next = sum + term;
        if (next == sum) break;
        sum = next;
    }
    return sum;
}

// 1 / (a + 1/(a + 2/(a + ...))) for a >= SERIES_LIMIT, from the bottom up.
double MillsRatio(double a) {
    const int depth = static_cast<int>(DEPTH_BASE + DEPTH_SCALE / (a * a));
    double denominator = a;
    for (int k = depth; k > 0; --k) denominator = a + k / denominator;
    return 1.0 / denominator;
}

}  // namespace

double NormalTwoSidedProbability(double z) {
    const double a = z > 0.0 ? z : -z;
    if (a != a) return LibraryNaN();
    if (a >= UNDERFLOW_LIMIT) return 0.0;
    if (a < SERIES_LIMIT) return 1.0 - SQRT_2_OVER_PI * (HalfGaussian(a) * ErfSeries(a));
    return (SQRT_2_OVER_PI * HalfGaussian(a)) * MillsRatio(a);
}

namespace {

// F_m(k) for m = 0 .. largest and k = 0 .. P_m / 2, m after m in one
// array. The entries of each m depend on those of m - 1 alone, so a longer
// table has the shorter one's bits.
class InversionTails {
  public:
    explicit InversionTails(std::int64_t largest) : first_(static_cast<std::size_t>(largest + 1)) {
        std::vector<double> previous(1, 1.0);  // m = 1: no pair, no inversion
        std::vector<double> density;
        tails_.assign(2, 1.0);
        first_[0] = 0;
        if (largest >= 1) first_[1] = 1;
        for (std::int64_t m = 2; m <= largest; ++m) {
            const std::int64_t pairs = m * (m - 1) / 2;
            const std::int64_t previousPairs = pairs - (m - 1);
            density.resize(static_cast<std::size_t>(pairs + 1));
            // The lower half from the recurrence (the new value adds j =
            // 0 .. m - 1 inversions), the upper half by the symmetry.
            for (std::int64_t k = 0; k <= pairs / 2; ++k) {
                double sum = 0.0;
                for (std::int64_t j = std::max<std::int64_t>(0, k - (m - 1)); j <= std::min(k, previousPairs); ++j) {
                    sum += previous[static_cast<std::size_t>(j)];
                }
                density[static_cast<std::size_t>(k)] = sum / static_cast<double>(m);
            }
            for (std::int64_t k = pairs / 2 + 1; k <= pairs; ++k) {
                density[static_cast<std::size_t>(k)] = density[static_cast<std::size_t>(pairs - k)];
            }
            first_[m] = static_cast<std::int64_t>(tails_.size());
            double sum = 0.0;
            for (std::int64_t k = 0; k <= pairs / 2; ++k) tails_.push_back(sum += density[static_cast<std::size_t>(k)]);
            previous.swap(density);
        }
    }

    double LowerTail(std::int64_t m, std::int64_t k) const {
        return tails_[static_cast<std::size_t>(first_[static_cast<std::size_t>(m)] + k)];
    }

  private:
    std::vector<double> tails_;
    std::vector<std::int64_t> first_;
};

// Each built once, on first use, and only read afterwards: the windows'
// table, and the longer one of DuostatKendallExactP (about 1,000 times the
// work), built only when a call needs it.
const InversionTails& Tails() {
    static const InversionTails tails(EXACT_PROBABILITY_MAX_WINDOW);
    return tails;
}

const InversionTails& LongTails() {
    static const InversionTails tails(DUOSTAT_KENDALL_EXACT_MAX_PAIRS);
    return tails;
}

const InversionTails& TailsFor(std::int64_t n) { return n <= EXACT_PROBABILITY_MAX_WINDOW ? Tails() : LongTails(); }

}  // namespace

double ExactKendallProbability(std::int64_t n, std::int64_t concordance) {
    const std::int64_t pairs = n * (n - 1) / 2;
    const std::int64_t concordant = (concordance + pairs) / 2;
    const double tail = Tails().LowerTail(n, std::min(concordant, pairs - concordant));
    return std::min(1.0, 2.0 * tail);
}

double ExactOneSidedProbability(std::int64_t n, std::int64_t concordance, bool greater) {
    const std::int64_t pairs = n * (n - 1) / 2;
    const std::int64_t concordant = (concordance + pairs) / 2;
    const InversionTails& tails = TailsFor(n);
    // P(T' <= k) for the concordant pairs T' of a random ordering, from the
    // lower half of the table and the symmetry T' ~ pairs - T'.
    const auto atMost = [&](std::int64_t k) {
        if (k < 0) return 0.0;
        if (k >= pairs) return 1.0;
        return 2 * k <= pairs ? tails.LowerTail(n, k) : 1.0 - tails.LowerTail(n, pairs - k - 1);
    };
    return greater ? atMost(pairs - concordant) : atMost(concordant);
}

bool IsKendallStatistic(std::int32_t output) {
    return output == DUOSTAT_ENGINE_KENDALL_TIE_SCORE || output == DUOSTAT_ENGINE_KENDALL_TIE_P ||
           output == DUOSTAT_ENGINE_KENDALL_EXACT_P || output == DUOSTAT_ENGINE_KENDALL_P_VALUE;
}

std::int32_t KendallStatisticBasis(std::int32_t output, std::int64_t n, const TieRuns& x, const TieRuns& y) {
    if (output != DUOSTAT_ENGINE_KENDALL_P_VALUE) return output;
    const bool exact = n <= EXACT_PROBABILITY_MAX_WINDOW && x.pairs == 0 && y.pairs == 0;
    return exact ? DUOSTAT_ENGINE_KENDALL_EXACT_P : DUOSTAT_ENGINE_KENDALL_TIE_P;
}

double TieCorrectedScore(const duostat::PairCounts& counts, std::int64_t n, const TieRuns& x, const TieRuns& y) {
    // A series without spread has every pair tied: S and its variance are
    // both 0, and no score exists.
    if (counts.xUntied == 0 || counts.yUntied == 0) return LibraryNaN();
    const double z = duostat::CountAsDouble(counts.concordance) / std::sqrt(TieCorrectedVariance(n, x, y));
    return z != z ? LibraryNaN() : z;
}

double TieCorrectedProbability(double score) {
    return score != score ? LibraryNaN() : NormalTwoSidedProbability(score);
}

double KendallStatistic(std::int32_t output, const duostat::PairCounts& counts, std::int64_t n, const TieRuns& x,
                        const TieRuns& y) {
    switch (KendallStatisticBasis(output, n, x, y)) {
    case DUOSTAT_ENGINE_KENDALL_EXACT_P:
        if (n > EXACT_PROBABILITY_MAX_WINDOW || x.pairs != 0 || y.pairs != 0) return LibraryNaN();
        return ExactKendallProbability(n, counts.concordance);
    case DUOSTAT_ENGINE_KENDALL_TIE_SCORE:
        return TieCorrectedScore(counts, n, x, y);
    default:
        return TieCorrectedProbability(TieCorrectedScore(counts, n, x, y));
    }
}

}  // namespace duostat_engine

extern "C" double DuostatKendallExactP(int32_t n, int64_t s, int32_t alternative) {
    using duostat_engine::LibraryNaN;
    if (n < 2 || n > DUOSTAT_KENDALL_EXACT_MAX_PAIRS) return LibraryNaN();
    const int64_t pairs = static_cast<int64_t>(n) * (n - 1) / 2;
    if (s > pairs || s < -pairs || ((s + pairs) & 1) != 0) return LibraryNaN();
    switch (alternative) {
    case DUOSTAT_ALTERNATIVE_TWO_SIDED: {
        const int64_t concordant = (s + pairs) / 2;
        const double tail = duostat_engine::TailsFor(n).LowerTail(n, std::min(concordant, pairs - concordant));
        return std::min(1.0, 2.0 * tail);
    }
    case DUOSTAT_ALTERNATIVE_GREATER:
        return duostat_engine::ExactOneSidedProbability(n, s, true);
    case DUOSTAT_ALTERNATIVE_LESS:
        return duostat_engine::ExactOneSidedProbability(n, s, false);
    default:
        return LibraryNaN();
    }
}
