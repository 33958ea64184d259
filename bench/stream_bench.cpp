// A stream's push of one row against the rolling run's cost per row and
// against computing the row's window afresh with the export, per measure at
// periods 20, 500 and 10,000, all on one thread and all per row:
//   StreamPush/<measure>/<period>/<missing>    DuostatStreamPush of one row
//                                      to a stream whose window is full;
//   RollingStep/<measure>/<period>/<missing>   DuostatRolling over a series,
//                                      divided by its rows (one step of the
//                                      run);
//   ExportWindow/<measure>/<period>    the export on the row's window, as a
//                                      host that recomputes it at each bar.
// Every case reports ns_per_row; the measures are 0 Pearson, 1 Kendall,
// 2 Spearman, the policies 0 propagate and 1 omit (the tools' default),
// the coefficient alone, the series a random walk with ties (values
// rounded to hundredths) without missing values.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "duostat.h"
#include "duostat_engine.h"

namespace {

// The rows a case cycles through, past the window the stream fills first.
constexpr std::int64_t ROWS = 1 << 16;

struct Series {
    std::vector<double> x, y;
};

const Series& Walk() {
    static const Series walk = [] {
        std::mt19937_64 random(30);
        std::normal_distribution<double> step;
        Series s;
        double a = 0.0, b = 0.0;
        for (std::int64_t i = 0; i < 2 * ROWS; ++i) {
            a += step(random);
            b += 0.5 * step(random) + 0.1 * (a - b);
            s.x.push_back(std::round(a * 100.0) / 100.0);
            s.y.push_back(std::round(b * 100.0) / 100.0);
        }
        return s;
    }();
    return walk;
}

DuostatPlan PlanOf(const benchmark::State& state) {
    DuostatPlan plan = {};
    plan.measure = static_cast<std::int32_t>(state.range(0));
    plan.missing = state.range(2) != 0 ? DUOSTAT_MISSING_OMIT : DUOSTAT_MISSING_PROPAGATE;
    plan.period = static_cast<std::int32_t>(state.range(1));
    plan.minPeriods = plan.period;
    plan.threads = 1;
    plan.rules = DUOSTAT_RULES_LIBRARY;
    return plan;
}

void PerRow(benchmark::State& state, std::int64_t rows) {
    state.counters["ns_per_row"] =
        benchmark::Counter(static_cast<double>(rows) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void StreamPush(benchmark::State& state) {
    const DuostatPlan plan = PlanOf(state);
    const Series& s = Walk();
    const std::int32_t output = 0;
    DuostatStream* stream = nullptr;
    DuostatStreamCreate(&plan, &output, 1, &stream, nullptr);
    std::vector<double> warm(static_cast<std::size_t>(plan.period));
    DuostatStreamPush(stream, s.x.data(), s.y.data(), plan.period, warm.data(), nullptr);
    std::int64_t at = plan.period;
    double value = 0.0;
    for (auto _ : state) {
        DuostatStreamPush(stream, &s.x[static_cast<std::size_t>(at)], &s.y[static_cast<std::size_t>(at)], 1, &value,
                          nullptr);
        benchmark::DoNotOptimize(value);
        if (++at == 2 * ROWS) at = plan.period;
    }
    PerRow(state, state.iterations());
    DuostatStreamFree(stream);
}

void RollingStep(benchmark::State& state) {
    const DuostatPlan plan = PlanOf(state);
    const Series& s = Walk();
    const std::int32_t output = 0;
    const std::int64_t rows = ROWS / 4 + plan.period;
    std::vector<double> results(static_cast<std::size_t>(rows));
    for (auto _ : state) {
        DuostatRolling(&plan, s.x.data(), s.y.data(), rows, &output, 1, results.data(), nullptr);
        benchmark::DoNotOptimize(results.data());
    }
    PerRow(state, state.iterations() * rows);
}

void ExportWindow(benchmark::State& state) {
    const DuostatPlan plan = PlanOf(state);
    const Series& s = Walk();
    double (*const exports[])(const double*, std::int32_t, const double*, std::int32_t, std::int32_t, std::int32_t,
                              std::int32_t, std::int32_t) = {Pearson, Kendall, Spearman};
    const auto call = exports[plan.measure];
    std::int64_t at = plan.period;
    for (auto _ : state) {
        // Time order: the window of row `at` is read backward from it.
        const double value = call(s.x.data(), 0, s.y.data(), 0, static_cast<std::int32_t>(at + 1), 0, plan.period, 0);
        benchmark::DoNotOptimize(value);
        if (++at == 2 * ROWS) at = plan.period;
    }
    PerRow(state, state.iterations());
}

const std::vector<std::int64_t> MEASURES = {0, 1, 2};
const std::vector<std::int64_t> PERIODS = {20, 500, 10000};

}  // namespace

BENCHMARK(StreamPush)->ArgsProduct({MEASURES, PERIODS, {0, 1}});
BENCHMARK(RollingStep)->ArgsProduct({MEASURES, PERIODS, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(ExportWindow)->ArgsProduct({MEASURES, PERIODS, {0}});

BENCHMARK_MAIN();
