// Differential fuzzing of the engine's rolling runs against the library's
// exports. Every input becomes a pair of series and a rolling plan (measure,
// missing-value policy, order, period, minimum of pairs); the target aborts
// unless every output at every position is, to the bit, what the export
// gives for that position's window under the tools' rules (the window read
// newest first, missing pairs omitted or propagated, too few pairs a NaN,
// short windows as inside a longer array), and Kendall's statistics what
// DuostatWindow's per-window definition gives for it, through
// - DuostatRolling (the kernels chosen for this processor, one thread or
//   three), and DuostatRollingPairs for the same pair, written to a
//   row-strided layout and to its mirror place;
// - DuostatRollingSpan and DuostatRollingUsable, which must agree with each
//   other and give no value where the run writes none;
// - each kernel set this processor runs, the steps cut into pieces chosen
//   by the input, each piece going on from the last or starting over;
// - for Kendall, the counts of Kendall's rank grid (taken at every period
//   here, whatever the threshold), in pieces as above;
// - a stream (time order only) given the rows in chunks chosen by the
//   input, with a copy and a snapshot taken at a row the input chooses,
//   each going on alone: every row's values are DuostatRolling's, under
//   the library's rules and the statistic's; a
//   snapshot with one byte changed, and the whole input read as a
//   snapshot, are refused or load as a stream that saves the same bytes.
// Pearson's running mode (rules chosen by the input) is held to its own
// definitions: every way of running it (one thread or three, the pair
// layout, the steps in pieces that go on or start over) gives the bits of
// each window summed afresh; FisherZ and the significance are the
// library's formulas of its r; and where library mode is well conditioned
// (finite moderate values, means within 1,000 deviations, TINY negligible) the two
// coefficients agree within 1e-10.
// Under "raise" the first missing cell must be reported instead. The series
// lie in buffers of exactly their length, so that AddressSanitizer sees any
// read beyond them.
//
// Input layout:
//   byte 0     bits 0-1: measure (0 Pearson, 1 Kendall, 2 Spearman, 3 as 1);
//              bits 2-3: policy (0 propagate, 1 omit, 2 raise, 3 library);
//              bit 4: newest first; bits 5-6: how values continue once the
//              input is used up (0 any bits, 1 ten small integers, 2 the
//              special values, 3 a trend with ties); bit 7: three threads
//   byte 1     the period: below 224, 2 + byte % 24; from 224, 64 + 8 (byte
//              - 224), reaching past Spearman's counting limit (80) and
//              Kendall's merge limit (192)
//   byte 2     the minimum of pairs: 1 + byte % period
//   bytes 3-4  the count: little-endian uint16 modulo min(4 period + 8, 400)
//   then       x[0], y[0], x[1], y[1], ... by the call fuzzer's value tags
#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "bits.h"
#include "duostat.h"
#include "duostat_engine.h"
#include "input_source.h"
#include "special_values.h"
#include "engine_seam.h"
#include "rolling.h"
#include "rolling_kernels.h"
#include "rolling_running.h"

namespace {

using duostat_test::Bits;
using duostat_test::FromBits;

using Export = double(DUOSTAT_CALL*)(const double*, int32_t, const double*, int32_t, int32_t, int32_t, int32_t,
                                     int32_t);
const Export EXPORTS[3] = {Pearson, Kendall, Spearman};
const std::int32_t LAST_OUTPUT[3] = {DUOSTAT_PEARSON_LAST_OUTPUT, DUOSTAT_KENDALL_LAST_OUTPUT,
                                     DUOSTAT_SPEARMAN_LAST_OUTPUT};

constexpr std::uint64_t LIBRARY_NAN = 0xFFF8000000000000ull;

double Continued(duostat_fuzz::InputSource& source, int how, std::int64_t position) {
    const std::uint64_t r = source.Generated();
    switch (how) {
    case 0:
        return FromBits(r);
    case 1:
        return static_cast<double>(r % 10);
    case 2:
        return duostat_fuzz::SPECIAL_VALUES[r % 32];
    default:
        return std::floor(static_cast<double>(position) / 4.0) + static_cast<double>(r % 3);
    }
}

[[noreturn]] void Fail(const char* what, std::int64_t position, std::int32_t output, std::uint64_t got,
                       std::uint64_t want) {
    std::fprintf(stderr,
                 "%s differs at position %" PRId64 ", output %" PRId32 ": %016" PRIx64 " instead of %016" PRIx64 "\n",
                 what, position, output, got, want);
    std::abort();
}

// The export's value of the window at `position` under the tools' rules,
// formed from the series alone.
struct Reference {
    const DuostatPlan& plan;
    const std::vector<double>& x;
    const std::vector<double>& y;
    std::vector<double> xw, yw, xLong, yLong;

    std::uint64_t Value(std::int64_t position, std::int32_t output) {
        const std::int64_t count = static_cast<std::int64_t>(x.size());
        xw.clear();
        yw.clear();
        bool gap = false;
        for (std::int64_t k = 0; k < plan.period; ++k) {
            const std::int64_t row = plan.newestFirst != 0 ? position + k : position - k;
            if (row < 0 || row >= count) break;
            const bool missing = std::isnan(x[row]) || std::isnan(y[row]);
            gap |= missing;
            if (missing && plan.missing == DUOSTAT_MISSING_OMIT) continue;
            xw.push_back(x[row]);
            yw.push_back(y[row]);
        }
        const std::int64_t needed = std::max(plan.minPeriods, 2);
        if (static_cast<std::int64_t>(xw.size()) < needed || (gap && plan.missing == DUOSTAT_MISSING_PROPAGATE)) {
            return LIBRARY_NAN;
        }
        // The window, newest first, at the far end of a longer array: the
        // export then never takes its guard.
        const std::int32_t n = static_cast<std::int32_t>(xw.size());
        if (output > LAST_OUTPUT[plan.measure]) {
            // Kendall's statistics: the per-window definition on the window
            // as gathered (a NaN kept under "library" makes them NaN).
            double value;
            if (DuostatWindow(plan.measure, output, DUOSTAT_MISSING_LIBRARY, xw.data(), 1, yw.data(), 1, n, 0, n,
                              &value, nullptr) != DUOSTAT_ENGINE_OK)
                std::abort();
            return Bits(value);
        }
        xLong.assign(static_cast<std::size_t>(n) + 7, 1e300);
        yLong.assign(static_cast<std::size_t>(n) + 7, -1e300);
        std::copy(xw.begin(), xw.end(), xLong.begin() + 3);
        std::copy(yw.begin(), yw.end(), yLong.begin() + 3);
        return Bits(EXPORTS[plan.measure](xLong.data(), 1, yLong.data(), 1, n + 7, 3, n, output));
    }
};

void Compare(const char* what, const std::vector<double>& results, const std::vector<std::uint64_t>& expected,
             std::int64_t count, std::int32_t outputs) {
    for (std::int32_t o = 0; o < outputs; ++o) {
        for (std::int64_t i = 0; i < count; ++i) {
            const std::uint64_t got = Bits(results[static_cast<std::size_t>(o * count + i)]);
            const std::uint64_t want = expected[static_cast<std::size_t>(o * count + i)];
            if (got != want) Fail(what, i, o, got, want);
        }
    }
}

// Pushes rows from .. to - 1 to `stream` in chunks drawn from `source`,
// each row's values checked against `expected` (DuostatRolling's); under
// raise the push must stop at the row `stop` (count when none).
void PushChecked(const char* what, DuostatStream* stream, duostat_fuzz::InputSource& source,
                 const std::vector<double>& x, const std::vector<double>& y, std::int64_t from, std::int64_t to,
                 std::int64_t stop, const std::vector<std::uint64_t>& expected, std::int32_t outputs) {
    const std::int64_t count = static_cast<std::int64_t>(x.size());
    std::vector<double> results;
    for (std::int64_t at = from; at < to;) {
        const std::uint64_t r = source.Generated();
        const std::int64_t chunk =
            std::min<std::int64_t>(to - at, (r & 1) != 0 ? 1 : static_cast<std::int64_t>(r % 700));
        results.assign(static_cast<std::size_t>(outputs * chunk) + 1, 12345.0);
        DuostatWhere where = {};
        const std::int32_t status =
            DuostatStreamPush(stream, x.data() + at, y.data() + at, chunk, results.data(), &where);
        const std::int64_t taken = std::min(chunk, stop - at);
        if (status != (taken < chunk ? DUOSTAT_ENGINE_MISSING_VALUE : DUOSTAT_ENGINE_OK)) std::abort();
        if (taken < chunk && where.row != stop) std::abort();
        if (DuostatStreamRows(stream) != at + taken) std::abort();
        for (std::int32_t o = 0; o < outputs; ++o) {
            for (std::int64_t i = 0; i < taken; ++i) {
                const std::uint64_t got = Bits(results[static_cast<std::size_t>(o * chunk + i)]);
                const std::uint64_t want = expected[static_cast<std::size_t>(o * count + at + i)];
                if (got != want) Fail(what, at + i, o, got, want);
            }
        }
        if (taken < chunk) return;
        at += chunk;
    }
}

// Bytes loaded as a snapshot: refused with argument STREAM, or a stream
// whose own snapshot is the same bytes.
void LoadChecked(const std::uint8_t* bytes, std::size_t size) {
    DuostatStream* stream = nullptr;
    DuostatWhere where = {};
    const std::int32_t status = DuostatStreamLoad(bytes, static_cast<std::int64_t>(size), &stream, &where);
    if (status != DUOSTAT_ENGINE_OK) {
        if (status != DUOSTAT_ENGINE_BAD_ARGUMENT || where.argument != DUOSTAT_ARGUMENT_STREAM || stream != nullptr)
            std::abort();
        return;
    }
    std::vector<std::uint8_t> again(size + 1);
    if (DuostatStreamSave(stream, again.data(), static_cast<std::int64_t>(again.size())) !=
            static_cast<std::int64_t>(size) ||
        !std::equal(bytes, bytes + size, again.begin()))
        std::abort();
    DuostatStreamFree(stream);
}

// The stream's part: rows pushed in chunks, a copy and a snapshot taken at
// a row the input chooses, each going on alone with the same values.
void CheckStream(const DuostatPlan& plan, duostat_fuzz::InputSource& source, const std::vector<double>& x,
                 const std::vector<double>& y, const std::vector<std::int32_t>& outputs,
                 const std::vector<std::uint64_t>& expected, const std::uint8_t* data, std::size_t size) {
    const std::int64_t count = static_cast<std::int64_t>(x.size());
    const std::int32_t outputCount = static_cast<std::int32_t>(outputs.size());
    std::int64_t stop = count;
    if (plan.missing == DUOSTAT_MISSING_RAISE) {
        stop = 0;
        while (stop < count && !std::isnan(x[stop]) && !std::isnan(y[stop])) ++stop;
    }
    DuostatStream* stream = nullptr;
    if (DuostatStreamCreate(&plan, outputs.data(), outputCount, &stream, nullptr) != DUOSTAT_ENGINE_OK) std::abort();
    const std::int64_t middle = count > 0 ? static_cast<std::int64_t>(source.Generated() % (stop + 1)) : 0;
    PushChecked("a stream", stream, source, x, y, 0, middle, stop, expected, outputCount);
    DuostatStream* copy = nullptr;
    if (DuostatStreamCopy(stream, &copy, nullptr) != DUOSTAT_ENGINE_OK) std::abort();
    std::vector<std::uint8_t> snapshot(static_cast<std::size_t>(DuostatStreamSave(stream, nullptr, 0)));
    DuostatStreamSave(stream, snapshot.data(), static_cast<std::int64_t>(snapshot.size()));
    DuostatStream* loaded = nullptr;
    if (DuostatStreamLoad(snapshot.data(), static_cast<std::int64_t>(snapshot.size()), &loaded, nullptr) !=
        DUOSTAT_ENGINE_OK)
        std::abort();
    PushChecked("a stream", stream, source, x, y, middle, count, stop, expected, outputCount);
    PushChecked("a stream's copy", copy, source, x, y, middle, count, stop, expected, outputCount);
    PushChecked("a loaded stream", loaded, source, x, y, middle, count, stop, expected, outputCount);
    DuostatStreamFree(stream);
    DuostatStreamFree(copy);
    DuostatStreamFree(loaded);
    const std::uint64_t r = source.Generated();
    snapshot[static_cast<std::size_t>(r % snapshot.size())] ^= static_cast<std::uint8_t>(1u << (r >> 32) % 8);
    LoadChecked(snapshot.data(), snapshot.size());
    LoadChecked(data, size);
}

// Whether library mode's two passes give r to about 1e-12 on the window
// (n pairs in window order): finite values of moderate size, each series
// with spread and its mean within 1,000 deviations, and sqrt(sxx syy)
// above 1e-8, where TINY (1e-20) moves r by less than 1e-12.
bool WellConditioned(const std::vector<double>& xw, const std::vector<double>& yw) {
    const std::size_t n = xw.size();
    double mx = 0, my = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (!(std::fabs(xw[k]) <= 1e100) || !(std::fabs(yw[k]) <= 1e100)) return false;
        if ((xw[k] != 0 && std::fabs(xw[k]) < 1e-100) || (yw[k] != 0 && std::fabs(yw[k]) < 1e-100)) return false;
        mx += xw[k];
        my += yw[k];
    }
    mx /= static_cast<double>(n);
    my /= static_cast<double>(n);
    double sxx = 0, syy = 0;
    for (std::size_t k = 0; k < n; ++k) {
        sxx += (xw[k] - mx) * (xw[k] - mx);
        syy += (yw[k] - my) * (yw[k] - my);
    }
    const double vx = sxx / static_cast<double>(n), vy = syy / static_cast<double>(n);
    return sxx * syy > 1e-16 && mx * mx <= 1e6 * vx && my * my <= 1e6 * vy;
}

// Pearson's running mode on the input's series (see the top).
void CheckRunning(DuostatPlan plan, std::int32_t rules, const std::vector<double>& x, const std::vector<double>& y,
                  duostat_fuzz::InputSource& source) {
    plan.mode = DUOSTAT_MODE_RUNNING;
    plan.rules = rules;
    if (plan.missing == DUOSTAT_MISSING_RAISE) plan.missing = DUOSTAT_MISSING_PROPAGATE;
    const std::int64_t count = static_cast<std::int64_t>(x.size());
    if (count == 0) return;
    const std::int32_t outputs[3] = {0, 1, 2};
    std::vector<double> results(static_cast<std::size_t>(3 * count), 12345.0), library(results);
    if (DuostatRolling(&plan, x.data(), y.data(), count, outputs, 3, results.data(), nullptr) != DUOSTAT_ENGINE_OK)
        std::abort();
    DuostatPlan libraryPlan = plan;
    libraryPlan.mode = DUOSTAT_MODE_LIBRARY;
    libraryPlan.rules = DUOSTAT_RULES_LIBRARY;
    if (DuostatRolling(&libraryPlan, x.data(), y.data(), count, outputs, 1, library.data(), nullptr) !=
        DUOSTAT_ENGINE_OK)
        std::abort();
    std::vector<double> xw, yw;
    for (std::int64_t i = 0; i < count; ++i) {
        xw.clear();
        yw.clear();
        bool gap = false;
        for (std::int64_t k = 0; k < plan.period; ++k) {
            const std::int64_t row = plan.newestFirst != 0 ? i + k : i - k;
            if (row < 0 || row >= count) break;
            const bool missing = std::isnan(x[row]) || std::isnan(y[row]);
            gap |= missing;
            if (missing && plan.missing == DUOSTAT_MISSING_OMIT) continue;
            xw.push_back(x[row]);
            yw.push_back(y[row]);
        }
        const bool none = static_cast<std::int64_t>(xw.size()) < std::max(plan.minPeriods, 2) ||
                          (gap && plan.missing != DUOSTAT_MISSING_OMIT);
        const duostat_engine::Pairs pairs = {xw.data(), yw.data(), 1, 1, static_cast<std::int64_t>(xw.size())};
        const double r = results[static_cast<std::size_t>(i)];
        for (std::int32_t o = 0; o < 3; ++o) {
            const std::uint64_t want = none ? LIBRARY_NAN : Bits(duostat_engine::RunningWindow(o, rules, pairs));
            const std::uint64_t got = Bits(results[static_cast<std::size_t>(o * count + i)]);
            if (got != want) Fail("the running mode against the window summed afresh", i, o, got, want);
        }
        if (none || r != r) continue;
        const duostat::DeviationSums sums = {1.0, 1.0, r};
        for (std::int32_t o = 1; o < 3; ++o) {
            const std::uint64_t want = Bits(duostat::SameNaN(duostat::PearsonFromDeviationSums(sums, pairs.n, o)));
            const std::uint64_t got = Bits(results[static_cast<std::size_t>(o * count + i)]);
            if (got != want) Fail("the running mode's outputs of r", i, o, got, want);
        }
        if (WellConditioned(xw, yw) && !(std::fabs(r - library[static_cast<std::size_t>(i)]) <= 1e-10))
            Fail("the running mode against library mode", i, 0, Bits(r), Bits(library[static_cast<std::size_t>(i)]));
    }
    // Three threads, the pair layout, and the steps in pieces.
    std::vector<double> again(results.size(), 12345.0);
    plan.threads = 3;
    if (DuostatRolling(&plan, x.data(), y.data(), count, outputs, 3, again.data(), nullptr) != DUOSTAT_ENGINE_OK)
        std::abort();
    std::vector<std::uint64_t> expected(results.size());
    for (std::size_t k = 0; k < results.size(); ++k) expected[k] = Bits(results[k]);
    Compare("the running mode on three threads", again, expected, count, 3);
    const double* columns[2] = {x.data(), y.data()};
    const std::int32_t pairIndex[2] = {0, 1};
    const std::int64_t offsets[2] = {0, -1};
    if (DuostatRollingPairs(&plan, 0, columns, count, 2, pairIndex, 1, again.data(), offsets, 1, nullptr) !=
        DUOSTAT_ENGINE_OK)
        std::abort();
    static std::uint64_t run = 3u << 30;
    std::vector<double> pieces(results.size(), 12345.0), other(3);
    const duostat_engine::RollingJob job = {&plan, x.data(), y.data(), count, outputs, 3, {pieces.data(), count, 1},
                                            ++run, 0};
    const duostat_engine::RollingJob interloper = {&plan, x.data(), y.data(), 1, outputs, 3, {other.data(), 1, 1},
                                                   ++run, 0};
    duostat_engine::RollingScratch scratch;
    for (std::int64_t begin = 0; begin < count;) {
        const std::uint64_t g = source.Generated();
        const std::int64_t end = std::min<std::int64_t>(count, begin + 1 + static_cast<std::int64_t>(g % 64));
        if ((g >> 32) & 1) duostat_engine::RollRunning(interloper, 0, 1, scratch);
        duostat_engine::RollRunning(job, begin, end, scratch);
        begin = end;
    }
    Compare("the running mode's pair layout", again, expected, count, 1);
    Compare("the running mode in pieces", pieces, expected, count, 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    duostat_fuzz::InputSource source(data, size);
    const std::uint8_t options = source.Byte();
    const std::int32_t measure = (options & 3) == 3 ? 1 : options & 3;
    const std::int32_t policy = (options >> 2) & 3;
    const std::int32_t newestFirst = (options >> 4) & 1;
    const int continuation = (options >> 5) & 3;
    const std::int32_t threads = (options & 0x80) != 0 ? 3 : 1;
    const std::uint8_t periodByte = source.Byte();
    const std::int32_t period = periodByte < 224 ? 2 + periodByte % 24 : 64 + 8 * (periodByte - 224);
    const std::int32_t minPeriods = 1 + source.Byte() % period;
    const std::uint32_t countBytes = source.Byte() | static_cast<std::uint32_t>(source.Byte()) << 8;
    const std::int64_t count = countBytes % std::min<std::uint32_t>(4 * period + 8, 400);

    // Exactly `count` values each, in buffers of their own.
    std::vector<double> x(static_cast<std::size_t>(count)), y(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) {
        x[k] = !source.Exhausted() ? source.Value() : Continued(source, continuation, k);
        y[k] = !source.Exhausted() ? source.Value() : Continued(source, continuation, k + 1);
    }
    const DuostatPlan plan = {measure, policy, period, minPeriods, newestFirst, threads, 0, 0, nullptr, nullptr};
    std::vector<std::int32_t> outputs;
    for (std::int32_t o = 0; o <= LAST_OUTPUT[measure]; ++o) outputs.push_back(o);
    // Kendall's statistics, except when the minimum of pairs is a multiple
    // of 5 (so that the run of the library's outputs alone, which keeps no
    // tie sums, is reached too), in an order turned by the minimum of pairs,
    // so that each of them is at times the first a window asks for (the
    // others take its score or probability once it is formed).
    if (measure == DUOSTAT_ENGINE_KENDALL && minPeriods % 5 != 0) {
        const std::int32_t statistics[4] = {DUOSTAT_ENGINE_KENDALL_TIE_SCORE, DUOSTAT_ENGINE_KENDALL_TIE_P,
                                            DUOSTAT_ENGINE_KENDALL_EXACT_P, DUOSTAT_ENGINE_KENDALL_P_VALUE};
        for (std::int32_t k = 0; k < 4; ++k) outputs.push_back(statistics[(k + minPeriods) % 4]);
    }
    const std::int32_t outputCount = static_cast<std::int32_t>(outputs.size());
    std::vector<double> results(static_cast<std::size_t>(outputCount * count), 12345.0);
    // Empty series still need pointers that are not null.
    double none = 0.0;
    double* xs = count > 0 ? x.data() : &none;
    double* ys = count > 0 ? y.data() : &none;
    double* rs = count > 0 ? results.data() : &none;
    DuostatWhere where = {-1, -1, 0, 0, 0, 0, 0};
    const std::int32_t status = DuostatRolling(&plan, xs, ys, count, outputs.data(), outputCount, rs, &where);

    if (policy == DUOSTAT_MISSING_RAISE) {
        std::int64_t row = 0;
        while (row < count && !std::isnan(x[row]) && !std::isnan(y[row])) ++row;
        if (row < count) {
            if (status != DUOSTAT_ENGINE_MISSING_VALUE || where.row != row ||
                where.column != (std::isnan(x[row]) ? 0 : 1))
                std::abort();
            if (newestFirst == 0) {
                // The rows before the missing one, as a run over them alone.
                std::vector<double> head(static_cast<std::size_t>(outputCount * row) + 1);
                if (DuostatRolling(&plan, xs, ys, row, outputs.data(), outputCount, head.data(), nullptr) !=
                    DUOSTAT_ENGINE_OK)
                    std::abort();
                std::vector<std::uint64_t> headBits(head.size());
                for (std::size_t k = 0; k < head.size(); ++k) headBits[k] = Bits(head[k]);
                std::vector<std::uint64_t> spread(static_cast<std::size_t>(outputCount * count));
                for (std::int32_t o = 0; o < outputCount; ++o) {
                    for (std::int64_t i = 0; i < row; ++i)
                        spread[static_cast<std::size_t>(o * count + i)] =
                            headBits[static_cast<std::size_t>(o * row + i)];
                }
                CheckStream(plan, source, x, y, outputs, spread, data, size);
            }
            return 0;
        }
    }
    if (status != DUOSTAT_ENGINE_OK) std::abort();
    // Without a missing value "raise" is "propagate".
    DuostatPlan rule = plan;
    if (policy == DUOSTAT_MISSING_RAISE) rule.missing = DUOSTAT_MISSING_PROPAGATE;
    Reference reference = {rule, x, y, {}, {}, {}, {}};
    std::vector<std::uint64_t> expected(results.size());
    for (std::int32_t o = 0; o < outputCount; ++o) {
        for (std::int64_t i = 0; i < count; ++i)
            expected[static_cast<std::size_t>(o * count + i)] = reference.Value(i, outputs[o]);
    }
    Compare("DuostatRolling", results, expected, count, outputCount);

    // The geometry of the same run: every position's span agrees with the
    // one pass over all positions, and a position that gets no value is NaN
    // in every output.
    std::vector<std::int64_t> usable(static_cast<std::size_t>(count) + 1);
    std::vector<std::int8_t> computed(static_cast<std::size_t>(count) + 1);
    if (DuostatRollingUsable(&rule, xs, ys, count, usable.data(), computed.data(), nullptr) != DUOSTAT_ENGINE_OK)
        std::abort();
    for (std::int64_t i = 0; i < count; ++i) {
        DuostatSpan span;
        if (DuostatRollingSpan(&rule, xs, ys, count, i, &span, nullptr) != DUOSTAT_ENGINE_OK) std::abort();
        if (span.usable != usable[i] || (span.computed != 0) != (computed[i] != 0) || span.n < 1 || span.n > period ||
            span.last - span.first + 1 != span.n || (newestFirst ? span.first : span.last) != i)
            std::abort();
        for (std::int32_t o = 0; o < outputCount && computed[i] == 0; ++o) {
            if (expected[static_cast<std::size_t>(o * count + i)] != LIBRARY_NAN)
                Fail("a position without a value", i, o, expected[static_cast<std::size_t>(o * count + i)],
                     LIBRARY_NAN);
        }
    }

    // The same pair as the only pair of two columns, each value at row
    // stride 3 and at its mirror place.
    const double* columns[2] = {xs, ys};
    const std::int32_t pairs[2] = {0, 1};
    const std::int64_t offsets[2] = {1, 2};
    const std::int32_t last = LAST_OUTPUT[measure];
    std::vector<double> grid(static_cast<std::size_t>(3 * count + 3), 12345.0);
    if (DuostatRollingPairs(&plan, last, columns, count, 2, pairs, 1, grid.data(), offsets, 3, &where) !=
        DUOSTAT_ENGINE_OK)
        std::abort();
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint64_t want = expected[static_cast<std::size_t>(last * count + i)];
        if (Bits(grid[3 * i + 1]) != want) Fail("DuostatRollingPairs", i, last, Bits(grid[3 * i + 1]), want);
        if (Bits(grid[3 * i + 2]) != want) Fail("DuostatRollingPairs' mirror", i, last, Bits(grid[3 * i + 2]), want);
        if (grid[3 * i] != 12345.0) std::abort();
    }

    // Each kernel set, the steps in pieces, and for Kendall the counts of
    // its rank grid at this period, whatever the threshold.
    static std::uint64_t run = 1u << 31;
    const auto inPieces = [&](const char* what, auto roll) {
        std::fill(results.begin(), results.end(), 12345.0);
        const duostat_engine::RollingJob job = {
            &rule, x.data(), y.data(), count, outputs.data(), outputCount, {results.data(), count, 1}, ++run, 0};
        duostat_engine::RollingScratch kept;
        for (std::int64_t begin = 0; begin < count;) {
            const std::uint64_t r = source.Generated();
            const std::int64_t end = std::min<std::int64_t>(count, begin + 1 + static_cast<std::int64_t>(r % 64));
            if ((r >> 32) & 1) {
                roll(job, begin, end, kept);
            } else {
                duostat_engine::RollingScratch fresh;
                roll(job, begin, end, fresh);
            }
            begin = end;
        }
        Compare(what, results, expected, count, outputCount);
    };
    const duostat_engine::KernelList kernels = duostat_engine::AvailableKernels();
    for (int k = 0; k < kernels.count; ++k) {
        inPieces(kernels.sets[k]->name, [&](const duostat_engine::RollingJob& job, std::int64_t begin, std::int64_t end,
                                            duostat_engine::RollingScratch& scratch) {
            duostat_engine::RollSteps(job, *kernels.sets[k], begin, end, scratch);
        });
    }
    if (measure == DUOSTAT_ENGINE_KENDALL) {
        inPieces("the rank grid", [&](const duostat_engine::RollingJob& job, std::int64_t begin, std::int64_t end,
                                      duostat_engine::RollingScratch& scratch) {
            duostat_engine::RollKendall(job, *kernels.sets[0], begin, end, scratch,
                                        duostat_engine::KendallCounting::GRID);
        });
    }
    if (newestFirst == 0) {
        CheckStream(plan, source, x, y, outputs, expected, data, size);
        // Under the statistic rules too, against the run under them.
        DuostatPlan statistic = plan;
        statistic.rules = DUOSTAT_RULES_STATISTIC;
        if (DuostatRolling(&statistic, xs, ys, count, outputs.data(), outputCount, rs, nullptr) != DUOSTAT_ENGINE_OK)
            std::abort();
        for (std::size_t k = 0; k < expected.size(); ++k) expected[k] = Bits(results[k]);
        CheckStream(statistic, source, x, y, outputs, expected, data, size);
    }
    if (measure == DUOSTAT_ENGINE_PEARSON) {
        const std::int32_t rules = (source.Generated() & 1) != 0 ? DUOSTAT_RULES_STATISTIC : DUOSTAT_RULES_LIBRARY;
        CheckRunning(plan, rules, x, y, source);
    }
    return 0;
}
