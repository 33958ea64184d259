/* Prints the bits of every output of every export over a fixed set of
 * windows, one line per call, so that two builds (the native library and the
 * Windows DLL under Wine, the latter under each x87 precision) can be shown
 * to give the same bits. The library is loaded at run time, as a host does;
 * exports that it lacks are reported and skipped.
 *
 * Usage: duostat_digest [24|53|64]   (x87 precision to run under, 32-bit x86 only)
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "duostat.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

typedef double(DUOSTAT_CALL* Measure)(const double*, int32_t, const double*, int32_t, int32_t, int32_t, int32_t,
                                      int32_t);

static uint32_t state = 2463534242u;
static uint32_t Next(void) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

/* Values formed by one correctly rounded division of small integers, so they
 * are the same on every target. */
static void Fill(double* values, int count, int kind) {
    int i;
    for (i = 0; i < count; ++i) {
        switch (kind) {
        case 0:
            values[i] = (double)((int)(Next() % 20001u) - 10000) / 7.0;
            break; /* continuous */
        case 1:
            values[i] = (double)(Next() % 5u);
            break; /* heavy ties */
        case 2:
            values[i] = (double)i / 3.0 + (double)(Next() % 3u) / 1e3;
            break; /* trending */
        default:
            values[i] = (double)((int)(Next() % 2001u) - 1000) * 1e-300;
            break; /* tiny */
        }
    }
}

int main(int argc, char** argv) {
    static const char* const names[3] = {"Kendall", "Pearson", "Spearman"};
    static const int lastOutputs[3] = {3, 2, 5};
    static const int sizes[] = {6, 7, 10, 33, 100, 257, 1000, 4096};
    Measure measures[3];
    static double x[4096], y[4096];
    int m, s, kind, flags, shift, output;

#if defined(_WIN32)
    HMODULE module = LoadLibraryA("duostat.dll");
    if (!module) {
        fprintf(stderr, "duostat_digest: cannot load duostat.dll\n");
        return 2;
    }
    for (m = 0; m < 3; ++m) measures[m] = (Measure)(void*)GetProcAddress(module, names[m]);
#else
    void* module = dlopen(argc > 2 ? argv[2] : "libduostat.so", RTLD_NOW);
    if (!module) {
        fprintf(stderr, "duostat_digest: %s\n", dlerror());
        return 2;
    }
    for (m = 0; m < 3; ++m) *(void**)&measures[m] = dlsym(module, names[m]);
#endif

#if defined(__i386__) && defined(__GNUC__)
    if (argc > 1) {
        /* Precision control, bits 8-9 of the x87 control word. */
        unsigned short word;
        const int bits = atoi(argv[1]);
        __asm__ volatile("fnstcw %0" : "=m"(word));
        word = (unsigned short)((word & ~0x0300) | (bits == 24 ? 0x0000 : bits == 53 ? 0x0200 : 0x0300));
        __asm__ volatile("fldcw %0" : : "m"(word));
    }
#else
    (void)argv;
#endif

    for (m = 0; m < 3; ++m) {
        if (!measures[m]) {
            printf("%s missing\n", names[m]);
            continue;
        }
        for (s = 0; s < (int)(sizeof sizes / sizeof sizes[0]); ++s) {
            for (kind = 0; kind < 4; ++kind) {
                const int length = sizes[s];
                Fill(x, length, kind);
                Fill(y, length, (kind + s) % 4);
                if (s == 3 && kind == 1) x[5] = NAN;
                if (s == 4 && kind == 2) y[9] = INFINITY;
                if (s == 7 && kind == 0) y[4000] = NAN;
                for (flags = 0; flags < 4; ++flags) {
                    for (shift = 0; shift <= 2; shift += 2) {
                        for (output = 0; output <= lastOutputs[m]; ++output) {
                            const double r = measures[m](x, flags & 1, y, flags & 2, length, shift, length, output);
                            uint64_t bits;
                            memcpy(&bits, &r, sizeof bits);
                            printf("%s n=%d kind=%d flags=%d shift=%d output=%d %016llx\n", names[m], length, kind,
                                   flags, shift, output, (unsigned long long)bits);
                        }
                    }
                }
            }
        }
    }
    return 0;
}
