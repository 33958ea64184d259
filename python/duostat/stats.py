"""Tests of association shaped like scipy.stats': pearsonr, spearmanr and kendalltau.

Each takes the arguments of scipy 1.10's function of the same name, with
the same defaults, and returns a result that unpacks as ``(statistic,
pvalue)`` and has those attributes (and ``correlation``, the statistic
under its older name)::

    from duostat import stats
    statistic, pvalue = stats.kendalltau([1, 2, 3, 4, 5], [2, 1, 4, 3, 5])
    result = stats.pearsonr([1, 2, 3, 4, 5], [2, 1, 4, 3, 5])
    low, high = result.confidence_interval(0.9)

Every statistic is computed by duostat's engine under the statistic rules
(``rules="statistic"`` of the per-window functions): a series that takes a
single value gives NaN (with a ConstantInputWarning from pearsonr and
spearmanr), and Pearson's r does not change when a series is multiplied by
a power of two. The p-values:

- pearsonr, spearmanr: Student's t with n - 2 degrees of freedom, the
  engine's two-sided ``significance``; a one-sided p is half of it on the
  side the statistic points to, and one minus that half on the other.
- kendalltau: ``method="exact"`` the permutation distribution of S (the
  concordant minus the discordant pairs) without ties, counted exactly by
  the engine; ``"asymptotic"`` the normal approximation with the
  tie-corrected variance of S, which the engine forms exactly; ``"auto"``
  the exact p for fewer than 50 pairs without ties, else the asymptotic
  one (the engine's ``p_value``, and R's choice; scipy switches to the
  normal approximation above 33 pairs).

Missing values follow ``nan_policy``: "propagate" (the default: a NaN in
either series makes the result NaN), "omit" (the pairs holding one are
left out) or "raise" (ValueError). pearsonr takes ``nan_policy`` too.
"""

import collections
import math
import warnings

from . import _native, _values
from . import kendall as _kendall
from . import pearson as _pearson
from . import spearman as _spearman

__all__ = ["ConfidenceInterval", "ConstantInputWarning", "PearsonRResult", "SignificanceResult", "kendalltau",
           "pearsonr", "spearmanr"]

NAN = float("nan")
_ALTERNATIVES = ("two-sided", "less", "greater")
_NAN_POLICIES = ("propagate", "raise", "omit")
_METHODS = ("auto", "exact", "asymptotic")
# The engine's alternatives for its exact Kendall probability.
_EXACT_ALTERNATIVES = {"two-sided": 0, "greater": 1, "less": 2}
# Below this many pairs without ties, "auto" takes Kendall's exact p.
_EXACT_BELOW = 50


class ConstantInputWarning(RuntimeWarning):
    """A series takes a single value: its correlation is not defined and is NaN."""


ConfidenceInterval = collections.namedtuple("ConfidenceInterval", ["low", "high"])


class SignificanceResult(tuple):
    """A statistic and its p-value; unpacks as (statistic, pvalue)."""

    __slots__ = ()
    _fields = ("statistic", "pvalue")

    def __new__(cls, statistic, pvalue):
        return tuple.__new__(cls, (statistic, pvalue))

    @property
    def statistic(self):
        return self[0]

    @property
    def pvalue(self):
        return self[1]

    @property
    def correlation(self):
        """The statistic, under the name older releases of scipy gave it."""
        return self[0]

    def _asdict(self):
        return {"statistic": self[0], "pvalue": self[1], "correlation": self[0]}

    def __repr__(self):
        return "%s(statistic=%r, pvalue=%r)" % (type(self).__name__, self[0], self[1])

    def __getnewargs__(self):
        return tuple(self)


class PearsonRResult(SignificanceResult):
    """Pearson's r and its p-value, with the confidence interval of r."""

    def __new__(cls, statistic, pvalue, n, alternative):
        result = SignificanceResult.__new__(cls, statistic, pvalue)
        result._n = n
        result._alternative = alternative
        return result

    def __getnewargs__(self):
        return (self[0], self[1], self._n, self._alternative)

    def confidence_interval(self, confidence_level=0.95):
        """The interval for the population's correlation at `confidence_level`, as (low, high).

        By Fisher's transformation: arctanh(r) is taken as normal with
        standard error 1 / sqrt(n - 3), and the normal interval around it
        transformed back with tanh; one-sided for a one-sided alternative
        (the other end -1 or 1). With three pairs or fewer there is no such
        error, and the interval is -1 to 1.
        """
        level = float(confidence_level)
        if not 0 <= level <= 1:
            raise ValueError("confidence_level must be between 0 and 1, not %r" % (confidence_level,))
        if self._n <= 3:
            return ConfidenceInterval(-1.0, 1.0)
        centre = _atanh(self[0])
        error = 1 / math.sqrt(self._n - 3)
        if self._alternative == "two-sided":
            reach = _normal_quantile((1 + level) / 2) * error
            return ConfidenceInterval(math.tanh(centre - reach), math.tanh(centre + reach))
        reach = _normal_quantile(level) * error
        if self._alternative == "greater":
            return ConfidenceInterval(math.tanh(centre - reach), 1.0)
        return ConfidenceInterval(-1.0, math.tanh(centre + reach))


def _atanh(r):
    """arctanh, infinite at -1 and 1 (where math.atanh refuses), NaN for NaN."""
    if r != r:
        return NAN
    if abs(r) >= 1:
        return math.copysign(math.inf, r)
    return math.atanh(r)


def _normal_quantile(p):
    """The z with P(Z <= z) = p for a standard normal Z: -inf at 0, inf at 1."""
    if p <= 0 or p >= 1:
        return -math.inf if p == 0 else math.inf if p == 1 else NAN
    # Imported here: the statistics module loads much that importing duostat need not.
    import statistics
    return statistics.NormalDist().inv_cdf(p)


def _choice(value, allowed, name):
    if value not in allowed:
        raise ValueError("%s must be %s or %r, not %r" % (name, ", ".join(repr(a) for a in allowed[:-1]),
                                                           allowed[-1], value))
    return value


def _doubles(values, name):
    """A 1-D series as a NumPy array of doubles (a list of floats without NumPy), missing values NaN."""
    series = _values.doubles(values, name)
    numpy = _values.numpy()
    keep = series.keep
    if numpy is None:
        return list(keep[:series.count])
    if isinstance(keep, numpy.ndarray):
        return keep
    return numpy.ctypeslib.as_array(keep)[:series.count]


def _flat(values, name):
    """Any array of numbers read in order as one series (kendalltau's and spearmanr's axis=None)."""
    numpy = _values.numpy()
    if numpy is not None and not _values.is_series(values) and not isinstance(values, numpy.ndarray):
        try:
            values = numpy.asarray(values, dtype=numpy.float64)
        except (TypeError, ValueError):
            pass  # the conversion names what is wrong
    if numpy is not None and isinstance(values, numpy.ndarray) and values.ndim != 1:
        values = values.ravel()
    return _doubles(values, name)


def _has_nan(values):
    numpy = _values.numpy()
    if numpy is not None:
        return bool(numpy.isnan(values).any())
    return any(value != value for value in values)


def _complete(x, y, nan_policy):
    """The pairs to compute on by the policy, or None when a NaN makes the result NaN."""
    if not (_has_nan(x) or _has_nan(y)):
        return x, y
    if nan_policy == "raise":
        raise ValueError("%s holds a NaN (nan_policy='raise')" % ("x" if _has_nan(x) else "y"))
    if nan_policy == "propagate":
        return None
    numpy = _values.numpy()
    if numpy is not None:
        keep = ~(numpy.isnan(x) | numpy.isnan(y))
        return numpy.ascontiguousarray(x[keep]), numpy.ascontiguousarray(y[keep])
    pairs = [(a, b) for a, b in zip(x, y) if a == a and b == b]
    return [a for a, _ in pairs], [b for _, b in pairs]


def _single_value(values):
    numpy = _values.numpy()
    if numpy is not None:
        return values.min() == values.max()
    return min(values) == max(values)


def _warn_constant(x, y, stacklevel=3):
    if _single_value(x) or _single_value(y):
        warnings.warn(ConstantInputWarning("x or y takes a single value: the correlation is not defined (NaN)"),
                      stacklevel=stacklevel)


def _bounded(coefficient):
    """A correlation within -1 .. 1 (NaN kept): the rounding of a perfect order's tau can pass 1 by an ulp."""
    if coefficient > 1 or coefficient < -1:
        return math.copysign(1.0, coefficient)
    return coefficient


def _t_test(coefficient, two_sided, alternative):
    """The p-value of Student's t for a correlation, from the engine's two-sided p.

    A correlation of exactly -1 or 1 has an infinite t, whose two-sided p
    is 0 (the library's significance keeps a trace of its TINY there).
    """
    if abs(coefficient) == 1:
        two_sided = 0.0
    return _one_sided(coefficient, two_sided, alternative)


def _one_sided(statistic, two_sided, alternative):
    """The p-value of `alternative` from a symmetric test's two-sided p and the statistic's side."""
    if alternative == "two-sided" or two_sided != two_sided:
        return two_sided
    toward = statistic > 0 if alternative == "greater" else statistic < 0
    return two_sided / 2 if toward else 1 - two_sided / 2


def _same_length(x, y):
    if len(x) != len(y):
        raise ValueError("x and y must have the same length, not %d and %d" % (len(x), len(y)))


def pearsonr(x, y, *, alternative="two-sided", nan_policy="propagate"):
    """Pearson's r of x and y and its p-value, as scipy.stats.pearsonr computes them.

    The p-value is that of Student's t with n - 2 degrees of freedom
    against no correlation, for `alternative` "two-sided", "greater"
    (positive correlation) or "less"; with two pairs r is -1 or 1 and the
    p-value 1. The result's ``confidence_interval(confidence_level=0.95)``
    gives the interval for the population's r. Raises ValueError for
    series of different lengths or of fewer than two pairs (after "omit").
    """
    _choice(alternative, _ALTERNATIVES, "alternative")
    _choice(nan_policy, _NAN_POLICIES, "nan_policy")
    x, y = _doubles(x, "x"), _doubles(y, "y")
    _same_length(x, y)
    pairs = _complete(x, y, nan_policy)
    if pairs is None:
        return PearsonRResult(NAN, NAN, len(x), alternative)
    x, y = pairs
    n = len(x)
    if n < 2:
        raise ValueError("x and y must hold at least two pairs, not %d" % n)
    r = _bounded(_pearson(x, y))
    if r != r:
        _warn_constant(x, y)
        return PearsonRResult(NAN, NAN, n, alternative)
    if n == 2:
        return PearsonRResult(r, 1.0, n, alternative)
    return PearsonRResult(r, _t_test(r, _pearson(x, y, output="significance"), alternative), n, alternative)


def _two_series(a, b, axis):
    """spearmanr's arguments as one pair of series: two 1-D series, or a table of two along `axis`."""
    numpy = _values.numpy()
    if axis is None:
        if b is None:
            raise ValueError("spearmanr with axis=None takes two series: b is missing")
        return _flat(a, "a"), _flat(b, "b")
    if axis not in (0, 1, -1, -2):
        raise ValueError("axis must be 0, 1 or None, not %r" % (axis,))
    if numpy is None:
        if b is None:
            raise ValueError("spearmanr of one table needs NumPy; give the two series as a and b")
        return _doubles(a, "a"), _doubles(b, "b")
    tables = []
    for values, name in ((a, "a"), (b, "b")):
        if values is None:
            continue
        table = values if _values.is_series(values) else numpy.asarray(values)
        if table.ndim == 2:
            table = table.T if axis in (1, -1) else table
            tables.extend(table[:, j] for j in range(table.shape[1]))
        elif table.ndim == 1 or table.ndim == 0:
            tables.append(values)
        else:
            raise ValueError("%s must be one- or two-dimensional, not of shape %s" % (name, table.shape))
    if len(tables) != 2:
        raise ValueError("duostat.stats.spearmanr tests one pair of series, not %d: for the matrix of many, "
                         "use duostat.corr(data, method='spearman')" % len(tables))
    return _doubles(tables[0], "a"), _doubles(tables[1], "b")


def spearmanr(a, b=None, axis=0, nan_policy="propagate", alternative="two-sided"):
    """Spearman's rank correlation of a and b and its p-value, as scipy.stats.spearmanr computes them.

    ``a`` and ``b`` are two series; or ``a`` alone a table of two series,
    its columns (``axis=0``) or its rows (``axis=1``); ``axis=None`` reads
    each of a and b in order as one series. More than two series is
    refused: duostat.corr(data, method="spearman") gives that matrix. The
    statistic is the correlation of the ranks, ties taking their average
    rank; the p-value is that of Student's t with n - 2 degrees of freedom
    for `alternative`. Fewer than two pairs give NaN, as two pairs give a
    NaN p-value.
    """
    _choice(alternative, _ALTERNATIVES, "alternative")
    _choice(nan_policy, _NAN_POLICIES, "nan_policy")
    x, y = _two_series(a, b, axis)
    _same_length(x, y)
    pairs = _complete(x, y, nan_policy)
    if pairs is None or len(pairs[0]) < 2:
        return SignificanceResult(NAN, NAN)
    x, y = pairs
    rs = _bounded(_spearman(x, y))
    if rs != rs:
        _warn_constant(x, y)
        return SignificanceResult(NAN, NAN)
    if len(x) == 2:
        return SignificanceResult(rs, NAN)
    return SignificanceResult(rs, _t_test(rs, _spearman(x, y, output="significance"), alternative))


def _tie_sizes(values):
    """The number of times each distinct value occurs."""
    numpy = _values.numpy()
    if numpy is not None:
        return numpy.unique(values, return_counts=True)[1].tolist()
    return list(collections.Counter(values).values())


def kendalltau(x, y, initial_lexsort=None, nan_policy="propagate", method="auto", variant="b",
               alternative="two-sided"):
    """Kendall's tau of x and y and its p-value, as scipy.stats.kendalltau computes them.

    x and y are read in order as one series each, whatever their shape.
    ``variant`` "b" (tau-b, ties in either series accounted for) or "c"
    (Stuart's tau-c, for tables of unequal numbers of categories). The
    p-value tests no association for `alternative` by ``method``:
    "exact" (the permutation distribution of S, for series without ties;
    ValueError with ties), "asymptotic" (the normal approximation with the
    tie-corrected variance of S) or "auto" (exact for fewer than 50 pairs
    without ties, else asymptotic). ``initial_lexsort`` is accepted and
    ignored, as in scipy. Fewer than two pairs, or a series with a single
    value, give NaN.
    """
    _choice(nan_policy, _NAN_POLICIES, "nan_policy")
    _choice(method, _METHODS, "method")
    _choice(variant, ("b", "c"), "variant")
    _choice(alternative, _ALTERNATIVES, "alternative")
    x, y = _flat(x, "x"), _flat(y, "y")
    _same_length(x, y)
    pairs = _complete(x, y, nan_policy)
    if pairs is None or len(pairs[0]) < 2:
        return SignificanceResult(NAN, NAN)
    x, y = pairs
    n = len(x)
    tau = _bounded(_kendall(x, y))
    if tau != tau:
        return SignificanceResult(NAN, NAN)
    x_ties, y_ties = _tie_sizes(x), _tie_sizes(y)
    untied = len(x_ties) == n and len(y_ties) == n
    if method == "exact" and not untied:
        raise ValueError("method='exact' needs series without ties: x or y repeats a value")
    statistic = tau
    total = n * (n - 1) // 2
    if variant == "c" or method != "asymptotic":
        # S from tau-b: tau-b * sqrt((total - x's tied pairs) * (total - y's tied pairs)) is S to within far less
        # than one half for any n that fits memory.
        x_tied = sum(t * (t - 1) // 2 for t in x_ties)
        y_tied = sum(t * (t - 1) // 2 for t in y_ties)
        s = round(tau * math.sqrt(float(total - x_tied) * float(total - y_tied)))
        if variant == "c":
            fewest = min(len(x_ties), len(y_ties))
            statistic = 2 * s / (n * n * (fewest - 1) / fewest)
    if method == "exact" or (method == "auto" and untied and n < _EXACT_BELOW):
        pvalue = _native.engine().KendallExactP(n, s, _EXACT_ALTERNATIVES[alternative])
        if pvalue != pvalue:
            raise ValueError("the exact p-value is not computed for %d pairs: use method='asymptotic'" % n)
        return SignificanceResult(statistic, pvalue)
    two_sided = _kendall(x, y, output="tie_corrected_significance")
    return SignificanceResult(statistic, _one_sided(tau, two_sided, alternative))
