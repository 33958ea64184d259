// The per-window definitions of the engine: the library's exports called on
// the window in place where the export can address it, or on a copy where
// it cannot (a window of fewer than six elements' array, omitted pairs, a
// series longer than 32-bit counts reach).

#include "window_value.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "checks.h"
#include "duostat.h"
#include "kendall_statistics.h"
#include "engine_seam.h"

namespace duostat_engine {

double LibraryNaN() {
    const std::uint64_t bits = 0xFFF8000000000000u;
    double nan;
    std::memcpy(&nan, &bits, sizeof nan);
    return nan;
}

ExportFunction ExportOf(std::int32_t measure) {
    switch (measure) {
    case DUOSTAT_ENGINE_PEARSON:
        return Pearson;
    case DUOSTAT_ENGINE_KENDALL:
        return Kendall;
    case DUOSTAT_ENGINE_SPEARMAN:
        return Spearman;
    default:
        return nullptr;
    }
}

std::int32_t LastOutputOf(std::int32_t measure) {
    switch (measure) {
    case DUOSTAT_ENGINE_PEARSON:
        return DUOSTAT_PEARSON_LAST_OUTPUT;
    case DUOSTAT_ENGINE_KENDALL:
        return DUOSTAT_KENDALL_LAST_OUTPUT;
    case DUOSTAT_ENGINE_SPEARMAN:
        return DUOSTAT_SPEARMAN_LAST_OUTPUT;
    default:
        return -1;
    }
}

bool HoldsMissing(const Pairs& p) {
    bool missing = false;
    for (std::int64_t k = 0; k < p.n; ++k) {
        const double xv = p.x[k * p.xStep];
        const double yv = p.y[k * p.yStep];
        missing |= (xv != xv) | (yv != yv);
    }
    return missing;
}

std::int64_t GatherComplete(const Pairs& p, Gathered& into) {
    into.x.resize(static_cast<std::size_t>(p.n));
    into.y.resize(static_cast<std::size_t>(p.n));
    std::int64_t m = 0;
    for (std::int64_t k = 0; k < p.n; ++k) {
        const double xv = p.x[k * p.xStep];
        const double yv = p.y[k * p.yStep];
        if (xv != xv || yv != yv) continue;
        into.x[static_cast<std::size_t>(m)] = xv;
        into.y[static_cast<std::size_t>(m)] = yv;
        ++m;
    }
    return m;
}

namespace {

// The smallest array the export computes a window of: below six elements it
// returns its guard result.
constexpr std::int64_t SMALLEST_ARRAY = 6;

}  // namespace

double ExportValue(std::int32_t measure, std::int32_t output, const Pairs& p, Gathered& scratch) {
    const ExportFunction call = ExportOf(measure);
    const std::int32_t n = static_cast<std::int32_t>(p.n);
    // The window as a forward series of its own, padded to six elements: the
    // export reads exactly the n window values, in window order.
    const std::size_t size = static_cast<std::size_t>(n < SMALLEST_ARRAY ? SMALLEST_ARRAY : n);
    if (scratch.x.size() < size) {
        scratch.x.resize(size);
        scratch.y.resize(size);
    }
    double* x = scratch.x.data();
    double* y = scratch.y.data();
    for (std::int32_t k = 0; k < n; ++k) {
        x[k] = p.x[k * p.xStep];
        y[k] = p.y[k * p.yStep];
    }
    for (std::size_t k = static_cast<std::size_t>(n); k < size; ++k) x[k] = y[k] = 0.0;
    return call(x, 1, y, 1, static_cast<std::int32_t>(size), 0, n, output);
}

namespace {

// Kendall's statistic `output` of the window by its definition: the
// library's pair counts of the window, and the tie runs of each series from
// a sorted copy. NaN for a window holding a NaN or an infinity, and for one
// too long for the sort.
double KendallStatisticOf(std::int32_t output, const Pairs& p, Gathered& scratch) {
    if (p.n >= FULL_SORT_LIMIT) return LibraryNaN();
    const std::size_t n = static_cast<std::size_t>(p.n);
    if (scratch.x.size() < n) {
        scratch.x.resize(n);
        scratch.y.resize(n);
    }
    double* x = scratch.x.data();
    double* y = scratch.y.data();
    bool finite = true;
    for (std::size_t k = 0; k < n; ++k) {
        x[k] = p.x[static_cast<std::ptrdiff_t>(k) * p.xStep];
        y[k] = p.y[static_cast<std::ptrdiff_t>(k) * p.yStep];
        finite &= (x[k] - x[k] == 0.0) & (y[k] - y[k] == 0.0);
    }
    if (!finite) return LibraryNaN();
    const duostat::Window window = {x, y, 1, 1, static_cast<std::int32_t>(p.n)};
    const duostat::PairCounts counts = duostat::CountPairs(window, duostat::HeapScratch());
    TieRuns xRuns;
    TieRuns yRuns;
    TieRunsOf(x, y, static_cast<std::int32_t>(p.n), xRuns, yRuns);
    return KendallStatistic(output, counts, p.n, xRuns, yRuns);
}

}  // namespace

double WindowValue(std::int32_t measure, std::int32_t output, const Pairs& pairs, Gathered& scratch) {
    if (measure == DUOSTAT_ENGINE_KENDALL && IsKendallStatistic(output)) {
        return KendallStatisticOf(output, pairs, scratch);
    }
    return ExportValue(measure, output, pairs, scratch);
}

bool HasNoSpread(const Pairs& p) {
    bool xSingle = true;
    bool ySingle = true;
    const double x0 = p.x[0];
    const double y0 = p.y[0];
    for (std::int64_t k = 0; k < p.n; ++k) {
        xSingle &= p.x[k * p.xStep] == x0;
        ySingle &= p.y[k * p.yStep] == y0;
    }
    return xSingle || ySingle;
}

namespace {

constexpr double LEAST_SQUARES = PEARSON_LEAST_SQUARES;
constexpr double LEAST_PRODUCT = PEARSON_LEAST_PRODUCT;

double PearsonTail(const duostat::DeviationSums& sums, std::int32_t n, std::int32_t output,
                   const double* significanceTerm) {
    const double value = significanceTerm != nullptr
                             ? duostat::PearsonFromDeviationSums(sums, n, output, *significanceTerm)
                             : duostat::PearsonFromDeviationSums(sums, n, output);
    return duostat::SameNaN(value);
}

bool SumsInRange(const duostat::DeviationSums& s) {
    constexpr double LARGEST = std::numeric_limits<double>::max();
    return s.sxx >= LEAST_SQUARES && s.syy >= LEAST_SQUARES && s.sxx <= LARGEST && s.syy <= LARGEST &&
           std::fabs(s.sxy) <= LARGEST;
}

// floor(e / 2) for the binary exponent e of a positive normal v.
int HalfExponent(double v) {
    const int e = std::ilogb(v);
    return e >= 0 ? e / 2 : -((1 - e) / 2);
}

// The sums of the window with x scaled by 2^-hx and y by 2^-hy, the sums
// of squares in [1, 4): exact, as every sum is a normal double.
duostat::DeviationSums ScaledSums(const duostat::DeviationSums& s) {
    const int hx = HalfExponent(s.sxx);
    const int hy = HalfExponent(s.syy);
    return {std::ldexp(s.sxx, -2 * hx), std::ldexp(s.syy, -2 * hy), std::ldexp(s.sxy, -(hx + hy))};
}

// The export's two passes over a window of n pairs in window order.
duostat::DeviationSums TwoPassSums(const double* x, std::ptrdiff_t xStep, const double* y, std::ptrdiff_t yStep,
                                   std::int32_t n) {
    double sumX = 0.0;
    double sumY = 0.0;
    for (std::int32_t k = 0; k < n; ++k) {
        sumX = sumX + x[k * xStep];
        sumY = sumY + y[k * yStep];
    }
    const double meanX = sumX / n;
    const double meanY = sumY / n;
    duostat::DeviationSums s = {0.0, 0.0, 0.0};
    for (std::int32_t k = 0; k < n; ++k) {
        const double dx = x[k * xStep] - meanX;
        const double dy = y[k * yStep] - meanY;
        s.sxx = s.sxx + dx * dx;
        s.syy = s.syy + dy * dy;
        s.sxy = s.sxy + dx * dy;
    }
    return s;
}

}  // namespace

double PearsonStatistic(const duostat::DeviationSums& sums, std::int32_t n, std::int32_t output, const Pairs& p,
                        Gathered& scratch, const double* significanceTerm) {
    const double cube = PearsonConstantBound(n);
    const double x0 = p.x[0];
    const double y0 = p.y[0];
    // The fast paths' own test first, so that every path agrees on which
    // windows keep the export's bits by it.
    if (PearsonOrdinary(sums, cube, x0, y0)) return PearsonTail(sums, n, output, significanceTerm);
    if (!(sums.sxx > cube * (x0 * x0)) || !(sums.syy > cube * (y0 * y0))) {
        if (HasNoSpread(p)) return LibraryNaN();
    }
    if (SumsInRange(sums)) {
        if (sums.sxx * sums.syy >= LEAST_PRODUCT) return PearsonTail(sums, n, output, significanceTerm);
        return PearsonTail(ScaledSums(sums), n, output, significanceTerm);
    }
    // Squares beyond the range: each series scaled by the power of two that
    // brings its largest magnitude into [1, 2), a choice that follows the
    // window when it is scaled.
    double xLargest = 0.0;
    double yLargest = 0.0;
    for (std::int64_t k = 0; k < p.n; ++k) {
        xLargest = std::fmax(xLargest, std::fabs(p.x[k * p.xStep]));
        yLargest = std::fmax(yLargest, std::fabs(p.y[k * p.yStep]));
    }
    constexpr double LARGEST = std::numeric_limits<double>::max();
    if (!(xLargest <= LARGEST && yLargest <= LARGEST)) return PearsonTail(sums, n, output, significanceTerm);
    // A series of zeros has no exponent (ilogb gives FP_ILOGB0): it stays
    // unscaled, its sums being zero whatever the scale.
    const int ex = xLargest > 0.0 ? std::ilogb(xLargest) : 0;
    const int ey = yLargest > 0.0 ? std::ilogb(yLargest) : 0;
    const std::size_t size = static_cast<std::size_t>(n);
    if (scratch.x.size() < size) {
        scratch.x.resize(size);
        scratch.y.resize(size);
    }
    for (std::int32_t k = 0; k < n; ++k) {
        scratch.x[static_cast<std::size_t>(k)] = std::ldexp(p.x[k * p.xStep], -ex);
        scratch.y[static_cast<std::size_t>(k)] = std::ldexp(p.y[k * p.yStep], -ey);
    }
    const duostat::DeviationSums scaled = TwoPassSums(scratch.x.data(), 1, scratch.y.data(), 1, n);
    return PearsonTail(SumsInRange(scaled) ? ScaledSums(scaled) : scaled, n, output, significanceTerm);
}

double RuleValue(std::int32_t rules, std::int32_t measure, std::int32_t output, const Pairs& pairs, Gathered& scratch) {
    if (!SpreadRuleApplies(rules, measure)) return WindowValue(measure, output, pairs, scratch);
    if (measure == DUOSTAT_ENGINE_PEARSON) {
        const std::int32_t n = static_cast<std::int32_t>(pairs.n);
        const duostat::DeviationSums sums = TwoPassSums(pairs.x, pairs.xStep, pairs.y, pairs.yStep, n);
        return PearsonStatistic(sums, n, output, pairs, scratch);
    }
    if (HasNoSpread(pairs)) return LibraryNaN();
    return WindowValue(measure, output, pairs, scratch);
}

}  // namespace duostat_engine

using duostat_engine::CheckAtLeast;
using duostat_engine::CheckMeasure;
using duostat_engine::CheckMissing;
using duostat_engine::CheckOutput;
using duostat_engine::CheckPointer;
using duostat_engine::Gathered;
using duostat_engine::MissingAt;
using duostat_engine::Pairs;

namespace {

// DuostatWindow under `rules`, which the caller has checked.
int32_t WindowUnderRules(int32_t measure, int32_t output, int32_t missing, int32_t rules, const double* x,
                         int32_t xForward, const double* y, int32_t yForward, int64_t length, int64_t shift,
                         int64_t period, double* result, DuostatWhere* where) {
    int32_t status = CheckMeasure(measure, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckOutput(measure, output, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckMissing(missing, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(x, DUOSTAT_ARGUMENT_X, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(y, DUOSTAT_ARGUMENT_Y, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(result, DUOSTAT_ARGUMENT_RESULTS, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(length, 0, DUOSTAT_ARGUMENT_LENGTH, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(shift, 0, DUOSTAT_ARGUMENT_SHIFT, where);
    if (status != DUOSTAT_ENGINE_OK) return status;
    const int64_t available = shift < length ? length - shift : 0;
    const int64_t n = period < 0 || period > available ? available : period;
    if (n > std::numeric_limits<std::int32_t>::max()) {
        // No window of the library holds more pairs.
        duostat_engine::Refusal refusal;
        refusal.value = n;
        refusal.limit = std::numeric_limits<std::int32_t>::max();
        return duostat_engine::Refuse(where, DUOSTAT_REASON_TOO_LARGE, DUOSTAT_ARGUMENT_PERIOD, refusal);
    }
    if (n < 2) return DUOSTAT_ENGINE_TOO_FEW;
    Pairs pairs = {xForward != 0 ? x + shift : x + (length - 1 - shift),
                   yForward != 0 ? y + shift : y + (length - 1 - shift), xForward != 0 ? 1 : -1, yForward != 0 ? 1 : -1,
                   n};
    thread_local Gathered scratch;
    thread_local Gathered complete;
    if (missing == DUOSTAT_MISSING_PROPAGATE && duostat_engine::HoldsMissing(pairs)) {
        *result = duostat_engine::LibraryNaN();
        return DUOSTAT_ENGINE_OK;
    }
    if (missing == DUOSTAT_MISSING_RAISE) {
        // The first missing cell in the order of the rows as given (x before
        // y on one row), whatever the directions.
        const int64_t xFirst = xForward != 0 ? shift : length - shift - n;
        const int64_t yFirst = yForward != 0 ? shift : length - shift - n;
        int64_t xRow = xFirst;
        while (xRow < xFirst + n && x[xRow] == x[xRow]) ++xRow;
        int64_t yRow = yFirst;
        while (yRow < yFirst + n && y[yRow] == y[yRow]) ++yRow;
        if (xRow < xFirst + n || yRow < yFirst + n) {
            const bool xCell = xRow < xFirst + n && (yRow >= yFirst + n || xRow <= yRow);
            return xCell ? MissingAt(where, xRow, 0, DUOSTAT_ARGUMENT_X)
                         : MissingAt(where, yRow, 1, DUOSTAT_ARGUMENT_Y);
        }
    }
    if (missing == DUOSTAT_MISSING_OMIT) {
        const int64_t m = duostat_engine::GatherComplete(pairs, complete);
        pairs = {complete.x.data(), complete.y.data(), 1, 1, m};
    }
    if (pairs.n < 2) return DUOSTAT_ENGINE_TOO_FEW;
    *result = duostat_engine::RuleValue(rules, measure, output, pairs, scratch);
    return DUOSTAT_ENGINE_OK;
}

}  // namespace

extern "C" int32_t DuostatWindow(int32_t measure, int32_t output, int32_t missing, const double* x, int32_t xForward,
                                 const double* y, int32_t yForward, int64_t length, int64_t shift, int64_t period,
                                 double* result, DuostatWhere* where) {
    return WindowUnderRules(measure, output, missing, DUOSTAT_RULES_LIBRARY, x, xForward, y, yForward, length, shift,
                            period, result, where);
}

extern "C" int32_t DuostatWindowByPlan(const DuostatPlan* plan, int32_t output, const double* x, int32_t xForward,
                                       const double* y, int32_t yForward, int64_t length, int64_t shift, int64_t period,
                                       double* result, DuostatWhere* where) {
    int32_t status = CheckPointer(plan, DUOSTAT_ARGUMENT_PLAN, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckMeasure(plan->measure, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckMissing(plan->missing, where);
    if (status == DUOSTAT_ENGINE_OK) status = duostat_engine::CheckRules(plan->rules, where);
    if (status != DUOSTAT_ENGINE_OK) return status;
    return WindowUnderRules(plan->measure, output, plan->missing, plan->rules, x, xForward, y, yForward, length, shift,
                            period, result, where);
}

extern "C" const char* DuostatEngineVersion(void) { return DUOSTAT_ENGINE_VERSION; }
