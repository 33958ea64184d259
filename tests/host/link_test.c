/* A plain C host linked against the library (on Windows through its import
 * library), calling the exports by their plain names as declared in the
 * public header. Prints "N passed, N failed" and exits non-zero on failure. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "duostat.h"

static int passed = 0;
static int failed = 0;

static void Check(const char* what, double actual, double expected, double tolerance) {
    int ok;
    if (isnan(expected)) {
        ok = isnan(actual);
    } else if (tolerance == 0.0) {
        ok = memcmp(&actual, &expected, sizeof actual) == 0;
    } else {
        ok = fabs(actual - expected) <= tolerance * fabs(expected);
    }
    if (ok) {
        ++passed;
    } else {
        ++failed;
        printf("FAILED %s: %.17g, expected %.17g\n", what, actual, expected);
    }
}

int main(void) {
    const double x[6] = {1, 2, 3, 4, 5, 6};
    const double y[6] = {1, 3, 2, 5, 4, 6};
    const double linear[6] = {4, 7, 10, 13, 16, 19};

    /* r = 31/35 */
    Check("Pearson coefficient", Pearson(x, 1, y, 1, 6, 0, 6, Coefficient), 0.8857142857142857, 0);
    Check("Pearson y backward", Pearson(x, 1, y, 0, 6, 0, 6, Coefficient), -0.8857142857142857, 0);
    Check("Pearson significance", Pearson(x, 1, y, 1, 6, 0, 6, Significance), 0.018845481049561883, 1e-13);
    Check("Pearson exactly linear", Pearson(x, 1, linear, 1, 6, 0, 6, FisherZ), 23.37242452022043, 1e-15);
    Check("Pearson guard", Pearson(x, 1, y, 1, 5, 0, 5, Coefficient), -1.0, 0);
    /* 11 of 15 pairs concordant, none tied: tau = 11/15 (through two roots of 15). */
    Check("Kendall coefficient", Kendall(x, 1, y, 1, 6, 0, 6, Coefficient), 0.7333333333333333, 0);
    Check("Kendall y backward", Kendall(x, 1, y, 0, 6, 0, 6, Coefficient), -0.7333333333333333, 0);
    Check("Kendall normal score", Kendall(x, 1, y, 1, 6, 0, 6, NormalScore), 2.066540160580993, 0);
    Check("Kendall significance", Kendall(x, 1, y, 1, 6, 0, 6, Significance), 0.038777505958475234, 1e-14);
    Check("Kendall guard", Kendall(x, 1, y, 1, 5, 0, 5, NormalScore), -1.0, 0);
    /* The values are their own ranks: D = 4, rs = 1 - 24/210 = 31/35. */
    Check("Spearman coefficient", Spearman(x, 1, y, 1, 6, 0, 6, Coefficient), 0.8857142857142857, 0);
    Check("Spearman squared rank differences", Spearman(x, 1, y, 1, 6, 0, 6, SquaredRankDiffSum), 4.0, 0);
    Check("Spearman z", Spearman(x, 1, y, 1, 6, 0, 6, SquaredRankDiffZ), -1.9805173514998136, 0);
    Check("Spearman guard", Spearman(x, 1, y, 1, 5, 0, 5, SquaredRankDiffZ), 0.0, 0);

    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
