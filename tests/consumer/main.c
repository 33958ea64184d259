/* Calls each of duostat's three functions as a program linked against the
 * installed library does, and checks the results against values worked out
 * by hand for x = 1..6, y = 1, 3, 2, 5, 4, 6:
 *   Pearson:  sxx = syy = 17.5, sxy = 15.5, r = 31/35; with df = 4 the
 *             two-sided t probability is 1 - 3|r|/2 + |r|^3/2;
 *   Kendall:  13 concordant and 2 discordant of 15 pairs, tau = 11/15, and
 *             its normal score tau / sqrt((4n + 10) / (9n(n - 1)));
 *   Spearman: the ranks are the values, sum of squared differences 4, its
 *             expectation (n^3 - n) / 6 = 35, rs = 1 - 6 * 4 / 210 = 31/35.
 * Prints "N passed, N failed" and exits non-zero on any failure. */
#include <math.h>
#include <stdio.h>

#include <duostat.h>

typedef double(DUOSTAT_CALL* Measure)(const double*, int32_t, const double*, int32_t, int32_t, int32_t, int32_t,
                                      int32_t);

struct Case {
    const char* what;
    Measure measure;
    int32_t yForward;
    int32_t length;
    int32_t output;
    double expected;
    double tolerance; /* relative; 0 asks for the exact value */
};

int main(void) {
    static const double x[6] = {1, 2, 3, 4, 5, 6};
    static const double y[6] = {1, 3, 2, 5, 4, 6};
    const double r = 31.0 / 35.0;
    const double tau = 11.0 / 15.0;
    const double n = 6.0;
    const struct Case cases[] = {
        {"Pearson r", Pearson, 1, 6, Coefficient, r, 1e-15},
        {"Pearson r, y read backward", Pearson, 0, 6, Coefficient, -r, 1e-15},
        {"Pearson significance", Pearson, 1, 6, Significance, 1.0 - 1.5 * r + 0.5 * r * r * r, 1e-12},
        {"Pearson guard", Pearson, 1, 5, Coefficient, -1.0, 0},
        {"Kendall tau", Kendall, 1, 6, Coefficient, tau, 1e-15},
        {"Kendall tau, y read backward", Kendall, 0, 6, Coefficient, -tau, 1e-15},
        {"Kendall normal score", Kendall, 1, 6, NormalScore, tau / sqrt((4.0 * n + 10.0) / (9.0 * n * (n - 1.0))),
         1e-14},
        {"Kendall guard", Kendall, 1, 5, Coefficient, -1.0, 0},
        {"Spearman rs", Spearman, 1, 6, Coefficient, r, 1e-15},
        {"Spearman squared rank differences", Spearman, 1, 6, SquaredRankDiffSum, 4.0, 0},
        {"Spearman expected squared rank differences", Spearman, 1, 6, ExpectedSquaredRankDiffSum, 35.0, 0},
        {"Spearman guard", Spearman, 1, 5, Coefficient, 0.0, 0},
    };
    int passed = 0;
    int failed = 0;
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const struct Case* c = &cases[i];
        const double actual = c->measure(x, 1, y, c->yForward, c->length, 0, c->length, c->output);
        const int ok =
            c->tolerance == 0 ? actual == c->expected : fabs(actual - c->expected) <= c->tolerance * fabs(c->expected);
        if (ok) {
            ++passed;
        } else {
            ++failed;
            printf("FAILED %s: %.17g, expected %.17g\n", c->what, actual, c->expected);
        }
    }
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
