// Times DuostatRolling on every target (Google Benchmark is native only), so
// that the Windows builds under Wine can be set against the native one and
// against themselves at more threads: rolling at period 500 over 200,000
// points (or at the period given as the first argument), the coefficient of
// each measure, on 1, 2, 4, 8 and every core.
// Prints one line per case, "<measure> <threads> <milliseconds>", the best
// of five runs.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "duostat_engine.h"

int main(int argc, char** argv) {
    const std::int64_t points = 200000;
    const std::int32_t period = argc > 1 ? std::atoi(argv[1]) : 500;
    std::mt19937_64 random(42);
    std::normal_distribution<double> normal;
    std::vector<double> x(points), y(points), results(points);
    for (std::int64_t i = 0; i < points; ++i) {
        x[i] = normal(random);
        y[i] = 0.5 * x[i] + normal(random);
    }
    const char* names[] = {"pearson", "kendall", "spearman"};
    const std::int32_t output = 0;
    for (std::int32_t measure = 0; measure < 3; ++measure) {
        for (std::int32_t threads : {1, 2, 4, 8, 0}) {
            const DuostatPlan plan = {measure, DUOSTAT_MISSING_PROPAGATE, period, period, 0, threads, 0, 0, nullptr,
                                      nullptr};
            double best = 1e300;
            for (int run = 0; run < 5; ++run) {
                const auto start = std::chrono::steady_clock::now();
                if (DuostatRolling(&plan, x.data(), y.data(), points, &output, 1, results.data(), nullptr) !=
                    DUOSTAT_ENGINE_OK) {
                    std::fprintf(stderr, "DuostatRolling failed\n");
                    return 1;
                }
                const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
                best = std::min(best, took.count());
            }
            std::printf("%s %d %.2f\n", names[measure], threads, best);
        }
    }
    return 0;
}
