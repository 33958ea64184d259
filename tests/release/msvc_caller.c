/* A Visual Studio-style client of duostat.dll: compiled for the MSVC target
 * and linked by an MSVC-mode linker against lib/duostat.lib alone, without a
 * C runtime, so that nothing but the import library resolves the three
 * functions. On x86 the compiler asks for the decorated __stdcall names
 * (_Pearson@32, or __imp__Pearson@32 when declared dllimport); the program
 * loads only if the import library maps them to the DLL's plain exports.
 *
 * The process's exit code is the result: 0 when every value is right,
 * otherwise 100 plus the number of the first wrong one (codes that neither
 * Windows nor Wine gives a program that fails to load or crashes). */
#ifdef DUOSTAT_CALLER_DLLIMPORT
/* Declarations a host writes for itself, importing through the __imp_
 * pointers, as Visual Studio does for __declspec(dllimport). */
#define DUOSTAT_IMPORT __declspec(dllimport) double __stdcall
DUOSTAT_IMPORT Kendall(const double*, int, const double*, int, int, int, int, int);
DUOSTAT_IMPORT Pearson(const double*, int, const double*, int, int, int, int, int);
DUOSTAT_IMPORT Spearman(const double*, int, const double*, int, int, int, int, int);
#else
#include "duostat.h"
#endif

/* The MSVC target's compilers reference this symbol from any code that uses
 * floating point; the C runtime, which this program does without, defines
 * it. */
int _fltused;

static int near(double value, double expected) {
    double difference = value - expected;
    return difference < 1e-15 && difference > -1e-15;
}

int start(void) {
    /* One transposition in each half of y: r = rs = 31/35, 13 concordant
     * and 2 discordant pairs, tau = 11/15, a sum of squared rank
     * differences of 4. */
    static const double x[6] = {1, 2, 3, 4, 5, 6}, y[6] = {1, 3, 2, 5, 4, 6};
    if (!near(Pearson(x, 1, y, 1, 6, 0, 6, 0), 31.0 / 35.0)) return 101;
    if (!near(Kendall(x, 1, y, 1, 6, 0, 6, 0), 11.0 / 15.0)) return 102;
    if (!near(Spearman(x, 1, y, 1, 6, 0, 6, 0), 31.0 / 35.0)) return 103;
    if (Spearman(x, 1, y, 1, 6, 0, 6, 3) != 4.0) return 104;
    return 0;
}
