// Differential check of duostat::Log and duostat::Exp against the host C
// library over many millions of arguments.
//
//   elementary_diff [SCALE]      run every sample set; SCALE multiplies the
//                                number of arguments (default 1, about 1.6e8
//                                arguments per function)
//   elementary_diff --checksum   print a checksum of the result bits over a
//                                fixed argument set, to compare builds
//
// For each sample set it prints the largest distance in ulps from the C
// library's log/exp and the fraction of results that differ at all; on
// targets whose long double is wider than double it also prints the largest
// error in (fractional) ulps of the true value, using logl/expl as the
// reference. Exits with status 1 when any result is more than 1 ulp from the
// C library's, or (with the wide reference) 1 ulp or more from the true value.
//
// Build natively:
//   g++ -std=c++17 -O2 -ffp-contract=off -Isrc src/numeric/elementary.cpp
//       tests/tools/elementary_diff.cpp -o elementary_diff
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "bits.h"
#include "numeric/elementary.h"

namespace {

using duostat_test::FromBits;
std::uint64_t BitsOf(double x) { return duostat_test::Bits(x); }

// splitmix64: a small deterministic generator, identical on every target.
struct Rng {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi).
    double Uniform(double lo, double hi) {
        const double u = static_cast<double>(Next() >> 11) * 0x1p-53;
        return lo + (hi - lo) * u;
    }
};

// Doubles mapped to integers that are consecutive for adjacent doubles
// (+0 and -0 both map to 0).
std::int64_t OrderedKey(double x) {
    const std::uint64_t b = BitsOf(x);
    const std::int64_t mag = static_cast<std::int64_t>(b & 0x7FFFFFFFFFFFFFFFULL);
    return (b >> 63) ? -mag : mag;
}

std::uint64_t UlpDistance(double a, double b) {
    if (a != a || b != b) return (a != a && b != b) ? 0 : UINT64_MAX;
    const std::int64_t ka = OrderedKey(a), kb = OrderedKey(b);
    return ka > kb ? static_cast<std::uint64_t>(ka - kb) : static_cast<std::uint64_t>(kb - ka);
}

#if !defined(_WIN32)
constexpr bool kHaveWideReference = LDBL_MANT_DIG > DBL_MANT_DIG;

// Error of `got` in ulps of the exact value approximated by `ref`.
double FractionalUlps(double got, long double ref) {
    if (std::isnan(ref) || std::isinf(ref)) return 0.0;
    if (std::isinf(got)) {
        // Overflow is right when the exact value rounds past DBL_MAX.
        return std::fabs(ref) >= std::ldexp(2.0L - 0x1p-53L, 1023) ? 0.0 : 1e9;
    }
    int ex = 0;
    std::frexp(ref, &ex);  // |ref| = f * 2^ex, f in [0.5, 1)
    long double ulp = std::ldexp(1.0L, ex - 53);
    const long double min_ulp = std::ldexp(1.0L, -1074);
    if (ref == 0.0L || ulp < min_ulp) ulp = min_ulp;
    return static_cast<double>(std::fabs((static_cast<long double>(got) - ref) / ulp));
}
#endif

struct Stats {
    std::uint64_t count = 0;
    std::uint64_t differing = 0;
    std::uint64_t max_ulps = 0;
    double worst_arg = 0.0;
    double max_true_ulps = 0.0;
    double worst_true_arg = 0.0;
};

bool g_failed = false;

// Runs `n` arguments produced by `gen(i)` through ours and the C library's.
void RunSet(const char* name, bool is_log, std::uint64_t n, const std::function<double(std::uint64_t)>& gen) {
    Stats st;
    for (std::uint64_t i = 0; i < n; ++i) {
        const double x = gen(i);
        const double ours = is_log ? duostat::Log(x) : duostat::Exp(x);
        const double libc = is_log ? std::log(x) : std::exp(x);
        const std::uint64_t d = UlpDistance(ours, libc);
        ++st.count;
        if (d != 0) ++st.differing;
        if (d > st.max_ulps) {
            st.max_ulps = d;
            st.worst_arg = x;
        }
#if !defined(_WIN32)
        if (kHaveWideReference) {
            const long double lx = x;
            const double e = FractionalUlps(ours, is_log ? std::log(lx) : std::exp(lx));
            if (e > st.max_true_ulps) {
                st.max_true_ulps = e;
                st.worst_true_arg = x;
            }
        }
#endif
    }
    std::printf("%-4s %-34s n=%11" PRIu64 "  max_ulp_vs_libc=%" PRIu64 " (x=%.17g)  differ=%.3e",
                is_log ? "Log" : "Exp", name, st.count, st.max_ulps, st.worst_arg,
                st.count ? static_cast<double>(st.differing) / st.count : 0.0);
#if !defined(_WIN32)
    if (kHaveWideReference) std::printf("  max_err_vs_true=%.4f ulp (x=%.17g)", st.max_true_ulps, st.worst_true_arg);
#endif
    std::printf("\n");
    std::fflush(stdout);
    if (st.max_ulps > 1 || st.max_true_ulps >= 1.0) g_failed = true;
}

// Argument `i` of a run of consecutive doubles centred on `centre`.
double Adjacent(double centre, std::uint64_t i, std::uint64_t n) { return FromBits(BitsOf(centre) - n / 2 + i); }

int RunAll(std::uint64_t scale) {
    const std::uint64_t M = 1000000ULL * scale;
    Rng rng{0x243F6A8885A308D3ULL};

    // ---- Log ----
    RunSet("random positive bit patterns", true, 50 * M, [&](std::uint64_t) {
        std::uint64_t b;
        do b = rng.Next() & 0x7FFFFFFFFFFFFFFFULL;
        while (b >= 0x7FF0000000000000ULL);
        return FromBits(b);
    });
    RunSet("subnormal bit patterns", true, 15 * M,
           [&](std::uint64_t) { return FromBits((rng.Next() & 0x000FFFFFFFFFFFFFULL) | 1); });
    RunSet("uniform [0.5, 2)", true, 30 * M, [&](std::uint64_t) { return rng.Uniform(0.5, 2.0); });
    RunSet("1 +- up to 2^-20 (random)", true, 20 * M,
           [&](std::uint64_t) { return 1.0 + rng.Uniform(-0x1p-20, 0x1p-20); });
    RunSet("adjacent doubles around 1", true, 20 * M, [&](std::uint64_t i) { return Adjacent(1.0, i, 20 * M); });
    RunSet("adjacent around sqrt2, sqrt2/2", true, 8 * M, [&](std::uint64_t i) {
        const std::uint64_t h = 4 * M;
        return i < h ? Adjacent(1.4142135623730951, i, h) : Adjacent(0.70710678118654757, i - h, h);
    });
    RunSet("adjacent around 2^k*sqrt2, k random", true, 10 * M, [&](std::uint64_t i) {
        const int k = static_cast<int>(rng.Next() % 2046) - 1022;
        const double c = std::ldexp(1.4142135623730951, k);
        return FromBits(BitsOf(c) + (i % 2001) - 1000);
    });
    RunSet("edges: near DBL_MAX, DBL_MIN, 2^-1074", true, 3 * M, [&](std::uint64_t i) {
        const std::uint64_t j = i % (1 * M);
        if (i < 1 * M) return FromBits(0x7FEFFFFFFFFFFFFFULL - j);
        if (i < 2 * M) return FromBits(0x0010000000000000ULL - M / 2 + j);
        return FromBits(1 + j);
    });

    // ---- Exp ----
    RunSet("random bit patterns", false, 20 * M, [&](std::uint64_t) { return FromBits(rng.Next()); });
    RunSet("uniform [-746, 710)", false, 50 * M, [&](std::uint64_t) { return rng.Uniform(-746.0, 710.0); });
    RunSet("|x| < 1 random bit patterns", false, 20 * M, [&](std::uint64_t) {
        std::uint64_t b;
        do b = rng.Next();
        while ((b & 0x7FFFFFFFFFFFFFFFULL) >= 0x3FF0000000000000ULL);
        return FromBits(b);
    });
    RunSet("uniform [-1, 1)", false, 20 * M, [&](std::uint64_t) { return rng.Uniform(-1.0, 1.0); });
    RunSet("adjacent around overflow 709.78", false, 8 * M,
           [&](std::uint64_t i) { return Adjacent(709.782712893384, i, 8 * M); });
    RunSet("adjacent around underflow -745.13", false, 8 * M,
           [&](std::uint64_t i) { return Adjacent(-745.13321910194111, i, 8 * M); });
    RunSet("adjacent around -708.40 (DBL_MIN)", false, 4 * M,
           [&](std::uint64_t i) { return Adjacent(-708.39641853226408, i, 4 * M); });
    RunSet("uniform subnormal results", false, 20 * M, [&](std::uint64_t) { return rng.Uniform(-745.2, -708.3); });
    RunSet("adjacent around (j+1/2)*ln2", false, 10 * M, [&](std::uint64_t i) {
        const int j = static_cast<int>(rng.Next() % 2100) - 1076;
        const double c = (j + 0.5) * 0.69314718055994531;
        return FromBits(BitsOf(c) + (i % 2001) - 1000);
    });

    std::printf(g_failed ? "FAIL: some result is more than 1 ulp off\n" : "OK: every result within 1 ulp\n");
    return g_failed ? 1 : 0;
}

// Checksum of result bits over a fixed set of arguments, for comparing the
// bits produced by different builds (e.g. native and 32-bit Windows).
int Checksum() {
    Rng rng{0x13198A2E03707344ULL};
    std::uint64_t h_log = 0xCBF29CE484222325ULL, h_exp = h_log;
    auto mix = [](std::uint64_t h, double v) { return (h ^ BitsOf(v)) * 0x100000001B3ULL; };
    const std::uint64_t n = 2000000;
    for (std::uint64_t i = 0; i < n; ++i) {
        double xl, xe;
        switch (i % 4) {
        case 0:
            xl = FromBits(rng.Next() & 0x7FFFFFFFFFFFFFFFULL);
            xe = FromBits(rng.Next());
            break;
        case 1:
            xl = rng.Uniform(0.5, 2.0);
            xe = rng.Uniform(-746.0, 710.0);
            break;
        case 2:
            xl = FromBits(rng.Next() & 0x000FFFFFFFFFFFFFULL);
            xe = rng.Uniform(-745.2, -708.3);
            break;
        default:
            xl = 1.0 + rng.Uniform(-0x1p-20, 0x1p-20);
            xe = rng.Uniform(-1.0, 1.0);
            break;
        }
        h_log = mix(h_log, duostat::Log(xl));
        h_exp = mix(h_exp, duostat::Exp(xe));
    }
    const double specials[] = {0.0,
                               -0.0,
                               1.0,
                               -1.0,
                               HUGE_VAL,
                               -HUGE_VAL,
                               FromBits(0x7FF8000000000000ULL),
                               DBL_MAX,
                               DBL_MIN,
                               FromBits(1),
                               709.782712893384,
                               -745.13321910194111};
    for (double v : specials) {
        h_log = mix(h_log, duostat::Log(v));
        h_exp = mix(h_exp, duostat::Exp(v));
    }
    std::printf("log checksum %016" PRIx64 "\nexp checksum %016" PRIx64 "\n(over %" PRIu64 " arguments each)\n", h_log,
                h_exp, n + sizeof specials / sizeof specials[0]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--checksum") == 0) return Checksum();
    std::uint64_t scale = 1;
    if (argc > 1) scale = std::strtoull(argv[1], nullptr, 10);
    if (scale == 0) scale = 1;
    return RunAll(scale);
}
