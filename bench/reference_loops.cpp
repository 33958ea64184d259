#include "reference_loops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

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
                if (dx != 0) ++xUntied;
                if (dy != 0) ++yUntied;
            }
        }
    }
    return concordance / (std::sqrt(double(xUntied)) * std::sqrt(double(yUntied)));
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
    return f == 0 ? 0.0 : (1 - (6 / c) * (d + t)) / std::sqrt(f);
}

}  // namespace reference
