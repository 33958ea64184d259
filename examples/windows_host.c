/* A Windows host of duostat.dll, as small as it can be: it loads the DLL at
 * run time, finds Pearson by name and calls it once. It builds as a 32-bit
 * or a 64-bit program from the same source; each needs the DLL of its own
 * architecture, and says so when it finds the other one.
 *
 *   i686-w64-mingw32-gcc -O2 windows_host.c -o host.exe      (32-bit)
 *   x86_64-w64-mingw32-gcc -O2 windows_host.c -o host.exe    (64-bit)
 */
#include <stdint.h>
#include <stdio.h>
#include <windows.h>

/* __stdcall is the 32-bit convention of the exports; a 64-bit compiler
 * accepts it and uses the one x64 convention. */
typedef double(__stdcall* Measure)(const double* x, int32_t xForward, const double* y, int32_t yForward,
                                   int32_t length, int32_t shift, int32_t period, int32_t output);

int main(void) {
    HMODULE dll = LoadLibraryA("duostat.dll");
    if (dll == NULL) {
        DWORD error = GetLastError();
        fprintf(stderr, "cannot load duostat.dll: error %lu%s\n", (unsigned long)error,
                error == ERROR_BAD_EXE_FORMAT
                    ? " (it is for the other architecture: a 32-bit program needs the x86 DLL,"
                      " a 64-bit program the x64 DLL)"
                    : "");
        return 1;
    }
    Measure pearson = (Measure)(void (*)(void))GetProcAddress(dll, "Pearson");
    if (pearson == NULL) {
        fprintf(stderr, "duostat.dll has no export Pearson: error %lu\n", (unsigned long)GetLastError());
        FreeLibrary(dll);
        return 1;
    }
    double x[6] = {1, 2, 3, 4, 5, 6}, y[6] = {1, 3, 2, 5, 4, 6};
    double r = pearson(x, 1, y, 1, 6, 0, 6, 0);
    printf("Pearson r = %.16g\n", r); /* 0.8857142857142857 */
    FreeLibrary(dll);
    return 0;
}
