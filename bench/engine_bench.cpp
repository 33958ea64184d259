// Benchmarks of the engine's rolling runs. Names:
//   Rolling/<measure>/<period>/<outputs>/<threads>  DuostatRolling over
//       200,000 points: measure 0 Pearson, 1 Kendall, 2 Spearman; outputs 0
//       the coefficient alone, 1 every output of the measure; threads as
//       DuostatPlan takes them (0 every core);
//   RollingKendallAll/<period>/<outputs>  Kendall on one thread over
//       200,000 points, outputs 0 the coefficient alone, 1 every library
//       output and the engine's four statistics (what output="all" asks);
//   RollingKernels/<measure>/<period>/<set>  the same on one thread with
//       each kernel set this processor runs (0 scalar, then SSE2, AVX2 or
//       NEON, as AvailableKernels lists them);
//   RollingPlain/<measure>/<period>  the plain definition (each window
//       handed to the export) on one thread, over 20,000 points: what a
//       loop of calls costs;
//   RollingMissing/<measure>/<policy>/<nan>  DuostatRolling at period 500 on
//       one thread over 200,000 points, the coefficient alone, under the
//       missing-value policy `policy` (DUOSTAT_MISSING_*) and min_periods 2
//       (so that a window with pairs to omit has a value), nan 0 the clean
//       series and 1 the same with 1% of its rows holding a NaN in x or y;
//   RollingPeriods/<measure>/<period>/<counting>  the coefficient on one
//       thread over 200,000 points at periods from 20 to 10,000; for Kendall
//       counting 0 is the engine's choice, 1 the passes over the members and
//       2 the rank grid at every period (KendallCounting), side by side with
//       Pearson and Spearman (counting 0);
//   RollingMissingLong/<policy>/<nan>  the same for Kendall at period 10,000;
//   RollingPairs/<measure>/<period>/<threads>  DuostatRollingPairs over every
//       pair of 300 columns of 365 rows, into a (row, column, column) grid.
// items_per_second counts windows (times pairs), so that runs of different
// lengths compare: the ratio of two runs' times per window is the inverse
// ratio of their items_per_second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "duostat_engine.h"
#include "rolling.h"
#include "rolling_kernels.h"

namespace {

constexpr std::int64_t POINTS = 200000;
constexpr std::int64_t PLAIN_POINTS = 20000;

// Two correlated series of normal values (no ties, no missing values).
struct Series {
    std::vector<double> x, y;
};

const Series& Data() {
    static const Series series = [] {
        Series s;
        std::mt19937_64 random(42);
        std::normal_distribution<double> normal;
        for (std::int64_t i = 0; i < POINTS; ++i) {
            s.x.push_back(normal(random));
            s.y.push_back(0.5 * s.x.back() + normal(random));
        }
        return s;
    }();
    return series;
}

std::int32_t LastOutput(std::int32_t measure) { return measure == 0 ? 2 : measure == 1 ? 3 : 5; }

std::vector<std::int32_t> Outputs(std::int32_t measure, bool all) {
    std::vector<std::int32_t> outputs = {0};
    if (all) {
        for (std::int32_t o = 1; o <= LastOutput(measure); ++o) outputs.push_back(o);
    }
    return outputs;
}

DuostatPlan Plan(std::int32_t measure, std::int32_t period, std::int32_t threads) {
    return {measure, DUOSTAT_MISSING_PROPAGATE, period, period, 0, threads, 0, 0, nullptr, nullptr};
}

// Times DuostatRolling over Data() with `plan` and `outputs`.
void TimeRolling(benchmark::State& state, const DuostatPlan& plan, const std::vector<std::int32_t>& outputs) {
    const Series& s = Data();
    std::vector<double> results(outputs.size() * POINTS);
    for (auto _ : state) {
        DuostatRolling(&plan, s.x.data(), s.y.data(), POINTS, outputs.data(), static_cast<std::int32_t>(outputs.size()),
                       results.data(), nullptr);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}

void Rolling(benchmark::State& state) {
    const std::int32_t measure = static_cast<std::int32_t>(state.range(0));
    const DuostatPlan plan =
        Plan(measure, static_cast<std::int32_t>(state.range(1)), static_cast<std::int32_t>(state.range(3)));
    TimeRolling(state, plan, Outputs(measure, state.range(2) != 0));
}

// The series of Data() with a NaN in x or in y of about one row in 100, at
// rows drawn at random.
const Series& MissingData() {
    static const Series series = [] {
        Series s = Data();
        std::mt19937_64 random(11);
        std::uniform_int_distribution<std::int64_t> row(0, POINTS - 1);
        for (std::int64_t k = 0; k < POINTS / 100; ++k) {
            std::vector<double>& column = (k & 1) != 0 ? s.x : s.y;
            column[static_cast<std::size_t>(row(random))] = std::numeric_limits<double>::quiet_NaN();
        }
        return s;
    }();
    return series;
}

void RollingMissing(benchmark::State& state) {
    DuostatPlan plan = Plan(static_cast<std::int32_t>(state.range(0)), 500, 1);
    plan.missing = static_cast<std::int32_t>(state.range(1));
    plan.minPeriods = 2;
    const std::int32_t output = 0;
    const Series& s = state.range(2) != 0 ? MissingData() : Data();
    std::vector<double> results(POINTS);
    for (auto _ : state) {
        DuostatRolling(&plan, s.x.data(), s.y.data(), POINTS, &output, 1, results.data(), nullptr);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}

// Kendall at period 10,000 (the rank grid) as RollingMissing times period
// 500: RollingMissingLong/<policy>/<nan>.
void RollingMissingLong(benchmark::State& state) {
    DuostatPlan plan = Plan(DUOSTAT_ENGINE_KENDALL, 10000, 1);
    plan.missing = static_cast<std::int32_t>(state.range(0));
    plan.minPeriods = 2;
    const std::int32_t output = 0;
    const Series& s = state.range(1) != 0 ? MissingData() : Data();
    std::vector<double> results(POINTS);
    for (auto _ : state) {
        DuostatRolling(&plan, s.x.data(), s.y.data(), POINTS, &output, 1, results.data(), nullptr);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}

void RollingKendallAll(benchmark::State& state) {
    const DuostatPlan plan = Plan(DUOSTAT_ENGINE_KENDALL, static_cast<std::int32_t>(state.range(0)), 1);
    std::vector<std::int32_t> outputs = Outputs(DUOSTAT_ENGINE_KENDALL, state.range(1) != 0);
    if (state.range(1) != 0) {
        outputs.insert(outputs.end(), {DUOSTAT_ENGINE_KENDALL_TIE_SCORE, DUOSTAT_ENGINE_KENDALL_TIE_P,
                                       DUOSTAT_ENGINE_KENDALL_EXACT_P, DUOSTAT_ENGINE_KENDALL_P_VALUE});
    }
    TimeRolling(state, plan, outputs);
}

void RollingKernels(benchmark::State& state) {
    const std::int32_t measure = static_cast<std::int32_t>(state.range(0));
    const DuostatPlan plan = Plan(measure, static_cast<std::int32_t>(state.range(1)), 1);
    const duostat_engine::KernelList list = duostat_engine::AvailableKernels();
    if (state.range(2) >= list.count) {
        state.SkipWithError("no such kernel set on this processor");
        return;
    }
    const duostat_engine::Kernels& kernels = *list.sets[state.range(2)];
    state.SetLabel(kernels.name);
    const std::int32_t output = 0;
    const Series& s = Data();
    std::vector<double> results(POINTS);
    duostat_engine::RollingScratch scratch;
    std::uint64_t run = 1;
    for (auto _ : state) {
        const duostat_engine::RollingJob job = {
            &plan, s.x.data(), s.y.data(), POINTS, &output, 1, {results.data(), POINTS, 1}, ++run, 0};
        duostat_engine::RollSteps(job, kernels, 0, POINTS, scratch);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}

void RollingPlain(benchmark::State& state) {
    const std::int32_t measure = static_cast<std::int32_t>(state.range(0));
    const DuostatPlan plan = Plan(measure, static_cast<std::int32_t>(state.range(1)), 1);
    const std::int32_t output = 0;
    const Series& s = Data();
    std::vector<double> results(PLAIN_POINTS);
    for (auto _ : state) {
        const duostat_engine::RollingJob job = {
            &plan, s.x.data(), s.y.data(), PLAIN_POINTS, &output, 1, {results.data(), PLAIN_POINTS, 1}, 1, 0};
        duostat_engine::RollPlain(job, 0, PLAIN_POINTS);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * PLAIN_POINTS);
}

void RollingPeriods(benchmark::State& state) {
    const std::int32_t measure = static_cast<std::int32_t>(state.range(0));
    const DuostatPlan plan = Plan(measure, static_cast<std::int32_t>(state.range(1)), 1);
    const auto counting = static_cast<duostat_engine::KendallCounting>(state.range(2));
    const std::int32_t output = 0;
    const Series& s = Data();
    std::vector<double> results(POINTS);
    duostat_engine::RollingScratch scratch;
    const duostat_engine::Kernels& kernels = duostat_engine::ChosenKernels();
    std::uint64_t run = std::uint64_t{1} << 40;
    for (auto _ : state) {
        const duostat_engine::RollingJob job = {
            &plan, s.x.data(), s.y.data(), POINTS, &output, 1, {results.data(), POINTS, 1}, ++run, 0};
        if (measure == DUOSTAT_ENGINE_KENDALL) {
            duostat_engine::RollKendall(job, kernels, 0, POINTS, scratch, counting);
        } else {
            duostat_engine::RollSteps(job, kernels, 0, POINTS, scratch);
        }
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}

void PeriodArguments(benchmark::internal::Benchmark* b) {
    for (int period : {20, 100, 500, 700, 1000, 1500, 2000, 5000, 10000}) {
        for (int measure = 0; measure < 3; ++measure) b->Args({measure, period, 0});
        for (int counting : {1, 2}) b->Args({DUOSTAT_ENGINE_KENDALL, period, counting});
    }
}

void RollingPairs(benchmark::State& state) {
    constexpr std::int32_t COLUMNS = 300;
    constexpr std::int64_t ROWS = 365;
    const std::int32_t measure = static_cast<std::int32_t>(state.range(0));
    const DuostatPlan plan =
        Plan(measure, static_cast<std::int32_t>(state.range(1)), static_cast<std::int32_t>(state.range(2)));
    std::mt19937_64 random(7);
    std::normal_distribution<double> normal;
    std::vector<std::vector<double>> data(COLUMNS);
    std::vector<const double*> columns;
    for (auto& c : data) {
        for (std::int64_t r = 0; r < ROWS; ++r) c.push_back(normal(random));
        columns.push_back(c.data());
    }
    std::vector<std::int32_t> pairs;
    std::vector<std::int64_t> offsets;
    for (std::int32_t a = 0; a < COLUMNS; ++a) {
        for (std::int32_t b = a + 1; b < COLUMNS; ++b) {
            pairs.push_back(a);
            pairs.push_back(b);
            offsets.push_back(static_cast<std::int64_t>(a) * COLUMNS + b);
            offsets.push_back(static_cast<std::int64_t>(b) * COLUMNS + a);
        }
    }
    const std::int64_t pairCount = static_cast<std::int64_t>(pairs.size() / 2);
    std::vector<double> grid(static_cast<std::size_t>(ROWS * COLUMNS * COLUMNS));
    for (auto _ : state) {
        DuostatRollingPairs(&plan, 0, columns.data(), ROWS, COLUMNS, pairs.data(), pairCount, grid.data(),
                            offsets.data(), static_cast<std::int64_t>(COLUMNS) * COLUMNS, nullptr);
        benchmark::DoNotOptimize(grid.data());
    }
    state.SetItemsProcessed(state.iterations() * pairCount * ROWS);
}

void RollingArguments(benchmark::internal::Benchmark* b) {
    for (int measure = 0; measure < 3; ++measure) {
        for (int period : {20, 30, 500}) {
            for (int all : {0, 1}) b->Args({measure, period, all, 1});
        }
        for (int threads : {2, 4, 8, 0}) b->Args({measure, 500, 0, threads});
    }
}

void KernelArguments(benchmark::internal::Benchmark* b) {
    for (int measure = 0; measure < 3; ++measure) {
        for (int set = 0; set < duostat_engine::AvailableKernels().count; ++set) b->Args({measure, 500, set});
    }
}

BENCHMARK(Rolling)->Apply(RollingArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RollingKendallAll)->ArgsProduct({{20, 500}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RollingMissing)
    ->ArgsProduct({{0, 1, 2}, {DUOSTAT_MISSING_PROPAGATE, DUOSTAT_MISSING_OMIT, DUOSTAT_MISSING_LIBRARY}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(RollingMissingLong)
    ->ArgsProduct({{DUOSTAT_MISSING_PROPAGATE, DUOSTAT_MISSING_OMIT, DUOSTAT_MISSING_LIBRARY}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(RollingKernels)->Apply(KernelArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(RollingPlain)->ArgsProduct({{0, 1, 2}, {500}})->Unit(benchmark::kMillisecond);
BENCHMARK(RollingPeriods)->Apply(PeriodArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RollingPairs)->ArgsProduct({{0, 1, 2}, {30}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
