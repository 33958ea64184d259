// Every way of forming Spearman's rank sums against the sorting that defines
// them: the counting and bucket paths, each called directly whatever the
// size, and the choice among them, over windows of every kind of value and
// sizes on both sides of each threshold. All three sums must be the same
// bits.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "duostat.h"
#include "measures/spearman_ranks.h"
#include "test_support.h"

namespace {

using namespace duostat_test;
using duostat::RankSums;

const double INF = std::numeric_limits<double>::infinity();
const double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// How a path is called: the sorting on its own copies of the window, the
// others on the window where it lies, with scratch arrays of their own.
enum class Path { Sorting, Counting, Buckets, Chosen };

RankSums SumsBy(Path path, const std::vector<double>& x, const std::vector<double>& y) {
    const std::int32_t n = static_cast<std::int32_t>(x.size());
    const duostat::Window w = {x.data(), y.data(), 1, 1, n};
    std::vector<double> xs = x, ys = y;
    switch (path) {
    case Path::Sorting:
        return duostat::RankSumsBySorting(xs.data(), ys.data(), n);
    case Path::Counting:
        return duostat::RankSumsByCounting(w, xs.data(), ys.data());
    case Path::Buckets:
        return duostat::RankSumsByBuckets(w, xs.data(), ys.data());
    default:
        return duostat::ComputeRankSums(w, xs.data(), ys.data());
    }
}

void ExpectSameSums(Path path, const std::vector<double>& x, const std::vector<double>& y) {
    const RankSums plain = SumsBy(Path::Sorting, x, y);
    const RankSums fast = SumsBy(path, x, y);
    EXPECT_TRUE(SameBits(fast.squaredDiffSum, plain.squaredDiffSum))
        << "D " << fast.squaredDiffSum << " instead of " << plain.squaredDiffSum;
    EXPECT_TRUE(SameBits(fast.xTieSum, plain.xTieSum)) << "x ties " << fast.xTieSum << " instead of " << plain.xTieSum;
    EXPECT_TRUE(SameBits(fast.yTieSum, plain.yTieSum)) << "y ties " << fast.yTieSum << " instead of " << plain.yTieSum;
}

// Values of one kind; `i` is the position and `n` the window size.
using Fill = double (*)(std::mt19937_64&, int i, int n);

double Pick(std::mt19937_64& random, const std::vector<double>& palette) {
    return palette[std::uniform_int_distribution<std::size_t>(0, palette.size() - 1)(random)];
}

const struct Kind {
    const char* what;
    Fill fill;
} KINDS[] = {
    {"normal", [](std::mt19937_64& r, int, int) { return std::normal_distribution<double>()(r); }},
    {"ten integers", [](std::mt19937_64& r, int, int) { return double(std::uniform_int_distribution<int>(0, 9)(r)); }},
    {"two values", [](std::mt19937_64& r, int, int) { return double(r() & 1); }},
    {"all equal", [](std::mt19937_64&, int, int) { return 2.5; }},
    {"signed zeros and neighbours",
     [](std::mt19937_64& r, int, int) {
         return Pick(r, {0.0, -0.0, 0.0, -0.0, DBL_TRUE_MIN, -DBL_TRUE_MIN, 1.0});
     }},
    {"subnormals", [](std::mt19937_64& r, int, int) { return FromBits(r() & 0x800FFFFFFFFFFFFFull); }},
    {"huge",
     [](std::mt19937_64& r, int, int) {
         return Pick(r, {DBL_MAX, -DBL_MAX, std::nextafter(DBL_MAX, 0.0), 1e308, -1e308, 1e300, -1e300, 0.0});
     }},
    {"infinities",
     [](std::mt19937_64& r, int, int) {
         return Pick(r, {INF, -INF, INF, -INF, 0.0, -0.0, 1.0, -1.0, DBL_MAX});
     }},
    {"any bits",
     [](std::mt19937_64& r, int, int) {
         double v;
         do v = FromBits(r());
         while (std::isnan(v));
         return v;
     }},
    {"every magnitude",
     [](std::mt19937_64& r, int, int) {
         return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(r),
                           std::uniform_int_distribution<int>(-1074, 1023)(r));
     }},
    {"near neighbours",  // keys that differ only in their lowest bits
     [](std::mt19937_64& r, int, int) { return FromBits(0x3FF0000000000000ull + (r() & 0x3F)); }},
    {"fat tails",  // a few far values leave most of the others to lower levels
     [](std::mt19937_64& r, int, int) { return std::tan(std::uniform_real_distribution<double>(-1.5707, 1.5707)(r)); }},
    {"powers of two",  // more binades than levels of buckets can split: sorted by comparison
     [](std::mt19937_64& r, int, int) {
         return std::ldexp((r() & 1) ? 1.0 : -1.0, -std::uniform_int_distribution<int>(0, 1074)(r));
     }},
    {"ascending", [](std::mt19937_64&, int i, int) { return double(i); }},
    {"descending", [](std::mt19937_64&, int i, int n) { return double(n - i); }},
    {"organ pipe", [](std::mt19937_64&, int i, int n) { return double(std::min(i, n - 1 - i)); }},
};

// Sizes on both sides of the counting limit (80) and of the bucket path's
// limit for ranking a range by counting (16), up to ranges with several
// levels of buckets.
const int SIZES[] = {2, 3, 5, 8, 9, 15, 16, 17, 31, 32, 33, 64, 79, 80, 81, 128, 255, 256, 257, 1000, 4096};

TEST(SpearmanPaths, EveryPathGivesTheSortingSums) {
    std::mt19937_64 random(20261223);
    for (const Kind& xKind : KINDS) {
        for (const Kind& yKind : {KINDS[0], KINDS[1], KINDS[4], KINDS[7], KINDS[8], xKind}) {
            for (int n : SIZES) {
                std::vector<double> x(n), y(n);
                for (int i = 0; i < n; ++i) x[i] = xKind.fill(random, i, n);
                for (int i = 0; i < n; ++i) y[i] = yKind.fill(random, i, n);
                for (Path path : {Path::Counting, Path::Buckets, Path::Chosen}) {
                    if (path == Path::Counting && n > 1000) continue;  // n^2: long enough below
                    SCOPED_TRACE(::testing::Message() << "x " << xKind.what << ", y " << yKind.what << ", n " << n
                                                      << ", path " << static_cast<int>(path));
                    ExpectSameSums(path, x, y);
                    // The same pairs in the other order, and each series
                    // read backward against the other forward.
                    const std::vector<double> xReversed(x.rbegin(), x.rend()), yReversed(y.rbegin(), y.rend());
                    ExpectSameSums(path, xReversed, yReversed);
                    ExpectSameSums(path, xReversed, y);
                    ExpectSameSums(path, x, yReversed);
                }
            }
        }
    }
}

// The largest window whose D is exact in any order, with y falling against
// x so that D takes its largest value n (n^2 - 1) / 3; and one value more,
// where the choice must keep the sorting.
TEST(SpearmanPaths, LargestExactWindow) {
    for (std::int32_t n : {duostat::RANK_SUMS_EXACT_MAX_WINDOW, duostat::RANK_SUMS_EXACT_MAX_WINDOW + 1}) {
        SCOPED_TRACE(::testing::Message() << "n " << n);
        std::vector<double> x(n), y(n);
        for (std::int32_t i = 0; i < n; ++i) {
            x[i] = i;
            y[i] = -static_cast<double>(i);
        }
        const double largest = static_cast<double>(duostat::LargestSquaredRankDiffSum(n));
        EXPECT_EQ(SumsBy(Path::Sorting, x, y).squaredDiffSum, largest);
        if (n <= duostat::RANK_SUMS_EXACT_MAX_WINDOW) ExpectSameSums(Path::Buckets, x, y);
        ExpectSameSums(Path::Chosen, x, y);
        // A few ties and a shuffle of the pairs.
        std::mt19937_64 random(n);
        for (std::int32_t i = 0; i < n; i += 97) x[i] = x[i / 2];
        for (std::int32_t i = n - 1; i > 0; --i) {
            const std::int32_t j = static_cast<std::int32_t>(random() % (i + 1));
            std::swap(x[i], x[j]);
            std::swap(y[i], y[j]);
        }
        if (n <= duostat::RANK_SUMS_EXACT_MAX_WINDOW) ExpectSameSums(Path::Buckets, x, y);
        ExpectSameSums(Path::Chosen, x, y);
    }
}

// With a NaN the sort's tests place it, and the fast paths would rank it
// elsewhere: the choice must keep the sorting, whatever the size.
TEST(SpearmanPaths, WindowsWithNaNKeepTheSorting) {
    std::mt19937_64 random(7);
    for (int n : {2, 3, 9, 17, 80, 81, 300, 5000}) {
        for (int where : {0, 1, 2}) {  // in x, in y, in both
            SCOPED_TRACE(::testing::Message() << "n " << n << ", NaN in " << where);
            std::vector<double> x(n), y(n);
            for (int i = 0; i < n; ++i) {
                x[i] = double(random() % 7);
                y[i] = std::normal_distribution<double>()(random);
            }
            for (int k = 0; k < 1 + n / 8; ++k) {
                const int i = static_cast<int>(random() % n);
                if (where != 1) x[i] = NOT_A_NUMBER;
                if (where != 0) y[(i * 7 + 3) % n] = -NOT_A_NUMBER;
            }
            ExpectSameSums(Path::Chosen, x, y);
        }
    }
}

TEST(SpearmanPaths, HoldsNaN) {
    const double values[] = {1.0, INF, -INF, -0.0, DBL_TRUE_MIN, NOT_A_NUMBER, 3.0};
    EXPECT_FALSE(duostat::HoldsNaN(values, 5));
    EXPECT_TRUE(duostat::HoldsNaN(values, 6));
    EXPECT_TRUE(duostat::HoldsNaN(values + 5, 1));
    EXPECT_FALSE(duostat::HoldsNaN(values, 0));
}

// Through the export, every direction and every output against the sums of
// the sorting over the window copied by hand.
TEST(SpearmanPaths, ExportMatchesSortingInEveryDirection) {
    std::mt19937_64 random(99);
    for (int n : {7, 40, 80, 81, 700}) {
        const int length = n + 5;
        std::vector<double> x(length), y(length);
        for (int i = 0; i < length; ++i) {
            x[i] = double(random() % 12) - 5.5;
            y[i] = (random() & 3) == 0 ? -0.0 : std::normal_distribution<double>()(random);
        }
        for (int flags = 0; flags < 4; ++flags) {
            SCOPED_TRACE(::testing::Message() << "n " << n << ", flags " << flags);
            const int xForward = flags & 1, yForward = flags >> 1, shift = 3;
            std::vector<double> xw(n), yw(n);
            for (int k = 0; k < n; ++k) {
                xw[k] = xForward ? x[shift + k] : x[length - 1 - shift - k];
                yw[k] = yForward ? y[shift + k] : y[length - 1 - shift - k];
            }
            const RankSums plain = SumsBy(Path::Sorting, xw, yw);
            const double count = n;
            const double cube = (count * count) * count - count;
            const double expected = cube / 6.0 - (plain.xTieSum + plain.yTieSum) / 12.0;
            EXPECT_TRUE(SameBits(Spearman(x.data(), xForward, y.data(), yForward, length, shift, n, SquaredRankDiffSum),
                                 plain.squaredDiffSum));
            EXPECT_TRUE(
                SameBits(Spearman(x.data(), xForward, y.data(), yForward, length, shift, n, ExpectedSquaredRankDiffSum),
                         expected));
        }
    }
}

}  // namespace
