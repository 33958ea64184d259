// Benchmarks of the exports and of the reference loops on the same data.
// Names: <Function>/<n>/<output>/<data>/<flags>, with data 0 random normal
// and 1 small integers (many ties), flags bit 0 xForward and bit 1 yForward.
// scripts/bench.sh turns a run into the table of ratios in the README.
//
// As a rolling indicator does, every iteration takes the window one value
// further along a longer series, for the export and the reference alike: a
// branch predictor cannot learn the data, as it would if every iteration
// saw the same window.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "duostat.h"
#include "reference_loops.h"

namespace {

// Window positions cycled through: the series are this much longer than n.
constexpr int SLIDE = 4096;

struct Series {
    std::vector<double> x, y;
};

const Series& Data(int n, int kind) {
    // One series per (n, kind), built on first use and kept for the run.
    static std::vector<std::pair<std::pair<int, int>, Series>> cache;
    for (const auto& entry : cache)
        if (entry.first == std::make_pair(n, kind)) return entry.second;
    std::mt19937_64 random(static_cast<unsigned>(n * 2 + kind));
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> small(0, 9);
    Series s;
    s.x.resize(n + SLIDE);
    s.y.resize(n + SLIDE);
    for (int i = 0; i < n + SLIDE; ++i) {
        if (kind == 0) {
            s.x[i] = normal(random);
            s.y[i] = 0.5 * s.x[i] + normal(random);
        } else {
            s.x[i] = small(random);
            s.y[i] = small(random);
        }
    }
    cache.emplace_back(std::make_pair(n, kind), std::move(s));
    return cache.back().second;
}

using Measure = double(DUOSTAT_CALL*)(const double*, int32_t, const double*, int32_t, int32_t, int32_t,
                                      int32_t, int32_t);

template <Measure function>
void Export(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int output = static_cast<int>(state.range(1));
    const Series& s = Data(n, static_cast<int>(state.range(2)));
    const int flags = static_cast<int>(state.range(3));
    int offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            function(s.x.data() + offset, flags & 1, s.y.data() + offset, flags & 2, n, 0, n, output));
        offset = offset + 1 < SLIDE ? offset + 1 : 0;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <double (*reference)(const double*, const double*, int)>
void Reference(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Series& s = Data(n, static_cast<int>(state.range(2)));
    int offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reference(s.x.data() + offset, s.y.data() + offset, n));
        offset = offset + 1 < SLIDE ? offset + 1 : 0;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

const int SIZES[] = {16, 64, 256, 1024, 4096, 65536, 262144};

// Sizes up to `largest`, each with outputs 0 and 2 (or only 0 for a
// reference), both kinds of data and the flag combinations given.
void Args(benchmark::internal::Benchmark* b, int largest, bool withOutputs, std::vector<int> flags) {
    for (int n : SIZES) {
        if (n > largest) continue;
        for (int output : withOutputs ? std::vector<int>{0, 2} : std::vector<int>{0})
            for (int kind : {0, 1})
                for (int f : flags) b->Args({n, output, kind, f});
    }
    b->ArgNames({"n", "output", "data", "flags"});
}

BENCHMARK_TEMPLATE(Export, Pearson)->Name("Pearson")->Apply([](auto* b) { Args(b, 262144, true, {3, 0, 1, 2}); });
BENCHMARK_TEMPLATE(Export, Kendall)->Name("Kendall")->Apply([](auto* b) { Args(b, 262144, true, {3, 0}); });
BENCHMARK_TEMPLATE(Export, Spearman)->Name("Spearman")->Apply([](auto* b) { Args(b, 262144, true, {3, 0}); });

BENCHMARK_TEMPLATE(Reference, reference::PearsonTwoPass)->Name("RefPearson")->Apply([](auto* b) {
    Args(b, 262144, false, {3});
});
BENCHMARK_TEMPLATE(Reference, reference::KendallBranching)->Name("RefKendall")->Apply([](auto* b) {
    Args(b, 65536, false, {3});
});
BENCHMARK_TEMPLATE(Reference, reference::SpearmanStdSort)->Name("RefSpearman")->Apply([](auto* b) {
    Args(b, 262144, false, {3});
});

}  // namespace

BENCHMARK_MAIN();
