#include "numeric/paired_sort.h"

namespace duostat {
namespace {

inline void Exchange(double* keys, double* companion, int p, int q) {
    const double key = keys[p];
    keys[p] = keys[q];
    keys[q] = key;
    const double value = companion[p];
    companion[p] = companion[q];
    companion[q] = value;
}

}  // namespace

void SortPaired(double* keys, double* companion, int elementCount) {
    if (elementCount <= 1) return;
    int pending[2 * PENDING_RANGES];  // (low, high) pairs, most recent last
    int top = 0;                      // ints in use
    int low = 0;
    int high = elementCount - 1;
    for (;;) {
        if (high - low < INSERTION_LIMIT) {
            for (int p = low + 1; p <= high; ++p) {
                const double key = keys[p];
                const double value = companion[p];
                int q = p - 1;
                // Moves past every key that is not <= key: a NaN either way
                // is passed over, which fixes where NaN keys end up.
                while (q >= low && !(keys[q] <= key)) {
                    keys[q + 1] = keys[q];
                    companion[q + 1] = companion[q];
                    --q;
                }
                keys[q + 1] = key;
                companion[q + 1] = value;
            }
            if (top == 0) return;
            high = pending[--top];
            low = pending[--top];
            continue;
        }

        // Median of three: the middle key goes to low + 1, then low, low + 1
        // and high are put in order, so keys[low] and keys[high] bound the
        // scans below.
        const int mid = low + (high - low) / 2;  // floor((low + high) / 2)
        Exchange(keys, companion, mid, low + 1);
        if (keys[high] < keys[low]) Exchange(keys, companion, low, high);
        if (keys[high] < keys[low + 1]) Exchange(keys, companion, low + 1, high);
        if (keys[low + 1] < keys[low]) Exchange(keys, companion, low, low + 1);

        const double pivot = keys[low + 1];
        const double pivotValue = companion[low + 1];
        int i = low + 1;
        int j = high;
        for (;;) {
            do ++i;
            while (keys[i] < pivot);
            do --j;
            while (keys[j] > pivot);
            if (j < i) break;
            Exchange(keys, companion, i, j);
        }
        keys[low + 1] = keys[j];
        keys[j] = pivot;
        companion[low + 1] = companion[j];
        companion[j] = pivotValue;

        if (top == 2 * PENDING_RANGES) return;
        // Defer the larger part (the right one when both are as long), so the
        // range worked on at least halves with each push.
        if (high - i + 1 >= j - low) {
            pending[top++] = i;
            pending[top++] = high;
            high = j - 1;
        } else {
            pending[top++] = low;
            pending[top++] = j - 1;
            low = i;
        }
    }
}

void RankWithTies(double* keys, double& tieSum, int elementCount) {
    tieSum = 0.0;
    const int n = elementCount;
    // s is the index of the first element not yet ranked (position s + 1).
    int s = 0;
    while (s + 1 < n) {
        if (keys[s] == keys[s + 1]) {
            // The run covers indices s .. e - 1; nothing is overwritten
            // before its end is known.
            int e = s + 2;
            while (e < n && keys[e] == keys[s]) ++e;
            // Mean of the positions s + 1 .. e, formed from integers that
            // doubles hold exactly.
            const double midrank = 0.5 * (static_cast<double>(s + 1) + static_cast<double>(e));
            for (int k = s; k < e; ++k) keys[k] = midrank;
            const double t = static_cast<double>(e - s);
            tieSum = (t * t * t - t) + tieSum;
            s = e;
        } else {
            keys[s] = static_cast<double>(s + 1);
            ++s;
        }
    }
    // The last element, when no run reached the end.
    if (s + 1 == n) keys[s] = static_cast<double>(n);
}

}  // namespace duostat
