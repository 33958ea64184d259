/*
 * Computes Pearson's r, Kendall's tau-b, Spearman's rs and the two-sided significance of rs over
 * two forward arrays of n values. The functions share no state, and those that need scratch arrays
 * allocate them on each call. Kendall's tau-b is reached by two routes, comparing every pair or
 * sorting and counting, and both end in the same ratio of concordance to untied pairs. The helpers
 * work in steps that depend on order: ranks and tie counts are read only from data already sorted.
 */
#include "reference_loops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_statistics_double.h>

namespace reference {

double PearsonTwoPass(const double* x, const double* y, int n) {
    double sx = 0, sy = 0;
    for (int k = 0; k < n; ++k) {
        sx += x[k];
        sy += y[k];
    }
    const double mx = sx / n, my = sy / n;
    double sxx = 0, syy = 0, sxy = 0;
    for (int k = 0; k < n; ++k) {
        const double dx = x[k] - mx, dy = y[k] - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    // When a series has zero deviations, sxy is 0 and the small term makes the quotient 0 instead
    // of 0/0.
    return sxy / (std::sqrt(sxx * syy) + 1e-20);
}

double KendallBranching(const double* x, const double* y, int n) {
    std::int64_t concordance = 0, xUntied = 0, yUntied = 0;
    for (int i = 0; i + 1 < n; ++i) {
        for (int k = i + 1; k < n; ++k) {
            const double dx = x[i] - x[k], dy = y[i] - y[k];
            const double p = dx * dy;
            // The empty statements keep each branch a real branch: without
            // them the compiler may turn the counting into conditional moves.
            if (p > 0) {
                asm volatile("");
                ++concordance, ++xUntied, ++yUntied;
            } else if (p < 0) {
                asm volatile("");
                --concordance, ++xUntied, ++yUntied;
            } else {
                // A pair tied in one series still counts as untied in the other. For x = {1, 1, 2}
                // and y = {1, 2, 3}, concordance is 2, xUntied 2 and yUntied 3, so tau-b is 2 /
                // sqrt(6).
                if (dx != 0) ++xUntied;
                if (dy != 0) ++yUntied;
            }
        }
    }
    return concordance / (std::sqrt(double(xUntied)) * std::sqrt(double(yUntied)));
}

namespace {

// Sorts values[start, end) with `spare` as the merge buffer; returns the
// number of positions i < j with values[i] > values[j].
std::int64_t SortCountingInversions(double* values, double* spare, int start, int end) {
    if (end - start < 2) return 0;
    const int mid = start + (end - start) / 2;
    std::int64_t inversions =
        SortCountingInversions(values, spare, start, mid) + SortCountingInversions(values, spare, mid, end);
    int i = start, j = mid, out = start;
    while (i < mid && j < end) {
        // The strict comparison takes the left value on equality, so tied values add no inversion.
        if (values[j] < values[i]) {
            // The left half is sorted, so all its remaining values exceed values[j]. Merging {2,
            // 3} with {1, 3} adds 2 for the 1 and nothing for the equal 3s.
            inversions += mid - i;
            spare[out++] = values[j++];
        } else {
            spare[out++] = values[i++];
        }
    }
    while (i < mid) spare[out++] = values[i++];
    while (j < end) spare[out++] = values[j++];
    // The caller's merge needs both halves sorted in place, and KendallKnight later reads the
    // fully sorted array.
    std::copy(spare + start, spare + end, values + start);
    return inversions;
}

// t(t - 1)/2 summed over the runs of equal elements of a sorted sequence,
// `same` telling whether two neighbours are equal.
template <class T, class Same>
std::int64_t TiedPairs(const T* sorted, int n, Same same) {
    std::int64_t tied = 0, run = 1;
    for (int k = 1; k < n; ++k) {
        if (same(sorted[k - 1], sorted[k])) {
            ++run;
        } else {
            tied += run * (run - 1) / 2;
            run = 1;
        }
    }
    // No differing neighbour closes the last run, so it is added here; a run of 3 gives 3 pairs.
    return tied + run * (run - 1) / 2;
}

}  // namespace

double KendallKnight(const double* x, const double* y, int n) {
    std::vector<std::pair<double, double>> pairs(n);
    for (int k = 0; k < n; ++k) pairs[k] = {x[k], y[k]};
    // Ordering by y within equal x keeps pairs tied in x from appearing as inversions.
    std::sort(pairs.begin(), pairs.end());
    const std::int64_t xTied =
        TiedPairs(pairs.data(), n, [](const auto& a, const auto& b) { return a.first == b.first; });
    const std::int64_t bothTied = TiedPairs(pairs.data(), n, [](const auto& a, const auto& b) { return a == b; });
    std::vector<double> ys(n), spare(n);
    for (int k = 0; k < n; ++k) ys[k] = pairs[k].second;
    const std::int64_t discordant = SortCountingInversions(ys.data(), spare.data(), 0, n);
    // This must follow the inversion count, which leaves ys sorted and equal values adjacent.
    const std::int64_t yTied = TiedPairs(ys.data(), n, [](double a, double b) { return a == b; });
    const std::int64_t all = std::int64_t{n} * (n - 1) / 2;
    // Pairs tied in both series were subtracted twice, hence bothTied is added back. For x = {1,
    // 1, 2} and y = {1, 3, 2}, this is (3 - 1 - 0 + 0) - 2 * 1 = 0.
    const std::int64_t concordance = (all - xTied - yTied + bothTied) - 2 * discordant;
    return concordance / (std::sqrt(double(all - xTied)) * std::sqrt(double(all - yTied)));
}

namespace {

// Midranks of `values` into `ranks`, returning the tie correction sum.
double Rank(const double* values, int n, std::vector<int>& order, std::vector<double>& ranks) {
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [values](int a, int b) { return values[a] < values[b]; });
    double tieSum = 0;
    for (int start = 0; start < n;) {
        int end = start + 1;
        while (end < n && values[order[end]] == values[order[start]]) ++end;
        // Zero-based positions start to end - 1 hold ranks start + 1 to end; a tie at positions 1
        // and 2 gets 2.5.
        const double midrank = 0.5 * (start + 1 + end);
        for (int p = start; p < end; ++p) ranks[order[p]] = midrank;
        const double t = end - start;
        tieSum += t * t * t - t;
        start = end;
    }
    return tieSum;
}

}  // namespace

double SpearmanStdSort(const double* x, const double* y, int n) {
    std::vector<int> order(n);
    std::vector<double> xRanks(n), yRanks(n);
    const double xTies = Rank(x, n, order, xRanks);
    const double yTies = Rank(y, n, order, yRanks);
    double d = 0;
    for (int k = 0; k < n; ++k) d += (xRanks[k] - yRanks[k]) * (xRanks[k] - yRanks[k]);
    const double N = n, c = N * N * N - N, t = (xTies + yTies) / 12;
    const double f = (1 - xTies / c) * (1 - yTies / c);
    // A series of one repeated value has a tie sum equal to c, making f zero, and the result is
    // then 0.
    return f == 0 ? 0.0 : (1 - (6 / c) * (d + t)) / std::sqrt(f);
}

double SpearmanGslSignificance(const double* x, const double* y, int n) {
    std::vector<double> work(2 * static_cast<std::size_t>(n));
    const double rs = gsl_stats_spearman(x, 1, y, 1, n, work.data());
    const double t = rs * std::sqrt((n - 2) / (1 - rs * rs));
    // Doubling the upper tail at |t| covers both signs of rs; the n - 2 degrees of freedom require
    // n above 2.
    return 2 * gsl_cdf_tdist_Q(std::fabs(t), n - 2);
}

}  // namespace reference
