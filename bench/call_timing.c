/* Times calls of each export through the library as a host loads it, with
 * the same workload on every target, so that the 32-bit DLL under Wine can
 * be compared with the native library call for call.
 * Prints one line per case: <export> <n> <output> <nanoseconds per call>.
 *
 * Usage: duostat_call_timing [library]   (the library path is used natively) */
#include <stdint.h>
#include <stdio.h>

#include "duostat.h"

#if defined(_WIN32)
#include <windows.h>
static double Seconds(void) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}
#else
#include <dlfcn.h>
#include <time.h>
static double Seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + 1e-9 * (double)now.tv_nsec;
}
#endif

typedef double(DUOSTAT_CALL* Measure)(const double*, int32_t, const double*, int32_t, int32_t, int32_t, int32_t,
                                      int32_t);

enum { LARGEST = 65536 };
static double x[LARGEST], y[LARGEST];

int main(int argc, char** argv) {
    static const char* const names[3] = {"Kendall", "Pearson", "Spearman"};
    static const int sizes[] = {16, 256, 4096, 65536};
    uint32_t state = 88172645u;
    volatile double sink = 0;
    int m, s, output, i;
    Measure measures[3];
#if defined(_WIN32)
    HMODULE module = LoadLibraryA("duostat.dll");
    (void)argc;
    (void)argv;
    if (!module) return 2;
    for (m = 0; m < 3; ++m) measures[m] = (Measure)(void*)GetProcAddress(module, names[m]);
#else
    void* module = dlopen(argc > 1 ? argv[1] : "libduostat.so", RTLD_NOW);
    if (!module) return 2;
    for (m = 0; m < 3; ++m) *(void**)&measures[m] = dlsym(module, names[m]);
#endif
    for (i = 0; i < LARGEST; ++i) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        x[i] = (double)(state % 100000u) / 997.0;
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        y[i] = x[i] + (double)(state % 100000u) / 613.0;
    }
    for (m = 0; m < 3; ++m) {
        if (!measures[m]) continue;
        for (s = 0; s < 4; ++s) {
            for (output = 0; output <= 2; output += 2) {
                const int n = sizes[s];
                long calls = 0, batch = 1;
                double start = Seconds(), elapsed;
                do {
                    long c;
                    for (c = 0; c < batch; ++c) sink += measures[m](x, 1, y, 1, n, 0, n, output);
                    calls += batch;
                    batch *= 2;
                    elapsed = Seconds() - start;
                } while (elapsed < 0.25);
                printf("%s %d %d %.1f\n", names[m], n, output, 1e9 * elapsed / (double)calls);
            }
        }
    }
    return sink == 12345.0;
}
