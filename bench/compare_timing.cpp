// The timing program of scripts/bench_compare.sh: loads the libraries of two
// builds, BASE and the tree, into one process and times every hot path of
// both, batch by batch in turn, so that both sides run the very same timing
// code on the same data and a busy moment of a shared machine falls on both
// alike. Before each batch of a side it times a batch of the yardstick, a
// plain two-pass Pearson loop over 4,096 pairs, and prints one line per case,
//   <case> <BASE ns per call> <its yardstick ns> <tree ns per call> <its yardstick ns>
// each the fastest of its batches ("-" for a side without the call).
//
//   duostat_compare_timing BASE_LIBRARY BASE_ENGINE TREE_LIBRARY TREE_ENGINE [--quick] [--only PREFIX]
//
// An engine given as "-" is absent (builds before the engine). Cases: each
// export's coefficient (both series oldest first, and both newest first) and
// all of its outputs (one call per output) at n = 16, 256, 4,096 and 65,536;
// the engine's rolling runs (each measure at periods 20 and 500, over 20,000
// points), its matrix (1,000 rows by 300 columns, each measure) and one
// window (DuostatWindow, each measure at n = 256 and 4,096), all on the
// calling thread. The engine is called through the interface that this
// tree's header declares, which every engine since 1.0.0 shares. --quick
// times each case for a fifth of the usual time; --only times the cases
// whose names start with PREFIX.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "duostat.h"
#include "duostat_engine.h"
#include "reference_loops.h"

namespace {

using Clock = std::chrono::steady_clock;

double g_sink;  // every result lands here, so that no call is left out

// Keeps the compiler from assuming that memory is unchanged across it: a
// pure call before it cannot be reused after it.
inline void Barrier() { asm volatile("" ::: "memory"); }

// The yardstick is the benchmarks' own plain two-pass Pearson
// (reference_loops.cpp, compiled as a unit of its own, so that no call is
// inlined or folded here).

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Seconds per call of `repeats` calls in a row.
template <class Call>
double Batch(const Call& call, long repeats) {
    const Clock::time_point start = Clock::now();
    for (long r = 0; r < repeats; ++r) {
        call();
        Barrier();
    }
    return Seconds(start) / repeats;
}

// Calls that fill about `seconds` (at least one).
template <class Call>
long RepeatsFor(const Call& call, double seconds) {
    call();  // first touches of memory and code
    const double once = Batch(call, 1);
    return once >= seconds ? 1 : static_cast<long>(seconds / std::max(once, 1e-9));
}

using Export = decltype(&Pearson);

// One build's calls; the engine's are null for a build without it.
struct Side {
    Export exports[3];  // Pearson, Kendall, Spearman
    decltype(&DuostatRolling) rolling = nullptr;
    decltype(&DuostatMatrix) matrix = nullptr;
    decltype(&DuostatWindow) window = nullptr;
};

void* Open(const char* path) {
    void* const handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::exit(1);
    }
    return handle;
}

// The symbol `name` of the loaded object `handle`, as a pointer of type T.
template <class T>
T Find(void* handle, const char* name) {
    void* const symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::exit(1);
    }
    T function;
    std::memcpy(&function, &symbol, sizeof function);
    return function;
}

Side Load(const char* library, const char* engine) {
    Side side;
    void* const handle = Open(library);
    side.exports[0] = Find<Export>(handle, "Pearson");
    side.exports[1] = Find<Export>(handle, "Kendall");
    side.exports[2] = Find<Export>(handle, "Spearman");
    if (std::strcmp(engine, "-") != 0) {
        void* const e = Open(engine);
        side.rolling = Find<decltype(&DuostatRolling)>(e, "DuostatRolling");
        side.matrix = Find<decltype(&DuostatMatrix)>(e, "DuostatMatrix");
        side.window = Find<decltype(&DuostatWindow)>(e, "DuostatWindow");
    }
    return side;
}

struct Timer {
    double budget;  // seconds per case and side
    std::string only;
    std::vector<double> yardX, yardY;

    // Times calls[0] (BASE) and calls[1] (the tree), either of which may be
    // null (a side without the call), in BATCHES turns, the order of the two
    // sides changing at every turn.
    template <class Call>
    void Case(const std::string& name, const Call* const (&calls)[2]) const {
        if (name.compare(0, only.size(), only) != 0) return;
        const int BATCHES = 7;
        const auto yardstick = [this] {
            g_sink = reference::PearsonTwoPass(yardX.data(), yardY.data(), static_cast<int>(yardX.size()));
        };
        long repeats[2] = {0, 0};
        const long yardRepeats = RepeatsFor(yardstick, budget / BATCHES / 2);
        double best[2] = {HUGE_VAL, HUGE_VAL}, bestYard[2] = {HUGE_VAL, HUGE_VAL};
        for (int s = 0; s < 2; ++s)
            if (calls[s] != nullptr) repeats[s] = RepeatsFor(*calls[s], budget / BATCHES);
        for (int b = 0; b < BATCHES; ++b) {
            for (int turn = 0; turn < 2; ++turn) {
                const int s = (b + turn) % 2;
                if (calls[s] == nullptr) continue;
                bestYard[s] = std::min(bestYard[s], Batch(yardstick, yardRepeats));
                best[s] = std::min(best[s], Batch(*calls[s], repeats[s]));
            }
        }
        std::printf("%s", name.c_str());
        for (int s = 0; s < 2; ++s) {
            if (calls[s] == nullptr) {
                std::printf(" - -");
            } else {
                std::printf(" %.2f %.2f", best[s] * 1e9, bestYard[s] * 1e9);
            }
        }
        std::printf("\n");
        std::fflush(stdout);
    }
};

// Window starts that the exports' cases go through, one value apart.
constexpr std::int32_t SLIDE = 4096;

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    std::string only;  // a prefix of the names of the cases to time
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 4) {
        std::fprintf(stderr, "usage: %s BASE_LIBRARY BASE_ENGINE TREE_LIBRARY TREE_ENGINE [--quick] [--only PREFIX]\n",
                     argv[0]);
        return 2;
    }
    const Side sides[2] = {Load(paths[0], paths[1]), Load(paths[2], paths[3])};
    if (sides[0].exports[0] == sides[1].exports[0]) {
        std::fprintf(stderr, "BASE and the tree are the same loaded library\n");
        return 2;
    }

    // Normal x and y = x / 2 + normal noise: no ties, a clear association.
    const std::int32_t LONGEST = 65536;
    std::mt19937_64 random(20261226);
    std::normal_distribution<double> normal;
    std::vector<double> x(LONGEST + SLIDE), y(LONGEST + SLIDE);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = normal(random);
        y[i] = 0.5 * x[i] + normal(random);
    }
    const Timer timer{quick ? 0.01 : 0.05, only, std::vector<double>(x.begin(), x.begin() + 4096),
                      std::vector<double>(y.begin(), y.begin() + 4096)};

    // Each export call takes the window one value further along the series,
    // as a rolling indicator does, so that no branch predictor learns one
    // window; both sides go through the same windows.
    std::int32_t shift = 0;
    const std::int32_t length = LONGEST + SLIDE;
    const auto call = [&](Export e, std::int32_t forward, std::int32_t n, std::int32_t output) {
        const double value = e(x.data(), forward, y.data(), forward, length, shift, n, output);
        shift = shift + 1 < SLIDE ? shift + 1 : 0;
        return value;
    };
    const char* names[] = {"Pearson", "Kendall", "Spearman"};
    const std::int32_t outputs[] = {Significance + 1, NormalScore + 1, SquaredRankDiffZ + 1};
    for (int m = 0; m < 3; ++m) {
        for (std::int32_t n : {16, 256, 4096, 65536}) {
            const std::string size = std::to_string(n);
            const auto coefficient = [&, n](Export e) { return [&, e, n] { g_sink = call(e, 1, n, Coefficient); }; };
            // Both series newest first, as hosts that index bars from the
            // latest keep them: the loops then step backward.
            const auto backward = [&, n](Export e) { return [&, e, n] { g_sink = call(e, 0, n, Coefficient); }; };
            const auto all = [&, n, m](Export e) {
                return [&, e, n, m] {
                    double total = 0.0;
                    for (std::int32_t output = 0; output < outputs[m]; ++output) total += call(e, 1, n, output);
                    g_sink = total;
                };
            };
            const Export e0 = sides[0].exports[m], e1 = sides[1].exports[m];
            const auto c0 = coefficient(e0), c1 = coefficient(e1);
            timer.Case(std::string(names[m]) + "/coefficient/" + size, {&c0, &c1});
            const auto b0 = backward(e0), b1 = backward(e1);
            timer.Case(std::string(names[m]) + "/coefficient-backward/" + size, {&b0, &b1});
            const auto a0 = all(e0), a1 = all(e1);
            timer.Case(std::string(names[m]) + "/all/" + size, {&a0, &a1});
        }
    }

    const char* measures[] = {"pearson", "kendall", "spearman"};
    bool failed = false;
    const auto check = [&failed](std::int32_t status) {
        if (status != DUOSTAT_ENGINE_OK) failed = true;
    };
    const auto plan = [](std::int32_t measure, std::int32_t period, std::int32_t minPeriods) {
        DuostatPlan p;
        std::memset(&p, 0, sizeof p);
        p.measure = measure;
        p.missing = DUOSTAT_MISSING_PROPAGATE;
        p.period = period;
        p.minPeriods = minPeriods;
        p.threads = 1;
        // DUOSTAT_COMPARE_RULES=1 times the engine's calls under the
        // statistic rules (a BASE from before them computes the library's).
        const char* rules = std::getenv("DUOSTAT_COMPARE_RULES");
        p.rules = rules != nullptr && rules[0] == '1' ? DUOSTAT_RULES_STATISTIC : DUOSTAT_RULES_LIBRARY;
        return p;
    };

    const std::int64_t ROLLING_POINTS = 20000;
    std::vector<double> rolled(ROLLING_POINTS);
    const std::int32_t coefficient = Coefficient;
    for (std::int32_t measure = 0; measure < 3; ++measure) {
        for (std::int32_t period : {20, 500}) {
            const DuostatPlan p = plan(measure, period, period);
            const auto make = [&, p](decltype(&DuostatRolling) rolling) {
                return [&, rolling, p] {
                    check(rolling(&p, x.data(), y.data(), ROLLING_POINTS, &coefficient, 1, rolled.data(), nullptr));
                    g_sink = rolled[ROLLING_POINTS - 1];
                };
            };
            const auto c0 = make(sides[0].rolling), c1 = make(sides[1].rolling);
            timer.Case(std::string("engine/rolling/") + measures[measure] + "/" + std::to_string(period),
                       {sides[0].rolling ? &c0 : nullptr, sides[1].rolling ? &c1 : nullptr});
        }
    }

    const std::int32_t ROWS = 1000, COLUMNS = 300;
    std::vector<double> table(static_cast<std::size_t>(ROWS) * COLUMNS);
    std::vector<const double*> columns(COLUMNS);
    for (std::int32_t c = 0; c < COLUMNS; ++c) {
        // Each column mixes a shared factor with its own noise.
        for (std::int32_t r = 0; r < ROWS; ++r) table[static_cast<std::size_t>(c) * ROWS + r] = x[r] + normal(random);
        columns[c] = table.data() + static_cast<std::size_t>(c) * ROWS;
    }
    std::vector<double> matrix(static_cast<std::size_t>(COLUMNS) * COLUMNS);
    for (std::int32_t measure = 0; measure < 3; ++measure) {
        const DuostatPlan p = plan(measure, 2, 1);
        const auto make = [&, p](decltype(&DuostatMatrix) m) {
            return [&, m, p] {
                check(m(&p, Coefficient, columns.data(), ROWS, COLUMNS, nullptr, matrix.data(), nullptr));
                g_sink = matrix[1];
            };
        };
        const auto c0 = make(sides[0].matrix), c1 = make(sides[1].matrix);
        timer.Case(std::string("engine/matrix/") + measures[measure],
                   {sides[0].matrix ? &c0 : nullptr, sides[1].matrix ? &c1 : nullptr});
    }

    for (std::int32_t measure = 0; measure < 3; ++measure) {
        for (std::int32_t n : {256, 4096}) {
            const auto make = [&, measure, n](decltype(&DuostatWindow) window) {
                return [&, window, measure, n] {
                    double value = 0.0;
                    check(window(measure, Coefficient, DUOSTAT_MISSING_PROPAGATE, x.data(), 1, y.data(), 1, n, 0, n,
                                 &value, nullptr));
                    g_sink = value;
                };
            };
            const auto c0 = make(sides[0].window), c1 = make(sides[1].window);
            timer.Case(std::string("engine/window/") + measures[measure] + "/" + std::to_string(n),
                       {sides[0].window ? &c0 : nullptr, sides[1].window ? &c1 : nullptr});
        }
    }
    if (failed) {
        std::fprintf(stderr, "an engine call did not return DUOSTAT_ENGINE_OK\n");
        return 1;
    }
    return 0;
}
