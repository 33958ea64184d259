// Speed of DuostatMatrix on a frame of 1,000 rows and 300 columns of normal
// values (every pair: 44,850 pairs and the diagonal), for each measure, on
// the calling thread alone and on every core: the threads' speed-up is the
// ratio of the two. Names: Matrix/<measure>/<threads>/<output>, measure 0
// Pearson, 1 Kendall, 2 Spearman; threads 0 means every core. The side by
// side comparison with pandas and R is bench/matrix_compare.py.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "duostat_engine.h"

namespace {

constexpr int ROWS = 1000;
constexpr int COLUMNS = 300;

const std::vector<std::vector<double>>& Frame() {
    static const std::vector<std::vector<double>> frame = [] {
        std::mt19937_64 random(2024);
        std::normal_distribution<double> normal;
        std::vector<std::vector<double>> columns(COLUMNS, std::vector<double>(ROWS));
        for (auto& column : columns) {
            for (double& v : column) v = normal(random);
        }
        return columns;
    }();
    return frame;
}

void Matrix(benchmark::State& state) {
    const auto& frame = Frame();
    std::vector<const double*> columns;
    for (const auto& c : frame) columns.push_back(c.data());
    const DuostatPlan plan = {static_cast<int32_t>(state.range(0)),
                              DUOSTAT_MISSING_PROPAGATE,
                              0,
                              1,
                              0,
                              static_cast<int32_t>(state.range(1)),
                              nullptr,
                              nullptr};
    const int32_t output = static_cast<int32_t>(state.range(2));
    std::vector<double> result(static_cast<std::size_t>(COLUMNS) * COLUMNS);
    for (auto _ : state) {
        const int32_t status =
            DuostatMatrix(&plan, output, columns.data(), ROWS, COLUMNS, nullptr, result.data(), nullptr);
        if (status != DUOSTAT_ENGINE_OK) state.SkipWithError("DuostatMatrix failed");
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(COLUMNS) * (COLUMNS - 1) / 2,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(Matrix)
    ->ArgNames({"measure", "threads", "output"})
    ->ArgsProduct({{DUOSTAT_ENGINE_PEARSON, DUOSTAT_ENGINE_KENDALL, DUOSTAT_ENGINE_SPEARMAN}, {1, 0}, {0}})
    ->Args({DUOSTAT_ENGINE_KENDALL, 0, DUOSTAT_ENGINE_KENDALL_TIE_P})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
