// Pearson's rolling run in running mode (exact running sums) against library
// mode (each window afresh), on one thread over 200,000 points. Names:
//   Running/<period>/<data>/<mode>  DuostatRolling, the coefficient alone;
//       data 0 normal values, 1 the same plus 1e6 (the sums cancel all but
//       a few digits: what running sums in floating point get wrong), 2
//       values whose exponents span 1e-30 .. 1e30 (wider fixed point);
//       mode 0 library, 1 running.
// items_per_second counts windows. python/bench/running_speed.py sets the
// same runs beside pandas' rolling().corr().
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "duostat_engine.h"

namespace {

constexpr std::int64_t POINTS = 200000;

struct Series {
    std::vector<double> x, y;
};

const Series& Data(int kind) {
    static const std::vector<Series> all = [] {
        std::vector<Series> kinds(3);
        std::mt19937_64 random(42);
        std::normal_distribution<double> normal;
        std::uniform_int_distribution<int> exponent(-100, 100);
        for (std::int64_t i = 0; i < POINTS; ++i) {
            const double a = normal(random), b = 0.5 * a + normal(random);
            kinds[0].x.push_back(a);
            kinds[0].y.push_back(b);
            kinds[1].x.push_back(1e6 + a);
            kinds[1].y.push_back(1e6 + b);
            kinds[2].x.push_back(std::ldexp(a, exponent(random)));
            kinds[2].y.push_back(std::ldexp(b, exponent(random)));
        }
        return kinds;
    }();
    return all[static_cast<std::size_t>(kind)];
}

void Running(benchmark::State& state) {
    const Series& s = Data(static_cast<int>(state.range(1)));
    const std::int32_t period = static_cast<std::int32_t>(state.range(0));
    const DuostatPlan plan = {DUOSTAT_ENGINE_PEARSON,
                              DUOSTAT_MISSING_PROPAGATE,
                              period,
                              period,
                              0,
                              1,
                              DUOSTAT_RULES_STATISTIC,
                              static_cast<std::int32_t>(state.range(2)),
                              nullptr,
                              nullptr};
    const std::int32_t output = 0;
    std::vector<double> results(POINTS);
    for (auto _ : state) {
        if (DuostatRolling(&plan, s.x.data(), s.y.data(), POINTS, &output, 1, results.data(), nullptr) !=
            DUOSTAT_ENGINE_OK) {
            state.SkipWithError("the run failed");
            return;
        }
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}

}  // namespace

BENCHMARK(Running)->ArgsProduct({{20, 500, 10000}, {0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
