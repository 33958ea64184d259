// What the engine's tests compare with, built from the library's exports
// alone: a window's value as the export computes it inside a longer array,
// a pair of whole columns under each missing-value policy, and columns of
// the kinds that reach every path (ties, signed zeros, infinities, NaN).
#ifndef DUOSTAT_ENGINE_TESTS_ENGINE_REFERENCE_H
#define DUOSTAT_ENGINE_TESTS_ENGINE_REFERENCE_H

#include <cstdint>
#include <random>
#include <vector>

#include "duostat_engine.h"
#include "exports.h"
#include "test_support.h"

namespace engine_test {

// The measures as every engine test takes them: the engine's number, the
// export, its last output (duostat.h's table) and its name for messages.
struct Measure {
    std::int32_t id;  // DUOSTAT_ENGINE_PEARSON ...
    duostat_test::Measure call;
    std::int32_t lastOutput;
    const char* name;
};
const Measure MEASURES[] = {{DUOSTAT_ENGINE_PEARSON, Pearson, DUOSTAT_PEARSON_LAST_OUTPUT, "Pearson"},
                            {DUOSTAT_ENGINE_KENDALL, Kendall, DUOSTAT_KENDALL_LAST_OUTPUT, "Kendall"},
                            {DUOSTAT_ENGINE_SPEARMAN, Spearman, DUOSTAT_SPEARMAN_LAST_OUTPUT, "Spearman"}};

// Every output the engine has for a measure: the library's, then Kendall's
// statistics.
inline std::vector<std::int32_t> OutputsOf(const Measure& m) {
    std::vector<std::int32_t> outputs;
    for (std::int32_t o = 0; o <= m.lastOutput; ++o) outputs.push_back(o);
    if (m.id == DUOSTAT_ENGINE_KENDALL) {
        outputs.insert(outputs.end(), {DUOSTAT_ENGINE_KENDALL_TIE_SCORE, DUOSTAT_ENGINE_KENDALL_TIE_P,
                                       DUOSTAT_ENGINE_KENDALL_EXACT_P, DUOSTAT_ENGINE_KENDALL_P_VALUE});
    }
    return outputs;
}

// The export on the window (x[k], y[k]), k = 0 .. n - 1, placed inside a
// longer array of junk so that the guard never applies: the library's value
// of that window inside a longer array.
inline double ExportOnWindow(const Measure& m, const std::vector<double>& x, const std::vector<double>& y,
                             std::int32_t output) {
    const std::int32_t n = static_cast<std::int32_t>(x.size());
    std::vector<double> xs(n + 7, 1e300), ys(n + 7, -1e300);
    for (std::int32_t k = 0; k < n; ++k) {
        xs[3 + k] = x[k];
        ys[3 + k] = y[k];
    }
    return m.call(xs.data(), 1, ys.data(), 1, n + 7, 3, n, output);
}

// The matrix's value of the pair of whole columns (a, b) under `missing`
// (not RAISE), with at least `needed` usable rows: library outputs through
// the export, Kendall's statistics through DuostatWindow (whose own tests
// set it against enumeration).
inline double PairReference(const Measure& m, std::int32_t output, std::int32_t missing, const std::vector<double>& a,
                            const std::vector<double>& b, std::int64_t needed,
                            std::int32_t rules = DUOSTAT_RULES_LIBRARY) {
    std::vector<double> x, y;
    bool holdsMissing = false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const bool gap = a[k] != a[k] || b[k] != b[k];
        holdsMissing |= gap;
        if (gap && missing == DUOSTAT_MISSING_OMIT) continue;
        x.push_back(a[k]);
        y.push_back(b[k]);
    }
    if (missing == DUOSTAT_MISSING_PROPAGATE && holdsMissing) return duostat_test::NaN;
    if (static_cast<std::int64_t>(x.size()) < needed) return duostat_test::NaN;
    if (rules == DUOSTAT_RULES_STATISTIC) {
        // What is left of the pair, as one window under the statistic rules.
        const DuostatPlan plan = {m.id, DUOSTAT_MISSING_LIBRARY, 0, 0, 0, 1, rules, 0, nullptr, nullptr};
        double value = 0;
        EXPECT_EQ(DuostatWindowByPlan(&plan, output, x.data(), 1, y.data(), 1, static_cast<std::int64_t>(x.size()), 0,
                                      -1, &value, nullptr),
                  DUOSTAT_ENGINE_OK);
        return value;
    }
    if (output <= m.lastOutput) return ExportOnWindow(m, x, y, output);
    double value = 0;
    const std::int32_t status = DuostatWindow(m.id, output, DUOSTAT_MISSING_LIBRARY, x.data(), 1, y.data(), 1,
                                              static_cast<std::int64_t>(x.size()), 0, -1, &value, nullptr);
    EXPECT_EQ(status, DUOSTAT_ENGINE_OK);
    return value;
}

// Kinds of column: each reaches a path or a rule of its own.
enum class Kind {
    Distinct,     // normal values, no ties
    Ties,         // five values, many ties
    SignedZeros,  // -0, +0, -1 and 1: -0 ties with +0
    Infinite,     // normal values with equal and opposite infinities
    Missing,      // ties with NaN in some rows
    Constant,     // no spread
    Huge,         // values near 1e200: Pearson's sums overflow
    Tiny,         // values near 1e-170: Pearson's squares underflow
    AllMissing,   // NaN in every row
    Count
};

inline std::vector<double> Column(std::mt19937& random, Kind kind, std::int64_t rows) {
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> small(0, 4);
    std::vector<double> v(static_cast<std::size_t>(rows));
    for (std::size_t k = 0; k < v.size(); ++k) {
        switch (kind) {
        case Kind::Distinct:
            v[k] = normal(random);
            break;
        case Kind::Ties:
            v[k] = small(random);
            break;
        case Kind::SignedZeros: {
            const double values[] = {-0.0, 0.0, -1.0, 1.0, 0.0};
            v[k] = values[small(random)];
            break;
        }
        case Kind::Infinite: {
            const int pick = small(random);
            v[k] = pick == 0 ? duostat_test::Inf : pick == 1 ? -duostat_test::Inf : normal(random);
            break;
        }
        case Kind::Missing:
            v[k] = small(random) == 0 ? duostat_test::NaN : small(random);
            break;
        case Kind::Constant:
            v[k] = 2.5;
            break;
        case Kind::Huge:
            v[k] = normal(random) * 1e200;
            break;
        case Kind::Tiny:
            v[k] = normal(random) * 1e-170;
            break;
        default:
            v[k] = duostat_test::NaN;
        }
    }
    return v;
}

}  // namespace engine_test

#endif  // DUOSTAT_ENGINE_TESTS_ENGINE_REFERENCE_H
