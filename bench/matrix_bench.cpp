// Speed of DuostatMatrix on a frame of 1,000 rows and 300 columns of normal
// values (every pair: 44,850 pairs and the diagonal), for each measure, on
// the calling thread alone and on every core: the threads' speed-up is the
// ratio of the two. Names: Matrix/<measure>/<threads>/<output>, measure 0
// Pearson, 1 Kendall, 2 Spearman; threads 0 means every core. The side by
// side comparison with pandas and R is bench/matrix_compare.py.
//
// Kendall on long columns: KendallLong/<rows>/<columns> times the whole
// matrix on one thread (2,000,000 x 20 and 100,000 x 50), and
// KendallCounts/<way>/<rows>/<ties> one pair's counts by each of the two
// ways (0 the tree, 1 the merge sort) called directly, on distinct values
// (ties 0) or on values of about rows / 8 levels (ties 1): the figures of
// KENDALL_MERGE_MIN_ROWS.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "duostat_engine.h"
#include "matrix_columns.h"
#include "matrix_kendall.h"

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
                              0,
                              0,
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

std::vector<std::vector<double>> NormalColumns(std::int64_t rows, int count, bool ties, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal;
    const double levels = static_cast<double>(rows / 8 + 1);
    std::vector<std::vector<double>> columns(static_cast<std::size_t>(count),
                                             std::vector<double>(static_cast<std::size_t>(rows)));
    for (auto& column : columns) {
        for (double& v : column) v = ties ? std::floor(normal(random) * levels / 8) : normal(random);
    }
    return columns;
}

void KendallLong(benchmark::State& state) {
    const std::int64_t rows = state.range(0);
    const int count = static_cast<int>(state.range(1));
    const auto frame = NormalColumns(rows, count, false, 7);
    std::vector<const double*> columns;
    for (const auto& c : frame) columns.push_back(c.data());
    const DuostatPlan plan = {DUOSTAT_ENGINE_KENDALL, DUOSTAT_MISSING_PROPAGATE, 0, 1, 0, 1, 0, 0, nullptr, nullptr};
    std::vector<double> result(static_cast<std::size_t>(count) * count);
    for (auto _ : state) {
        const int32_t status = DuostatMatrix(&plan, 0, columns.data(), rows, count, nullptr, result.data(), nullptr);
        if (status != DUOSTAT_ENGINE_OK) state.SkipWithError("DuostatMatrix failed");
        benchmark::DoNotOptimize(result.data());
    }
}

BENCHMARK(KendallLong)
    ->ArgNames({"rows", "columns"})
    ->Args({2000000, 20})
    ->Args({100000, 50})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void KendallCounts(benchmark::State& state) {
    const bool merge = state.range(0) == 1;
    const std::int64_t rows = state.range(1);
    const auto frame = NormalColumns(rows, 2, state.range(2) == 1, 8);
    duostat_engine::SortScratch sorting;
    duostat_engine::KendallColumn a;
    duostat_engine::KendallColumn b;
    duostat_engine::KendallColumnOf(frame[0].data(), rows, sorting, a);
    duostat_engine::KendallColumnOf(frame[1].data(), rows, sorting, b);
    std::vector<std::int32_t> order;
    std::vector<std::int32_t> counts;
    duostat_engine::KendallOrder(a, order, counts);
    duostat_engine::KendallScratch scratch;
    for (auto _ : state) {
        const duostat::PairCounts c = merge
                                          ? duostat_engine::KendallPairCountsByMerge(order.data(), a, b, rows, scratch)
                                          : duostat_engine::KendallPairCountsByTree(order.data(), a, b, rows, scratch);
        benchmark::DoNotOptimize(c);
    }
    state.counters["ns/row"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(KendallCounts)
    ->ArgNames({"way", "rows", "ties"})
    ->ArgsProduct({{0, 1}, {256, 1024, 2048, 4096, 8192, 16384, 65536, 100000, 2000000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
