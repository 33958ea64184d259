"""corr_test: the matrix of correlation tests over a table's columns.

Every pair's coefficient and p-value come from the engine's matrix path;
the counts of complete pairs, the adjusted p-values and Pearson's
confidence intervals are worked out here from them, as R's ``p.adjust``
and ``cor.test`` work them out.
"""

import math
from statistics import NormalDist

from . import _native, _values

# The p-value each measure reports: Kendall's is the one R and scipy
# report (exact for a short untied window, else tie-corrected); Pearson's
# and Spearman's the Student-t probability.
P_OUTPUT = {"pearson": "significance", "kendall": "p_value", "spearman": "significance"}


class CorrTest:
    """The tests of every pair of columns, each a k x k table on the columns' labels.

    - ``r``: the coefficient (Pearson's r, Kendall's tau-b, Spearman's rho);
    - ``n``: the rows where both columns have a value (the pairs "omit"
      computes on), integers;
    - ``p``: the two-sided p-value (Pearson, Spearman: Student's t with
      n - 2 degrees of freedom; Kendall: exact for fewer than 50 pairs
      without ties, else the normal score with the tie-corrected variance);
    - ``p_holm``, ``p_bh``: ``p`` adjusted over the k (k - 1) / 2 distinct
      pairs by Holm's step-down and by Benjamini and Hochberg's false
      discovery rate, as R's ``p.adjust(p, "holm")`` and ``"BH"`` give
      them (pairs without a p-value left out, and NaN); their diagonal is
      ``p``'s, which no adjustment counts;
    - ``ci_low``, ``ci_high``: Pearson's confidence interval at
      ``confidence_level`` by Fisher's z, as ``cor.test`` gives it (NaN for
      fewer than 4 pairs); None for Kendall and Spearman.

    pandas DataFrames for a DataFrame, NumPy arrays otherwise. ``method``
    and ``confidence_level`` say how they were computed.
    """

    __slots__ = ("method", "confidence_level", "r", "n", "p", "p_holm", "p_bh", "ci_low", "ci_high")

    def __init__(self, **parts):
        for name in self.__slots__:
            setattr(self, name, parts[name])

    def __repr__(self):
        k = len(self.r)
        return "CorrTest(method=%r, %d columns, confidence_level=%r)" % (self.method, k, self.confidence_level)


def holm(p):
    """Holm's adjusted p-values of a 1-D array, NaN kept NaN: R's p.adjust(p, "holm")."""
    np = _values.numpy()
    adjusted = np.full(len(p), np.nan)
    present = np.flatnonzero(~np.isnan(p))
    values = p[present]
    count = len(values)
    order = np.argsort(values, kind="stable")
    # The i-th smallest times (count - i + 1), never below the one before it.
    scaled = np.arange(count, 0, -1, dtype=np.float64) * values[order]
    result = np.empty(count)
    result[order] = np.minimum(1.0, np.maximum.accumulate(scaled))
    adjusted[present] = result
    return adjusted


def benjamini_hochberg(p):
    """Benjamini and Hochberg's adjusted p-values of a 1-D array, NaN kept NaN: R's p.adjust(p, "BH")."""
    np = _values.numpy()
    adjusted = np.full(len(p), np.nan)
    present = np.flatnonzero(~np.isnan(p))
    values = p[present]
    count = len(values)
    # From the largest down: the i-th largest of rank i (count .. 1) times
    # count / rank, never above the one before it.
    order = np.argsort(-values, kind="stable")
    ranks = np.arange(count, 0, -1, dtype=np.float64)
    scaled = (count / ranks) * values[order]
    result = np.empty(count)
    result[order] = np.minimum(1.0, np.minimum.accumulate(scaled))
    adjusted[present] = result
    return adjusted


def _adjusted(p, adjust):
    """A symmetric k x k matrix of p adjusted over its distinct pairs (upper triangle), the diagonal p's."""
    np = _values.numpy()
    k = len(p)
    upper = np.triu_indices(k, 1)
    result = np.array(p, dtype=np.float64)
    values = adjust(p[upper])
    result[upper] = values
    result[upper[1], upper[0]] = values
    return result


def fisher_interval(r, n, level):
    """(low, high): cor.test's interval for Pearson's r of n pairs, tanh(atanh(r) -/+ q / sqrt(n - 3))."""
    np = _values.numpy()
    quantile = NormalDist().inv_cdf((1.0 + level) / 2.0)
    with np.errstate(divide="ignore", invalid="ignore"):
        z = np.arctanh(r)
        sigma = 1.0 / np.sqrt(n - 3.0)
        low = np.tanh(z + -sigma * quantile)
        high = np.tanh(z + sigma * quantile)
    few = n < 4
    low[few] = np.nan
    high[few] = np.nan
    return low, high


def complete_pairs(table):
    """The k x k counts of rows where both columns have a value, exact (sums of 0 and 1)."""
    np = _values.numpy()
    k, rows = table.k, table.rows
    present = np.empty((rows, k))
    for column in range(k):
        present[:, column] = ~np.isnan(np.ctypeslib.as_array(table.pointers[column], shape=(rows,))) if rows else 0
    return np.rint(present.T @ present).astype(np.int64)


def corr_test(data, method, missing, min_periods, confidence_level, rules, jobs, matrices):
    """See duostat.corr_test; `matrices` is the module's engine call for several outputs."""
    np = _values.numpy()
    if np is None:
        raise ImportError("corr_test needs NumPy")
    if isinstance(confidence_level, bool) or not isinstance(confidence_level, (int, float)):
        raise TypeError("confidence_level must be a number, not %s" % type(confidence_level).__name__)
    if not 0.0 < confidence_level < 1.0:
        raise ValueError("confidence_level must be between 0 and 1, not %r" % (confidence_level,))
    code = _values.measure_number(method, "method")
    name = _values.measure_name(code)
    numbers = [_values.output_number(code, "coefficient"), _values.output_number(code, P_OUTPUT[name])]
    plan = _values.plan(code, _values.missing_number(missing), 2, _values.matrix_min_periods(min_periods), False,
                        jobs, _values.rules_number(rules))
    table = _values.columns(data)
    k = table.k
    buffer = matrices(plan, numbers, table)
    r = buffer[:k * k].reshape(k, k)
    p = buffer[k * k:].reshape(k, k)
    n = complete_pairs(table)
    parts = dict(method=name, confidence_level=confidence_level, r=r, n=n, p=p,
                 p_holm=_adjusted(p, holm), p_bh=_adjusted(p, benjamini_hochberg), ci_low=None, ci_high=None)
    if code == _native.table().measures["pearson"]:
        parts["ci_low"], parts["ci_high"] = fisher_interval(r, n, confidence_level)
    if table.index is not None:
        pandas = _values.pandas()
        for key in ("r", "n", "p", "p_holm", "p_bh", "ci_low", "ci_high"):
            if parts[key] is not None:
                parts[key] = pandas.DataFrame(parts[key], index=table.labels.copy(), columns=table.labels.copy())
    return CorrTest(**parts)
