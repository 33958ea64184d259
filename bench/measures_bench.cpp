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

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "duostat.h"
#include "measures/kendall_counts.h"
#include "measures/kendall_inversions.h"
#include "measures/kendall_rank_tree.h"
#include "measures/spearman_ranks.h"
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

const int SIZES[] = {16, 64, 160, 256, 1024, 4096, 65536, 262144};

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

// The ways of counting that Kendall chooses among by a threshold, each
// called directly on a finite window, around the threshold that separates
// two of them (kendall_counts.h):
//   KendallDirect      the finite pair loop (SSE2 where there is SSE2);
//   KendallMerge       the counts by sorting as Kendall takes them, merge
//                      sorts below RADIX_MIN_WINDOW, radix sorts from there;
//   KendallMergeSorts  the merge sorts alone, at any size;
//   KendallRadixSorts  the radix sorts alone, at any size.
// The sorting's block is taken from the C heap and released in every
// iteration, as Kendall takes it.
enum KendallWay { FINITE_LOOP, SORTING_AS_CHOSEN, MERGE_SORTS, RADIX_SORTS };

template <KendallWay WAY>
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
        if (WAY == FINITE_LOOP) {
#if defined(DUOSTAT_HAVE_SSE2)
            counts = duostat::CountPairsFiniteSse2(w);
#else
            counts = duostat::CountPairsFiniteScalar(w);
#endif
        } else {
            void* const block = duostat::TakeScratch(heap, n, duostat::SORTING_BYTES_PER_VALUE);
            const bool radix = WAY == RADIX_SORTS || (WAY == SORTING_AS_CHOSEN && n >= duostat::RADIX_MIN_WINDOW);
            counts = radix ? duostat::CountPairsByRadixSorts(w, block) : duostat::CountPairsByMergeSorts(w, block);
            heap.release(heap.context, block);
        }
        benchmark::DoNotOptimize(counts);
        position = Next(s, position);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Windows of the given sizes, output 0, both kinds of data, both series
// forward, in both modes.
void PathArgs(benchmark::internal::Benchmark* b, std::vector<int> sizes) {
    for (int mode : {SLIDING, ROTATING})
        for (int n : sizes)
            for (int kind : {0, 1}) b->Args({n, 0, kind, 3, mode});
    b->ArgNames({"n", "output", "data", "flags", "mode"});
}
void MergeCrossoverArgs(benchmark::internal::Benchmark* b) {
    PathArgs(b, {128, 160, 176, 192, 208, 224, 240, 256, 320, 384, 512, 768, 1024});
}
void RadixCrossoverArgs(benchmark::internal::Benchmark* b) {
    PathArgs(b, {384, 512, 640, 768, 896, 1024, 1280, 1536, 2048, 4096});
}

BENCHMARK_TEMPLATE(KendallPath, FINITE_LOOP)->Name("KendallDirect")->Apply(MergeCrossoverArgs);
BENCHMARK_TEMPLATE(KendallPath, SORTING_AS_CHOSEN)->Name("KendallMerge")->Apply(MergeCrossoverArgs);
BENCHMARK_TEMPLATE(KendallPath, MERGE_SORTS)->Name("KendallMergeSorts")->Apply(RadixCrossoverArgs);
BENCHMARK_TEMPLATE(KendallPath, RADIX_SORTS)->Name("KendallRadixSorts")->Apply(RadixCrossoverArgs);

// The two counts of the inversions of y's ranks that the radix sorts choose
// between by the number of distinct ranks (RANK_TREE_MAX_RANKS), on n
// uniformly drawn ranks 1 .. R: KendallRankTree the tree of counts,
// KendallRankMerge the merge sort. Each iteration counts a fresh copy.
template <bool TREE>
void KendallRanks(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::uint32_t largest = static_cast<std::uint32_t>(state.range(1));
    std::mt19937_64 random(static_cast<unsigned>(n + largest));
    std::vector<std::uint32_t> ranks(n), work(n), spare(n > static_cast<int>(largest) ? n : largest + 1);
    for (auto& r : ranks) r = 1 + static_cast<std::uint32_t>(random() % largest);
    for (auto _ : state) {
        std::copy(ranks.begin(), ranks.end(), work.begin());
        benchmark::DoNotOptimize(TREE ? duostat::CountInversionsOfFewRanks(work.data(), spare.data(), n, largest)
                                      : duostat::CountInversions(work.data(), spare.data(), n));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void RankArgs(benchmark::internal::Benchmark* b) {
    for (int n : {1024, 4096, 16384, 65536, 262144})
        for (int ranks : {256, 512, 1024, 2048, 4096, 16384, 65536, 262144})
            if (ranks <= n) b->Args({n, ranks});
    b->ArgNames({"n", "ranks"});
}

BENCHMARK_TEMPLATE(KendallRanks, true)->Name("KendallRankTree")->Apply(RankArgs);
BENCHMARK_TEMPLATE(KendallRanks, false)->Name("KendallRankMerge")->Apply(RankArgs);

// Spearman's two ways of ranking a window without NaN, chosen between by
// RANK_COUNTING_MAX_WINDOW (spearman_ranks.h), each called directly with
// scratch arrays taken once: SpearmanCounting and SpearmanBuckets.
template <bool BUCKETS>
void SpearmanPath(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Series& s = Data(n, static_cast<int>(state.range(2)), static_cast<int>(state.range(4)));
    std::vector<double> xScratch(n), yScratch(n);
    int position = 0;
    for (auto _ : state) {
        const int offset = position * s.stride;
        duostat::Window w;
        duostat::TakeWindow(s.x.data() + offset, 1, s.y.data() + offset, 1, n, 0, n, w);
        benchmark::DoNotOptimize(BUCKETS ? duostat::RankSumsByBuckets(w, xScratch.data(), yScratch.data())
                                         : duostat::RankSumsByCounting(w, xScratch.data(), yScratch.data()));
        position = Next(s, position);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void CountingCrossoverArgs(benchmark::internal::Benchmark* b) { PathArgs(b, {32, 48, 64, 72, 80, 88, 96, 112, 128}); }

BENCHMARK_TEMPLATE(SpearmanPath, false)->Name("SpearmanCounting")->Apply(CountingCrossoverArgs);
BENCHMARK_TEMPLATE(SpearmanPath, true)->Name("SpearmanBuckets")->Apply(CountingCrossoverArgs);

}  // namespace

BENCHMARK_MAIN();
