// Benchmarks of the exports and of the reference loops on the same data.
// Names: <Function>/<n>/<output>/<data>/<flags>/<mode>, with data 0 random
// normal and 1 small integers (many ties), flags bit 0 xForward and bit 1
// yForward, and mode 0 sliding, 1 rotating (below). scripts/bench.sh turns a
// run into the tables of ratios in docs/speed.md.
//
// The window changes at every iteration, for the export and the reference
// alike, in one of two ways:
// - sliding (mode 0): as a rolling indicator does, the window moves one
//   value further along a longer series, so that consecutive calls share
//   all but one value;
// - rotating (mode 1): the calls go round ROTATION windows spread over a
//   long series, in a scrambled order, as a host that computes many series
//   does; short windows then come from L2 rather than L1, and no branch
//   predictor can learn the data.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "duostat.h"
#include "measures/kendall_counts.h"
#include "measures/kendall_merge_count.h"
#include "measures/window.h"
#include "reference_loops.h"

namespace {

enum Mode { SLIDING, ROTATING };

// Sliding: window positions cycled through, one value apart.
constexpr int SLIDE = 4096;
// Rotating: the number of windows, their distance apart (at most n, so that
// windows of up to ROTATION_STRIDE values share nothing) and the step
// through them, coprime with ROTATION so that every window is visited.
constexpr int ROTATION = 2000;
constexpr int ROTATION_STRIDE = 256;
constexpr int ROTATION_STEP = 769;

struct Series {
    std::vector<double> x, y;
    int stride;     // distance between the starts of consecutive windows
    int positions;  // number of window starts
    int step;       // positions advanced per iteration
};

const Series& Data(int n, int kind, int mode) {
    // One series per (n, kind, mode), built on first use and kept for the run.
    static std::map<std::tuple<int, int, int>, Series> cache;
    const auto key = std::make_tuple(n, kind, mode);
    const auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    Series s;
    if (mode == SLIDING) {
        s.stride = 1, s.positions = SLIDE, s.step = 1;
    } else {
        s.stride = n < ROTATION_STRIDE ? n : ROTATION_STRIDE, s.positions = ROTATION, s.step = ROTATION_STEP;
    }
    const int length = n + s.stride * s.positions;
    std::mt19937_64 random(static_cast<unsigned>(n * 4 + kind * 2 + mode));
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> small(0, 9);
    s.x.resize(length);
    s.y.resize(length);
    for (int i = 0; i < length; ++i) {
        if (kind == 0) {
            s.x[i] = normal(random);
            s.y[i] = 0.5 * s.x[i] + normal(random);
        } else {
            s.x[i] = small(random);
            s.y[i] = small(random);
        }
    }
    return cache.emplace(key, std::move(s)).first->second;
}

// The start of the next window.
inline int Next(const Series& s, int position) {
    position += s.step;
    return position < s.positions ? position : position - s.positions;
}

using Measure = double(DUOSTAT_CALL*)(const double*, int32_t, const double*, int32_t, int32_t, int32_t, int32_t,
                                      int32_t);

template <Measure function>
void Export(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int output = static_cast<int>(state.range(1));
    const int flags = static_cast<int>(state.range(3));
    const Series& s = Data(n, static_cast<int>(state.range(2)), static_cast<int>(state.range(4)));
    int position = 0;
    for (auto _ : state) {
        const int offset = position * s.stride;
        benchmark::DoNotOptimize(
            function(s.x.data() + offset, flags & 1, s.y.data() + offset, flags & 2, n, 0, n, output));
        position = Next(s, position);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <double (*reference)(const double*, const double*, int)>
void Reference(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Series& s = Data(n, static_cast<int>(state.range(2)), static_cast<int>(state.range(4)));
    int position = 0;
    for (auto _ : state) {
        const int offset = position * s.stride;
        benchmark::DoNotOptimize(reference(s.x.data() + offset, s.y.data() + offset, n));
        position = Next(s, position);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

const int SIZES[] = {16, 64, 256, 1024, 4096, 65536, 262144};

// Sizes up to `largest` (up to `largestRotating` in the rotating mode), each
// with the outputs, both kinds of data and the flag combinations given, in
// both modes.
void Args(benchmark::internal::Benchmark* b, int largest, std::vector<int> outputs, std::vector<int> flags,
          int largestRotating = 1 << 30) {
    for (int mode : {SLIDING, ROTATING})
        for (int n : SIZES) {
            if (n > largest || (mode == ROTATING && n > largestRotating)) continue;
            for (int output : outputs)
                for (int kind : {0, 1})
                    for (int f : flags) b->Args({n, output, kind, f, mode});
        }
    b->ArgNames({"n", "output", "data", "flags", "mode"});
}

BENCHMARK_TEMPLATE(Export, Pearson)->Name("Pearson")->Apply([](auto* b) { Args(b, 262144, {0, 2}, {3, 0, 1, 2}); });
BENCHMARK_TEMPLATE(Export, Kendall)->Name("Kendall")->Apply([](auto* b) { Args(b, 262144, {0, 2}, {3, 0}); });
BENCHMARK_TEMPLATE(Export, Spearman)->Name("Spearman")->Apply([](auto* b) { Args(b, 262144, {0, 2}, {3, 0}); });

BENCHMARK_TEMPLATE(Reference, reference::PearsonTwoPass)->Name("RefPearson")->Apply([](auto* b) {
    Args(b, 262144, {0}, {3});
});
// The pair loop takes seconds per call at 65,536 values; once is enough.
BENCHMARK_TEMPLATE(Reference, reference::KendallBranching)->Name("RefKendall")->Apply([](auto* b) {
    Args(b, 65536, {0}, {3}, 4096);
});
BENCHMARK_TEMPLATE(Reference, reference::KendallKnight)->Name("RefKendallKnight")->Apply([](auto* b) {
    Args(b, 262144, {0}, {3});
});
BENCHMARK_TEMPLATE(Reference, reference::SpearmanStdSort)->Name("RefSpearman")->Apply([](auto* b) {
    Args(b, 262144, {0}, {3});
});
BENCHMARK_TEMPLATE(Reference, reference::SpearmanGslSignificance)->Name("RefSpearmanGsl")->Apply([](auto* b) {
    Args(b, 65536, {2}, {3});
});

// Kendall's two ways of counting a finite window, called directly around the
// size where Kendall changes from one to the other (MERGE_COUNT_MIN_WINDOW):
// KendallDirect is the pair loop, KendallMerge the count by sorting.
template <bool MERGE>
void KendallPath(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Series& s = Data(n, static_cast<int>(state.range(2)), static_cast<int>(state.range(4)));
    const duostat::ScratchAllocator heap = duostat::HeapScratch();
    int position = 0;
    for (auto _ : state) {
        const int offset = position * s.stride;
        duostat::Window w;
        duostat::TakeWindow(s.x.data() + offset, 1, s.y.data() + offset, 1, n, 0, n, w);
        duostat::PairCounts counts;
        if (MERGE)
            duostat::CountPairsByMerging(w, heap, counts);
        else
            counts = duostat::CountPairsDirect(w);
        benchmark::DoNotOptimize(counts);
        position = Next(s, position);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void CrossoverArgs(benchmark::internal::Benchmark* b) {
    for (int mode : {SLIDING, ROTATING})
        for (int n : {128, 160, 192, 224, 256, 320, 384, 512, 768, 1024})
            for (int kind : {0, 1}) b->Args({n, 0, kind, 3, mode});
    b->ArgNames({"n", "output", "data", "flags", "mode"});
}

BENCHMARK_TEMPLATE(KendallPath, false)->Name("KendallDirect")->Apply(CrossoverArgs);
BENCHMARK_TEMPLATE(KendallPath, true)->Name("KendallMerge")->Apply(CrossoverArgs);

}  // namespace

BENCHMARK_MAIN();
