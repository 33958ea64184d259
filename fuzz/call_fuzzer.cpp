// Turns every input into a call of Pearson, Kendall or Spearman with
// arbitrary flags, length, shift, period and output (negative and huge ones
// included) over arrays of arbitrary values, and aborts unless the call keeps
// what every export promises:
//
// - nothing outside each array's read range is read: each array lies at the
//   start of a buffer kept for the whole run, in which every element outside
//   the window (those past `length` included, all of them for a length of 0
//   or less) is poisoned for AddressSanitizer during the call, and under the
//   guard every element is poisoned;
// - the arrays are the same bits after the call;
// - the same call made again gives the same bits;
// - reversing both arrays and inverting both flags gives the same bits, as do
//   flags of 0 and 1 for any zero and non-zero flags, the clamped output for
//   any output, the available length for a period beyond it, and the window
//   alone passed as arrays of n elements (when n >= 6), these last four
//   for windows of up to 256 pairs;
// - the guard cases (length <= 5, n <= 1, negative shift, a null array)
//   return the guard result: -1.0 from Pearson and Kendall, +0.0 from
//   Spearman.
//
// Input layout (little-endian):
//   byte 0        the export: 0 Pearson, 1 Kendall, 2 Spearman (modulo 3)
//   byte 1        bits 0-1: how the arrays continue once the input is used up
//                 (0 generated values of every kind, 1 heavy ties, 2 a trend
//                 with small noise, 3 the input's values again); bit 4: the
//                 trend of y falls; bits 2-5 all set: x is null, bits 3-5 set
//                 and bit 2 clear: y is null; bit 6: a length above the
//                 export's cap is taken modulo (cap + 1), not modulo 257;
//                 for Kendall only when bit 7 is set too, and its long
//                 arrays are then made finite (see below)
//   bytes 2-25    xForward, yForward, length, shift, period, output: int32
//                 each
//   then          the values x[0], y[0], x[1], y[1], ..., one tag byte each:
//                 0x00-0x3f  a small integer, (tag % 16) - 8
//                 0x40-0x5f  one of 32 special values (NaN, infinities,
//                            signed zeros, subnormals, extremes, ...:
//                            special_values.h)
//                 0x60-0x7f  a signed byte that follows, times a power of two
//                            from 2^-1074 to 2^1034 chosen by the tag
//                 0x80-0xff  the eight bytes that follow, as the double's bits
// Bytes beyond the end of the input come from a generator seeded by the
// input, so a short input can describe a long window.
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "bits.h"
#include "duostat.h"
#include "input_source.h"
#include "special_values.h"

namespace {

using Measure = double(DUOSTAT_CALL*)(const double*, int32_t, const double*, int32_t, int32_t, int32_t, int32_t,
                                      int32_t);

// The longest array any export is given.
constexpr std::int32_t LONGEST_ARRAY = 4096;

struct Export {
    const char* name;
    Measure function;
    double guardResult;
    int32_t lastOutput;
    // Longest arrays tried: long enough for every path of the export
    // (Kendall's radix sorts from 768 values, Spearman's buckets from 81), and
    // no longer, since the long calls take most of the run.
    int32_t longestArray;
};

const Export EXPORTS[] = {
    {"Pearson", Pearson, DUOSTAT_PEARSON_GUARD, DUOSTAT_PEARSON_LAST_OUTPUT, LONGEST_ARRAY},
    {"Kendall", Kendall, DUOSTAT_KENDALL_GUARD, DUOSTAT_KENDALL_LAST_OUTPUT, 2048},
    {"Spearman", Spearman, DUOSTAT_SPEARMAN_GUARD, DUOSTAT_SPEARMAN_LAST_OUTPUT, 2048},
};
constexpr int EXPORT_COUNT = sizeof EXPORTS / sizeof EXPORTS[0];
// Lengths above the cap are folded to at most this unless the input asks
// for a long array: most of what can go wrong shows in short windows, and
// they run fast.
constexpr std::int32_t SHORT_ARRAY = 256;

using duostat_test::Bits;
using duostat_test::FromBits;

struct Arguments {
    std::int32_t xForward, yForward, length, shift, period, output;
};

// The window size, in 64 bits so that no argument can overflow it.
std::int64_t WindowSize(const Arguments& a) {
    const std::int64_t available = static_cast<std::int64_t>(a.length) - a.shift;
    return available < a.period ? available : a.period;
}

bool IsGuarded(const Arguments& a, const double* x, const double* y) {
    return a.length <= 5 || a.shift < 0 || WindowSize(a) <= 1 || x == nullptr || y == nullptr;
}

// An array of `size` doubles (none for a size of 0 or less) at the start of
// a buffer of LONGEST_ARRAY doubles that is made once and kept for the run:
// taking and releasing a block for every input would cost more than most
// calls. Everything past `size` stays poisoned for AddressSanitizer, so a
// read past the end is caught as in a block of exactly `size` elements.

struct Array {
    explicit Array(double* buffer) : size(0), values(buffer) {}
    void Resize(std::int32_t newSize) {
        size = newSize > 0 ? newSize : 0;
        ASAN_UNPOISON_MEMORY_REGION(values, size * sizeof(double));
        ASAN_POISON_MEMORY_REGION(values + size, (LONGEST_ARRAY - size) * sizeof(double));
    }
    std::int32_t size;
    double* values;
};

// The buffers of the arrays that one input passes: the arrays, the arrays
// reversed, and the window alone.
enum Role { X, Y, X_REVERSED, Y_REVERSED, X_WINDOW, Y_WINDOW, ROLE_COUNT };

Array& Buffer(Role role, std::int32_t size) {
    static double* const buffers = new double[ROLE_COUNT * LONGEST_ARRAY];
    static Array arrays[ROLE_COUNT] = {Array(buffers),
                                       Array(buffers + LONGEST_ARRAY),
                                       Array(buffers + 2 * LONGEST_ARRAY),
                                       Array(buffers + 3 * LONGEST_ARRAY),
                                       Array(buffers + 4 * LONGEST_ARRAY),
                                       Array(buffers + 5 * LONGEST_ARRAY)};
    arrays[role].Resize(size);
    return arrays[role];
}

// Leaves only elements [first, first + count) readable.
void ExposeOnly(const Array& a, std::int64_t first, std::int64_t count) {
    ASAN_POISON_MEMORY_REGION(a.values, a.size * sizeof(double));
    if (count > 0) ASAN_UNPOISON_MEMORY_REGION(a.values + first, count * sizeof(double));
}

void ExposeAll(const Array& a) { ASAN_UNPOISON_MEMORY_REGION(a.values, a.size * sizeof(double)); }

void PrintCall(const Export& e, const Arguments& a, const char* what) {
    std::fprintf(stderr,
                 "%s(xForward %" PRId32 ", yForward %" PRId32 ", length %" PRId32 ", shift %" PRId32 ", period %" PRId32
                 ", output %" PRId32 "): %s\n",
                 e.name, a.xForward, a.yForward, a.length, a.shift, a.period, a.output, what);
}

[[noreturn]] void Fail(const Export& e, const Arguments& a, const char* what, double expected, double actual) {
    PrintCall(e, a, what);
    std::fprintf(stderr, "  expected %a (0x%016" PRIx64 ")\n  actual   %a (0x%016" PRIx64 ")\n", expected,
                 Bits(expected), actual, Bits(actual));
    std::abort();
}

bool SameContents(const std::vector<double>& before, const Array& a) {
    return a.size == 0 || std::memcmp(before.data(), a.values, a.size * sizeof(double)) == 0;
}

// Calls the export on the arrays (either may be passed as null), with every
// element outside the call's read range poisoned, and aborts if an array
// has changed.
double Call(const Export& e, const Array& x, bool xNull, const Array& y, bool yNull, const Arguments& a) {
    const double* xp = xNull ? nullptr : x.values;
    const double* yp = yNull ? nullptr : y.values;
    static std::vector<double> xBefore, yBefore;
    xBefore.assign(x.values, x.values + x.size);
    yBefore.assign(y.values, y.values + y.size);
    std::int64_t n = 0;
    std::int64_t xFirst = 0;
    std::int64_t yFirst = 0;
    if (!IsGuarded(a, xp, yp)) {
        n = WindowSize(a);
        const std::int64_t backwardFirst = static_cast<std::int64_t>(a.length) - a.shift - n;
        xFirst = a.xForward != 0 ? a.shift : backwardFirst;
        yFirst = a.yForward != 0 ? a.shift : backwardFirst;
    }
    ExposeOnly(x, xFirst, n);
    ExposeOnly(y, yFirst, n);
    const double result = e.function(xp, a.xForward, yp, a.yForward, a.length, a.shift, a.period, a.output);
    ExposeAll(x);
    ExposeAll(y);
    if (!SameContents(xBefore, x) || !SameContents(yBefore, y)) {
        PrintCall(e, a, "an array was written");
        std::abort();
    }
    return result;
}

void Expect(const Export& e, const Arguments& a, const char* what, double expected, double actual) {
    if (Bits(expected) != Bits(actual)) Fail(e, a, what, expected, actual);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    duostat_fuzz::InputSource source(data, size);
    const Export& e = EXPORTS[source.Byte() % EXPORT_COUNT];
    const std::uint8_t options = source.Byte();
    const int continuation = options & 3;
    const bool yFalls = (options & 0x10) != 0;
    const bool xNull = (options & 0x3C) == 0x3C;
    const bool yNull = (options & 0x3C) == 0x38;
    const bool longArrays = (options & 0x40) != 0 && (e.function != Kendall || (options & 0x80) != 0);

    Arguments a;
    a.xForward = source.Int32();
    a.yForward = source.Int32();
    a.length = source.Int32();
    a.shift = source.Int32();
    a.period = source.Int32();
    a.output = source.Int32();
    if (a.length > e.longestArray) a.length %= (longArrays ? e.longestArray : SHORT_ARRAY) + 1;

    Array& x = Buffer(X, a.length);
    Array& y = Buffer(Y, a.length);
    static std::vector<double> given[2];
    given[0].clear();
    given[1].clear();
    for (std::int32_t i = 0; i < x.size; ++i) {
        for (int which = 0; which < 2; ++which) {
            double v;
            if (!source.Exhausted()) {
                v = source.Value();
                given[which].push_back(v);
            } else {
                switch (continuation) {
                case 0:
                    v = source.Value();
                    break;
                case 1:
                    v = static_cast<double>(source.Generated() % 4);
                    break;
                case 2:
                    v = (which == 1 && yFalls ? -1.0 : 1.0) * i + static_cast<double>(source.Generated() % 3);
                    break;
                default:
                    v = given[which].empty() ? 0.0 : given[which][i % given[which].size()];
                    break;
                }
            }
            (which == 0 ? x : y).values[i] = v;
        }
    }

    // Kendall counts a window that holds a NaN or an infinity pair by pair
    // whatever its length, by the loop that short windows exercise here; a
    // long one costs n(n - 1)/2 pair visits per call and would take most of
    // the run. So long Kendall arrays are made finite, and their calls take
    // the sorted counts, whose paths only long windows reach.
    if (e.function == Kendall && x.size > SHORT_ARRAY) {
        for (std::int32_t i = 0; i < x.size; ++i) {
            if (!std::isfinite(x.values[i])) x.values[i] = static_cast<double>(i % 7);
            if (!std::isfinite(y.values[i])) y.values[i] = static_cast<double>(i % 5);
        }
    }

    const double result = Call(e, x, xNull, y, yNull, a);
    const bool guarded = IsGuarded(a, xNull ? nullptr : x.values, yNull ? nullptr : y.values);
    if (guarded) Expect(e, a, "the guard result", e.guardResult, result);

    Expect(e, a, "the same call again", result, Call(e, x, xNull, y, yNull, a));

    // Both arrays reversed and both flags inverted: the same window.
    Array& xReversed = Buffer(X_REVERSED, a.length);
    Array& yReversed = Buffer(Y_REVERSED, a.length);
    for (std::int32_t i = 0; i < x.size; ++i) {
        xReversed.values[i] = x.values[x.size - 1 - i];
        yReversed.values[i] = y.values[y.size - 1 - i];
    }
    Arguments inverted = a;
    inverted.xForward = a.xForward == 0;
    inverted.yForward = a.yForward == 0;
    Expect(e, a, "both arrays reversed and both flags inverted", result,
           Call(e, xReversed, xNull, yReversed, yNull, inverted));

    // Long windows stop here: the checks below are as telling on short
    // windows, and each costs a whole call.
    const std::int32_t n = guarded ? 0 : static_cast<std::int32_t>(WindowSize(a));
    if (n > SHORT_ARRAY) return 0;

    if ((a.xForward != 0 && a.xForward != 1) || (a.yForward != 0 && a.yForward != 1)) {
        Arguments plain = a;
        plain.xForward = a.xForward != 0;
        plain.yForward = a.yForward != 0;
        Expect(e, a, "the flags as 0 and 1", result, Call(e, x, xNull, y, yNull, plain));
    }
    if (a.output < 0 || a.output > e.lastOutput) {
        Arguments clamped = a;
        clamped.output = a.output < 0 ? 0 : e.lastOutput;
        Expect(e, a, "the output clamped", result, Call(e, x, xNull, y, yNull, clamped));
    }
    if (guarded) return 0;

    if (a.period > a.length - a.shift) {
        Arguments trimmed = a;
        trimmed.period = a.length - a.shift;
        Expect(e, a, "the period cut to the available length", result, Call(e, x, false, y, false, trimmed));
    }
    if (n >= 6) {
        // The window alone, as two arrays of n elements read from shift 0.
        Array& xWindow = Buffer(X_WINDOW, n);
        Array& yWindow = Buffer(Y_WINDOW, n);
        const std::int32_t backwardFirst = a.length - a.shift - n;
        const std::int32_t xFirst = a.xForward != 0 ? a.shift : backwardFirst;
        const std::int32_t yFirst = a.yForward != 0 ? a.shift : backwardFirst;
        std::memcpy(xWindow.values, x.values + xFirst, n * sizeof(double));
        std::memcpy(yWindow.values, y.values + yFirst, n * sizeof(double));
        Arguments alone = a;
        alone.length = n;
        alone.shift = 0;
        alone.period = n;
        Expect(e, a, "the window alone", result, Call(e, xWindow, false, yWindow, false, alone));
    }
    return 0;
}
