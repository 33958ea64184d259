// The timing program of scripts/bench_compare.sh, built once and run
// against each of the two builds it compares: the library (and the engine,
// where the build has one) are loaded from the paths given, so that both
// sides run the very same machine code for the timing, the data and the
// yardstick, placed alike. Prints one line per case,
//   <case> <nanoseconds per call> <nanoseconds of the yardstick>
// where the yardstick is a plain two-pass Pearson loop over 4,096 pairs,
// timed right before the case in the same way, so that a slower moment of a
// shared machine weighs on both figures alike.
//
//   duostat_compare_timing LIBRARY [ENGINE] [--quick] [--only PREFIX]
//
// Cases: each export's coefficient (both series oldest first, and both
// newest first) and all of its outputs (one call per output) at n = 16, 256,
// 4,096 and 65,536; given the engine, its rolling runs (each measure at
// periods 20 and 500), its matrix (1,000 rows by 300 columns, each measure)
// and one window (DuostatWindow, each measure at n = 256 and 4,096), all on
// the calling thread. The engine is called through the interface that this
// tree's header declares, which the engine of every release since 1.0.0
// shares. --quick times each case for a fifth of the usual time; --only
// times the cases whose names start with PREFIX.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <random>
#include <string>
#include <vector>

#include "duostat.h"
#include "duostat_engine.h"

namespace {

using Clock = std::chrono::steady_clock;

double g_sink;  // every result lands here, so that no call is left out

// Keeps the compiler from assuming that memory is unchanged across it: a
// pure call before it cannot be reused after it.
inline void Barrier() { asm volatile("" ::: "memory"); }

// The yardstick: Pearson's r by two passes over forward arrays, the plain
// formula with no guard. Not inlined or analysed across calls, so that every
// call runs the loops.
__attribute__((noipa, aligned(64))) double TwoPassPearson(const double* x, const double* y, int n) {
    double sx = 0.0, sy = 0.0;
    for (int k = 0; k < n; ++k) {
        sx += x[k];
        sy += y[k];
    }
    const double mx = sx / n, my = sy / n;
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (int k = 0; k < n; ++k) {
        const double dx = x[k] - mx, dy = y[k] - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    return sxy / (std::sqrt(sxx * syy) + 1e-20);
}

// The fastest of `batches` batches, in nanoseconds per call, each batch
// repeating `call` for about budget / batches seconds (at least once).
template <class Call>
double NanosecondsPerCall(Call&& call, double budget, int batches) {
    call();  // first touches of memory and code
    Barrier();
    const Clock::time_point start = Clock::now();
    call();
    Barrier();
    const double once = std::chrono::duration<double>(Clock::now() - start).count();
    const double perBatch = budget / batches;
    const long repeats = once >= perBatch ? 1 : static_cast<long>(perBatch / std::max(once, 1e-9));
    double best = HUGE_VAL;
    for (int b = 0; b < batches; ++b) {
        const Clock::time_point t0 = Clock::now();
        for (long r = 0; r < repeats; ++r) {
            call();
            Barrier();
        }
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        best = std::min(best, took / repeats);
    }
    return best * 1e9;
}

// Window starts that the exports' cases go through, one value apart.
constexpr std::int32_t SLIDE = 4096;

struct Timer {
    double budget;
    std::string only;
    std::vector<double> baseX, baseY;

    template <class Call>
    void Case(const std::string& name, Call&& call) {
        if (name.compare(0, only.size(), only) != 0) return;
        const int BATCHES = 5;
        const double yardstick = NanosecondsPerCall(
            [&] { g_sink = TwoPassPearson(baseX.data(), baseY.data(), static_cast<int>(baseX.size())); }, budget,
            BATCHES);
        const double ns = NanosecondsPerCall(call, budget, BATCHES);
        std::printf("%s %.2f %.2f\n", name.c_str(), ns, yardstick);
        std::fflush(stdout);
    }
};

using Export = decltype(&Pearson);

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

void* Open(const char* path) {
    void* const handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::exit(1);
    }
    return handle;
}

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
    if (paths.empty() || paths.size() > 2) {
        std::fprintf(stderr, "usage: %s LIBRARY [ENGINE] [--quick] [--only PREFIX]\n", argv[0]);
        return 2;
    }
    void* const library = Open(paths[0]);
    // Normal x and y = x / 2 + normal noise: no ties, a clear association.
    const std::int32_t LONGEST = 65536;
    std::mt19937_64 random(20261226);
    std::normal_distribution<double> normal;
    std::vector<double> x(LONGEST + SLIDE), y(LONGEST + SLIDE);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = normal(random);
        y[i] = 0.5 * x[i] + normal(random);
    }
    Timer timer{quick ? 0.01 : 0.05, only, std::vector<double>(x.begin(), x.begin() + 4096),
                std::vector<double>(y.begin(), y.begin() + 4096)};

    const struct {
        const char* name;
        Export call;
        std::int32_t outputs;  // the export's outputs, 0 .. outputs - 1
    } exports[] = {{"Pearson", Find<Export>(library, "Pearson"), Significance + 1},
                   {"Kendall", Find<Export>(library, "Kendall"), NormalScore + 1},
                   {"Spearman", Find<Export>(library, "Spearman"), SquaredRankDiffZ + 1}};
    // Each call takes the window one value further along the series, as a
    // rolling indicator does, so that no branch predictor learns one window.
    std::int32_t shift = 0;
    const auto next = [&shift] { shift = shift + 1 < SLIDE ? shift + 1 : 0; };
    const std::int32_t length = LONGEST + SLIDE;
    for (const auto& e : exports) {
        for (std::int32_t n : {16, 256, 4096, 65536}) {
            const std::string size = std::to_string(n);
            timer.Case(std::string(e.name) + "/coefficient/" + size, [&] {
                g_sink = e.call(x.data(), 1, y.data(), 1, length, shift, n, Coefficient);
                next();
            });
            // Both series newest first, as hosts that index bars from the
            // latest keep them: the loops then step backward.
            timer.Case(std::string(e.name) + "/coefficient-backward/" + size, [&] {
                g_sink = e.call(x.data(), 0, y.data(), 0, length, shift, n, Coefficient);
                next();
            });
            timer.Case(std::string(e.name) + "/all/" + size, [&] {
                double total = 0.0;
                for (std::int32_t output = 0; output < e.outputs; ++output)
                    total += e.call(x.data(), 1, y.data(), 1, length, shift, n, output);
                g_sink = total;
                next();
            });
        }
    }

    if (paths.size() < 2) return 0;
    void* const engine = Open(paths[1]);
    const auto DuostatRolling = Find<decltype(&::DuostatRolling)>(engine, "DuostatRolling");
    const auto DuostatMatrix = Find<decltype(&::DuostatMatrix)>(engine, "DuostatMatrix");
    const auto DuostatWindow = Find<decltype(&::DuostatWindow)>(engine, "DuostatWindow");
    const char* measures[] = {"pearson", "kendall", "spearman"};
    bool failed = false;
    auto check = [&failed](std::int32_t status) {
        if (status != DUOSTAT_ENGINE_OK) failed = true;
    };

    const std::int64_t ROLLING_POINTS = 20000;
    std::vector<double> rolled(ROLLING_POINTS);
    const std::int32_t coefficient = Coefficient;
    for (std::int32_t measure = 0; measure < 3; ++measure) {
        for (std::int32_t period : {20, 500}) {
            DuostatPlan plan;
            std::memset(&plan, 0, sizeof plan);
            plan.measure = measure;
            plan.missing = DUOSTAT_MISSING_PROPAGATE;
            plan.period = period;
            plan.minPeriods = period;
            plan.threads = 1;
            timer.Case(std::string("engine/rolling/") + measures[measure] + "/" + std::to_string(period), [&] {
                check(DuostatRolling(&plan, x.data(), y.data(), ROLLING_POINTS, &coefficient, 1, rolled.data(),
                                     nullptr));
                g_sink = rolled[ROLLING_POINTS - 1];
            });
        }
    }

    const std::int32_t ROWS = 1000, COLUMNS = 300;
    std::vector<double> table(static_cast<std::size_t>(ROWS) * COLUMNS);
    std::vector<const double*> columns(COLUMNS);
    for (std::int32_t c = 0; c < COLUMNS; ++c) {
        // Each column mixes a shared factor with its own noise.
        for (std::int32_t r = 0; r < ROWS; ++r)
            table[static_cast<std::size_t>(c) * ROWS + r] = x[r] + normal(random);
        columns[c] = table.data() + static_cast<std::size_t>(c) * ROWS;
    }
    std::vector<double> matrix(static_cast<std::size_t>(COLUMNS) * COLUMNS);
    for (std::int32_t measure = 0; measure < 3; ++measure) {
        DuostatPlan plan;
        std::memset(&plan, 0, sizeof plan);
        plan.measure = measure;
        plan.missing = DUOSTAT_MISSING_PROPAGATE;
        plan.period = 2;
        plan.minPeriods = 1;
        plan.threads = 1;
        timer.Case(std::string("engine/matrix/") + measures[measure], [&] {
            check(DuostatMatrix(&plan, Coefficient, columns.data(), ROWS, COLUMNS, nullptr, matrix.data(), nullptr));
            g_sink = matrix[1];
        });
    }

    for (std::int32_t measure = 0; measure < 3; ++measure) {
        for (std::int32_t n : {256, 4096}) {
            timer.Case(std::string("engine/window/") + measures[measure] + "/" + std::to_string(n), [&] {
                double value = 0.0;
                check(DuostatWindow(measure, Coefficient, DUOSTAT_MISSING_PROPAGATE, x.data(), 1, y.data(), 1, n, 0,
                                    n, &value, nullptr));
                g_sink = value;
            });
        }
    }
    if (failed) {
        std::fprintf(stderr, "an engine call did not return DUOSTAT_ENGINE_OK\n");
        return 1;
    }
    return 0;
}
