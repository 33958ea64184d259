"""Association between numeric series: Pearson, Kendall and Spearman.

The duostat library's three measures, for data in Python: one window
(``pearson``, ``kendall``, ``spearman``), every window of a series
(``rolling``), the matrix of a table's columns (``corr``) and the rolling
matrix (``rolling_corr``). Every value is computed by duostat's engine
(``libduostat_engine.so``, ``duostat_engine.dll``, loaded with ``ctypes``)
and has the bits of the library's export for that window::

    >>> import duostat
    >>> duostat.pearson([1, 2, 3, 4, 5, 6], [1, 3, 2, 5, 4, 6])
    0.8857142857142857
    >>> duostat.rolling([1, 2, 3, 4, 5, 6, 7], [1, 3, 2, 5, 4, 6, 6], 5, measure="kendall").tolist()
    [nan, nan, nan, nan, 0.5999999999999999, 0.5999999999999999, 0.7378647873726218]

Conventions (the same in every duostat tool):

- Time order by default: data oldest first; a rolling result stands at the
  row where its window ends (the ``period`` rows up to and including it),
  results in the input's order, aligned with its index/rows. Each value =
  the export's bits for that trailing window (both series read backward
  from that row).
- Host order: one explicit option, ``newest_first=True``: element 0 is the
  newest bar, the window at i reads i, i+1, ... (the old rolling
  behaviour: Export(x, 1, y, 1, len, shift=i, period)); results in the
  same order.
- Short windows: ``min_periods``; default = period (pandas' rule);
  1..period. A rolling position with fewer than max(min_periods, 2) usable
  pairs gives NaN. A window of 2-5 values is computed as the library
  computes it inside a longer array. A period below 2 in a rolling call,
  min_periods outside 1..period: an error (ValueError). The guard value
  (-1.0 / 0.0) never reaches you as a value.
- Per-window functions keep export-like arguments (``period`` None = every
  pair after ``shift``; ``shift``; ``x_forward``/``y_forward``; ``output``;
  plus ``missing`` and ``rules``): fewer than two usable pairs (or an
  empty input, a period below 2) -> ValueError. ``rules="statistic"``
  (their default) gives NaN for a window in which x or y takes a single
  value and keeps Pearson free of the scale; ``rules="library"`` gives the
  export's bits. ``duostat.stats`` has scipy's pearsonr, spearmanr and
  kendalltau.
- Missing values: ``missing`` with "propagate" (NaN for any window
  holding a missing value), "omit" (the default of the pandas-shaped
  functions rolling, corr, rolling_corr and corr_test: each window on its
  complete pairs, min_periods then counts complete pairs, as pandas counts
  them), "raise" (a ValueError naming the
  first missing cell: the position/index label (and column)), "library"
  (NaN passed to the library, which counts it by each measure's own rule;
  what a host gets). Missing inputs: None, NaN, pandas.NA (Float64 and the
  other nullable dtypes).
- Output names: the library's names (``FisherZ``, ``NormalScore``,
  ``SquaredRankDiffSum``, ``ExpectedSquaredRankDiffSum``,
  ``SquaredRankDiffZ``, ``Coefficient``, ``Significance``) and the
  snake_case ones (``fisher_z``, ...), in any case, with or without
  underscores and hyphens, and the numbers (``OUTPUTS``, the engine's
  table); measures and policies are named the same way ("Kendall",
  "OMIT"); rolling, corr and rolling_corr also accept "all" (every
  output of the measure, in the order and with the keys of ``OUTPUTS``).
  Kendall also has the engine's statistics, which are not
  library outputs: ``tie_corrected_z`` (100), the normal score of Kendall's
  S with the tie-corrected variance (scipy's and R's tau-b test),
  ``tie_corrected_significance`` (101), its two-sided p, and
  ``exact_significance`` (102), the exact permutation p for n < 50 without
  ties (NaN otherwise).
- Rules: ``rules="statistic"`` (the default of rolling, corr,
  rolling_corr and corr_test) gives NaN where x or y takes a single value
  in the window, as pandas does; ``rules="library"`` the export's bits
  (with ``missing="library"``: what a host calling the export gets).
- Labels: two pandas Series (or a DataFrame and a Series ``other``) are
  paired by label, on the union of their indexes, as pandas pairs them;
  anything else by position.
- Version: ``duostat.__version__``, the project's version.

The change of defaults, plainly: ``rolling`` used to return the host's
view, the window at element i reaching forward from element i (element 0
the newest bar), with windows shorter than ``period`` at the far end down
to the guard result, and a NaN counted by the library's rule. It now reads
the data in time order (``newest_first=True`` gives the old order), gives
NaN where fewer than ``min_periods`` pairs are usable, and NaN for a window
that holds a missing value (``missing="library"`` gives the old values).
Its ``x_forward``/``y_forward`` options are gone. ``pearson``, ``kendall``
and ``spearman`` raise ValueError where they returned the guard result,
and give NaN for a window holding a missing value.

Series are lists, tuples or other sequences of numbers, NumPy arrays,
pandas Series or any other one-dimensional buffer; a contiguous buffer of
doubles is read in place, anything else is copied into doubles first.
NumPy and pandas are used when they are there, never required: without
NumPy, results are lists of floats. Every call into the engine releases
the GIL, and the whole-series functions spread their work over ``jobs``
threads (None or 0: every core the process may use; the result does not
depend on it).

Arguments are checked by the engine, which says what is wrong in the same
words in every duostat tool ("min_periods must be between 1 and the period
(20), not 25"), raised here as ValueError; a value of the wrong type (a
float or a bool for an integer, a number for a name) is a TypeError.

The library is looked up once, at the first call: at the path in the
environment variable ``DUOSTAT_LIBRARY`` when that is set, otherwise next
to this file (on Windows, ``duostat.dll`` next to this file, then in the
folder named after the interpreter's architecture, ``x86``, ``x64`` or
``arm64``, so that one folder can serve 32- and 64-bit interpreters). The
engine is looked up beside the library in use, then next to this file. A
binary built for another architecture than the interpreter's is not
loaded: the error names both. ``LibraryNotFoundError`` names every path
that was tried.
"""

import ctypes
import threading
from array import array

from . import _corr_test, _native, _values
from ._native import ENVIRONMENT_VARIABLE, LibraryNotFoundError, engine_path, library_path
from ._values import OUTPUTS
from ._stream import Stream  # noqa: F401 (the live-data API, docs/stream.md)

__version__ = "1.0.0"

__all__ = [
    "ENVIRONMENT_VARIABLE",
    "LibraryNotFoundError",
    "OUTPUTS",
    "corr",
    "corr_test",
    "engine_path",
    "kendall",
    "library_path",
    "pearson",
    "rolling",
    "rolling_corr",
    "spearman",
    "stats",
]


def _raise_for(status, where, name_cell, names=None):
    """Turns an engine status other than OK and TOO_FEW into the module's exception.

    A missing value is named by the module (labels, positions); a refused
    argument in the engine's words, the arguments by the module's names
    (`names`: the engine's name of an argument to the parameter that takes
    it here, as {"measure": "method"}).
    """
    engine = _native.engine()
    table = engine.table
    if status == table.MISSING_VALUE:
        raise ValueError("%s is missing (missing='raise')" % name_cell(where.row, where.column))
    if status == table.NO_MEMORY:
        raise MemoryError("the duostat engine could not allocate its memory")
    if status == table.BAD_ARGUMENT:
        raise _values.refused(where, names=names)
    if status != table.OK:
        raise ValueError("the duostat engine (%s): %s" % (engine.path, engine.message(status, where)))


def _pair_cell(xs, ys):
    def name(row, column):
        return "the value of %s at %s" % ("xy"[column], (xs, ys)[column].label(row))
    return name


# The per-window functions. A call on two NumPy arrays of doubles, with
# names the engine has taken before, goes straight to the engine: the plan
# and the output's number are kept by the names as given, contiguous arrays
# are read in place, and the engine's function is called with every argument
# already of its C type. Anything else, and any call the engine does not
# answer with a value, goes the checked way, which raises the module's
# errors. Each function is built by _per_window so that the fast way costs
# one Python call.

# NumPy's array type and its double dtype once NumPy is loaded; until then
# a type that no value has.
_ndarray = _float64 = type("_NoArray", (), {})
_slots = threading.local()


def _slot():
    """This thread's result and where, with references to both, made at its first call."""
    try:
        return _slots.slot
    except AttributeError:
        result, where = ctypes.c_double(), _native.table().Where()
        _slots.slot = slot = (result, ctypes.byref(result), ctypes.byref(where))
        return slot


def _per_window(measure, doc):
    """The per-window function of one measure (pearson, kendall, spearman)."""
    # (output, missing, rules) as given -> (reference to the plan, output number, the status OK, the call).
    known = {}
    int64_max = _values.INT64_MAX
    every_pair, no_shift = ctypes.c_int64(-1), ctypes.c_int64(0)
    c_int64, byref = ctypes.c_int64, ctypes.byref
    read_doubles, doubles_at = ctypes.c_double.from_buffer, ctypes.c_double.from_address

    def window(x, y, *, period=None, shift=0, x_forward=True, y_forward=True, output="coefficient",
               missing="propagate", rules="statistic"):
        try:
            found = known.get((output, missing, rules))
        except TypeError:  # an unhashable argument: the checks name it
            found = None
        if (found is not None and x.__class__ is _ndarray and y.__class__ is _ndarray and x.dtype is _float64
                and y.dtype is _float64 and x.ndim == 1 and y.ndim == 1 and shift.__class__ is int
                and 0 <= shift <= int64_max):
            count = len(x)
            if period is None:
                pairs = every_pair
            elif period.__class__ is int and period >= 2:
                pairs = c_int64(period if period <= int64_max else int64_max)
            else:
                pairs = None
            if pairs is not None and count == len(y) and count > 0:
                try:
                    xs, ys = read_doubles(x), read_doubles(y)
                except TypeError:  # read-only (read at its address) or not contiguous (copied the checked way)
                    xs = None
                    if x.flags.c_contiguous and y.flags.c_contiguous:
                        xs, ys = doubles_at(x.ctypes.data), doubles_at(y.ctypes.data)
                if xs is not None:
                    try:
                        result, result_ref, where_ref = _slots.slot
                    except AttributeError:
                        result, result_ref, where_ref = _slot()
                    plan_ref, number, ok, call = found
                    if call(plan_ref, number, byref(xs), 1 if x_forward else 0, byref(ys), 1 if y_forward else 0,
                            c_int64(count), c_int64(shift) if shift else no_shift, pairs, result_ref,
                            where_ref) == ok:
                        return result.value
        return _checked_window(measure, x, y, period, shift, x_forward, y_forward, output, missing, rules, known)

    window.__name__ = window.__qualname__ = measure
    window.__doc__ = doc
    return window


def _checked_window(measure, x, y, period, shift, x_forward, y_forward, output, missing, rules, known=None):
    """One window with every argument checked and converted; raises the module's errors.

    Names that the engine takes are added to `known` (a per-window
    function's), for its fast way.
    """
    global _ndarray, _float64
    code = _values.measure_number(measure)
    number = _values.output_number(code, output)
    policy = _values.missing_number(missing)
    rules_code = _values.rules_number(rules)
    shift = _values.int64(_values.integer(shift, "shift"), "shift")
    if period is not None:
        # The engine reads a negative period as every pair: None says that here.
        period = _values.integer(period, "period")
        if period < 2:
            raise ValueError("period must be 2 or more (or None for every pair after shift), not %d" % period)
    # Two Series are paired by label, as pandas pairs them.
    x, y, _ = _values.align(x, y)
    xs, ys = _values.pair(x, y)
    if xs.count == 0:
        raise ValueError("x and y are empty: there is no window")
    engine = _native.engine()
    table = engine.table
    plan = table.Plan(measure=code, missing=policy, rules=rules_code)
    result = ctypes.c_double()
    where = table.Where()
    status = engine.WindowByPlan(ctypes.byref(plan), number, xs.address, 1 if x_forward else 0, ys.address,
                                 1 if y_forward else 0, xs.count, shift,
                                 -1 if period is None else min(period, _values.INT64_MAX), ctypes.byref(result),
                                 ctypes.byref(where))
    if status == table.TOO_FEW:
        omitted = policy == table.missing["omit"]
        usable = " once the pairs with a missing value are left out" if omitted else ""
        raise ValueError("the window holds fewer than two usable pairs%s (%d values, shift %d, period %s): no %s"
                         % (usable, xs.count, shift, period, measure))
    _raise_for(status, where, _pair_cell(xs, ys))
    if known is not None and isinstance(output, str) and isinstance(missing, str) and isinstance(rules, str):
        # Names the engine took; the plan, of the engine's own numbers, is only read.
        known[(output, missing, rules)] = (ctypes.byref(plan), number, table.OK, engine.window_unchecked)
        numpy = _values.numpy()
        if numpy is not None and _ndarray is not numpy.ndarray:
            _ndarray, _float64 = numpy.ndarray, numpy.dtype(numpy.float64)
    return result.value


pearson = _per_window("pearson", """Pearson's product-moment correlation r of one window of x and y.

    The window is the export's: ``period`` pairs (None: every pair after
    ``shift``) starting ``shift`` elements from each series' reference end;
    ``x_forward``/``y_forward`` True read that series upward from index
    ``shift``, False downward from index ``len - 1 - shift``. A window of 2
    to 5 pairs is computed as the library computes it inside a longer
    array. ``missing`` is the missing-value policy (module docstring).
    ``rules`` is "statistic" (the default: a window in which x or y takes
    a single value gives NaN for every output, and the outputs do not
    change when a series is multiplied by a power of two, nor overflow) or
    "library" (the export's bits, as a host gets them; with
    missing="library", exactly the export's call).

    Outputs: "coefficient" (0, r), "fisher_z" (1, the Fisher transform of
    r), "significance" (2, the two-sided Student-t probability of r with
    n - 2 degrees of freedom). Raises ValueError for fewer than two usable
    pairs, an empty input, a period below 2, a negative shift, series of
    different lengths or an output the measure lacks, and for a missing
    value with missing="raise".
    """)

kendall = _per_window("kendall", """Kendall's rank correlation tau-b of one window of x and y.

    The arguments, ``rules`` and the errors as for pearson(). Outputs:
    "coefficient" (0, tau), "fisher_z" (1), "significance" (2, the
    two-sided normal probability of tau, normal score, no tie correction),
    "normal_score" (3, the normal score of tau), and the engine's
    statistics "tie_corrected_z" (100), "tie_corrected_significance" (101),
    "exact_significance" (102) and "p_value" (103, the exact p for fewer
    than 50 pairs without ties, else the tie-corrected one) (module
    docstring).
    """)

spearman = _per_window("spearman", """Spearman's rank correlation rs, with the tie correction, of one window of x and y.

    The arguments, ``rules`` and the errors as for pearson(). Outputs:
    "coefficient" (0, rs), "fisher_z" (1), "significance" (2, the
    two-sided Student-t probability of rs), "squared_rank_diff_sum" (3,
    the sum of squared rank differences), "expected_squared_rank_diff_sum"
    (4, its expected value), "squared_rank_diff_z" (5, its z score).
    """)

# scipy-shaped tests on the per-window functions above.
from . import stats  # noqa: E402


def rolling(x, y, period, measure="pearson", output="coefficient", *, min_periods=None, missing="omit",
            rules="statistic", newest_first=False, jobs=None, mode="library"):
    """One measure in every window of x and y: the value at each row, in the input's order.

    In time order (the default) the value at row i is the window of the
    ``period`` rows up to and including row i, read backward from row i;
    with ``newest_first=True`` (a host's arrays, element 0 the newest bar)
    the window at element i reads elements i, i + 1, .... A position whose
    window has fewer than max(min_periods, 2) usable pairs gives NaN;
    ``min_periods`` defaults to ``period``, so the first period - 1 rows
    are NaN. ``missing`` is the missing-value policy, by default "omit":
    each window on its complete pairs, ``min_periods`` counting them, as
    pandas' ``s.rolling(period).corr(t)`` does. ``rules`` "statistic" (the
    default) gives NaN for a window where x or y takes a single value, as
    pandas does; "library" gives the export's bits: with
    ``missing="library", rules="library"`` the value at row i is
    Export(x, 0, y, 0, i + 1, 0, period, output) (newest_first:
    Export(x, 1, y, 1, len, i, period, output)).

    Two pandas Series are paired by label, as pandas pairs them: on the
    union of their indexes (sorted where the labels sort), a label on one
    side only being a missing value on the other; a label repeated on
    either side is a ValueError (it pairs with no single value) unless the
    two indexes are equal. Anything else is paired by position and must
    be of one length.

    ``mode`` is "library" (every window computed afresh, the export's bits)
    or "running" (Pearson only: exact running sums, r within one ulp of the
    window's exact coefficient, at a cost per row that does not grow with
    the period; docs/accuracy.md).

    ``measure`` is "pearson", "kendall" or "spearman"; ``output`` one name or
    number of that measure's outputs (``OUTPUTS``), a list of them, or
    "all" for every output in the engine's table's order, computed in one
    pass over the windows.

    Returns, for one output, a NumPy array of doubles (a list of floats
    without NumPy), or a pandas Series on the (aligned) index when x or y
    is a Series; for several, a dict of those arrays by output key, or a
    pandas DataFrame on that index with one column per output. Raises
    ValueError for a period below 2, a min_periods outside 1..period, an
    unknown measure, output, policy or rules, series of different lengths,
    a negative jobs, and for a missing value with missing="raise" (naming
    its position and index label).
    """
    code = _values.measure_number(measure)
    chosen, many = _values.output_numbers(code, output)
    period, min_periods = _values.rolling_period(period, min_periods)
    plan = _values.plan(code, _values.missing_number(missing), period, min_periods, newest_first, jobs,
                        _values.rules_number(rules))
    plan.mode = _values._find("FindMode", mode, "mode")
    _values.check_plan(plan)
    x, y, labels = _values.align(x, y)
    xs, ys = _values.pair(x, y)
    count = xs.count
    buffer = _values.results(count * len(chosen))
    numbers = (ctypes.c_int32 * max(len(chosen), 1))(*chosen)
    engine = _native.engine()
    where = engine.table.Where()
    status = engine.Rolling(ctypes.byref(plan), xs.address, ys.address, count, numbers, len(chosen),
                            _values.address(buffer), ctypes.byref(where))
    _raise_for(status, where, _pair_cell(xs, ys))
    names = _values.output_names(code, chosen)
    if labels is not None:
        pandas = _values.pandas()
        if not many:
            return pandas.Series(buffer, index=labels)
        return pandas.DataFrame(buffer.reshape(len(chosen), count).T, index=labels, columns=names)
    if not many:
        return _values.plain(buffer)
    return {name: _values.plain(buffer[j * count:(j + 1) * count]) for j, name in enumerate(names)}


def _cell_namer(table):
    return lambda row, column: "the value of " + table.cell(row, column)


def _matrices(plan, numbers, table, against=None):
    """The matrix of each output in `numbers` over the table's columns, one after another in one buffer.

    With `against` (a column number of the table, past its k columns), each
    column against that one: k values per output.
    """
    k = table.k
    size = k if against is not None else k * k
    buffer = _values.results(size * len(numbers))
    engine = _native.engine()
    for j, number in enumerate(numbers):
        where = engine.table.Where()
        status = engine.Matrix(ctypes.byref(plan), number, table.pointers, table.rows, k,
                               None if against is None else table.pointers[against],
                               _values.offset_address(buffer, j * size), ctypes.byref(where))
        _raise_for(status, where, _cell_namer(table), _values.METHOD)
    return buffer


def corr(data, method="pearson", output="coefficient", missing="omit", min_periods=1, jobs=None, *, other=None,
         rules="statistic"):
    """The matrix of one measure over every pair of a table's columns, like pandas' DataFrame.corr.

    ``data`` is a pandas DataFrame (its numeric columns are taken, booleans
    and nullable dtypes among them, as pandas does with numeric_only), a
    2-D NumPy array, or a sequence of rows; its columns are the series.
    Cell (a, b) is the value of columns a and b, the whole of both. With
    missing="omit" (the default) each pair of columns is computed on the
    rows where both are present (pandas' pairwise rule); a pair with fewer
    than max(min_periods, 2) usable rows gives NaN (never an error).
    ``rules`` "statistic" (the default) gives NaN for a column without
    spread, its diagonal cell included, and exactly 1 on the diagonal of a
    column with spread, as pandas does; "library" gives the bits of the
    per-window call: with ``missing="library", rules="library"`` cell
    (a, b) is the export's value of the two whole columns.

    ``output`` is one output of ``method`` (``OUTPUTS``), a list of them, or
    "all" (every output, in the engine's table's order): for several, a
    dict of matrices by output key.

    With ``other`` (a Series or 1-D sequence), each column against it
    instead, like pandas' ``corrwith``: value c is (other, column c). A
    Series ``other`` and a DataFrame are paired by label, as rolling()
    pairs two Series; otherwise by position, of as many values as data has
    rows. The result is then a Series by column label (a 1-D array for an
    array), or for several outputs a DataFrame with one column per output
    (a dict of arrays).

    Returns a DataFrame labelled like pandas' (index and columns the numeric
    columns' labels) for a DataFrame, a k x k NumPy array for an array (or
    nested lists without NumPy). Raises ValueError for an unknown method,
    output, policy or rules, a negative min_periods, data that is not
    two-dimensional, and for a missing value with missing="raise" (naming
    its column and row).
    """
    code = _values.measure_number(method, "method")
    chosen, many = _values.output_numbers(code, output)
    min_periods = _values.matrix_min_periods(min_periods)
    plan = _values.plan(code, _values.missing_number(missing), 2, min_periods, False, jobs,
                        _values.rules_number(rules))
    if other is not None:
        data, other, _ = _values.align(data, other, ("data", "other"))
    table = _values.columns(data)
    against = None
    if other is not None:
        against = table.add(_values.doubles(other, "other"), "other")
    k = table.k
    size = k if against is not None else k * k
    buffer = _matrices(plan, chosen, table, against)
    names = _values.output_names(code, chosen)
    pandas = _values.pandas() if table.index is not None else None
    if against is not None:
        if pandas is not None:
            if many:
                return pandas.DataFrame(buffer.reshape(len(chosen), k).T, index=table.labels.copy(), columns=names)
            return pandas.Series(buffer, index=table.labels.copy())
        parts = [_values.plain(buffer[j * size:(j + 1) * size]) for j in range(len(chosen))]
        return dict(zip(names, parts)) if many else parts[0]
    matrices = []
    for j in range(len(chosen)):
        matrix = _values.nested(buffer[j * size:(j + 1) * size], (k, k))
        if pandas is not None:
            matrix = pandas.DataFrame(matrix, index=table.labels.copy(), columns=table.labels.copy())
        matrices.append(matrix)
    return dict(zip(names, matrices)) if many else matrices[0]


def corr_test(data, method="pearson", *, missing="omit", min_periods=1, confidence_level=0.95, rules="statistic",
              jobs=None):
    """Correlation tests of every pair of a table's columns, like R's psych::corr.test or Hmisc::rcorr.

    ``data``, ``method``, ``missing`` (by default "omit": each pair on the
    rows where both have a value), ``min_periods``, ``rules`` and ``jobs``
    as for corr(). Returns a CorrTest whose attributes are k x k tables on
    the columns' labels (DataFrames for a DataFrame, NumPy arrays
    otherwise): ``r`` (the coefficient), ``n`` (the rows where both columns
    have a value), ``p`` (the two-sided p-value: Student's t for Pearson and
    Spearman, for Kendall the exact p for fewer than 50 pairs without ties,
    else the tie-corrected normal one, as scipy and R choose), ``p_holm`` and
    ``p_bh`` (``p`` adjusted over the distinct pairs by Holm and by
    Benjamini-Hochberg, as R's p.adjust), and for Pearson ``ci_low`` and
    ``ci_high`` (the interval at ``confidence_level`` by Fisher's z, as
    cor.test gives it; None for the rank measures). Needs NumPy. Raises
    ValueError as corr() does, and for a confidence_level outside (0, 1).
    """
    return _corr_test.corr_test(data, method, missing, min_periods, confidence_level, rules, jobs, _matrices)


def _every_pair(k, ordered):
    """The pairs of columns for rolling_corr and where each value goes in a row of k * k cells.

    Each unordered pair (a, b), a <= b, is computed once and fills cells
    a * k + b and b * k + a; with `ordered`, every (a, b) is computed apart
    and fills its own cell (Spearman passing NaN to the library ranks it by
    the order of the pair, so only then do the two differ). Built a row of
    pairs at a time, in array slices.
    """
    pairs = array("i")
    offsets = array("q")
    for a in range(k):
        first = 0 if ordered else a
        count = k - first
        row_pairs = array("i", bytes(8 * count))
        row_pairs[0::2] = array("i", [a]) * count
        row_pairs[1::2] = array("i", range(first, k))
        row_offsets = array("q", bytes(16 * count))
        row_offsets[0::2] = array("q", range(a * k + first, a * k + k))
        if ordered:
            row_offsets[1::2] = array("q", [-1]) * count
        else:
            # (a, a) has one cell; (a, b) also fills (b, a).
            row_offsets[1::2] = array("q", [-1]) + array("q", range((a + 1) * k + a, k * k, k))
        pairs.extend(row_pairs)
        offsets.extend(row_offsets)
    return pairs, offsets


def _c_array(values, ctype):
    """An array.array of ctype's size, seen as a ctypes array (never of length 0)."""
    if not values:
        return (ctype * 1)()
    return (ctype * len(values)).from_buffer(values)


def _against(k, other):
    """Pairs (column c, other) for c = 0 .. k - 1, each into cell c of a row of k."""
    pairs = array("i")
    offsets = array("q")
    for c in range(k):
        pairs.extend((c, other))
        offsets.extend((c, -1))
    return pairs, offsets


def rolling_corr(data, period, method="pearson", other=None, output="coefficient", min_periods=None,
                 missing="omit", newest_first=False, jobs=None, *, rules="statistic", mode="library"):
    """Rolling values of one measure over every pair of a table's columns, in pandas' layout.

    ``data`` as for corr(): a DataFrame (its numeric columns), a 2-D array
    or a sequence of rows. The windows, ``min_periods``, ``missing`` (by
    default "omit"), ``rules`` (by default "statistic"),
    ``newest_first`` and ``mode`` are those of rolling(): the value of columns a and b
    at row i is ``rolling(data[a], data[b], period, method, output, ...)[i]``.

    Without ``other``: for a DataFrame, the layout of pandas'
    ``frame.rolling(period).corr()``: a DataFrame with a (row, column)
    MultiIndex, whose row (i, a) holds the values of column a against every
    column at row i, and the frame's columns as columns; for an array, an
    array of shape (rows, k, k). Each pair is computed once and written to
    both of its cells.

    With ``other`` a Series or 1-D sequence: each column against it,
    ``rolling(data[c], other, ...)``, as pandas' ``frame.rolling(period).corr(other)``:
    a DataFrame of rows x columns (an array of shape (rows, k) for an
    array). A Series and a DataFrame are paired by label, as rolling()
    pairs two Series: the windows run over the union of their indexes,
    and the result keeps the frame's rows, as pandas' does; otherwise by
    position, of as many values as data has rows.

    ``output`` is one output of ``method``, a list of them, or "all" (every
    output, in the engine's table's order): for several, a dict of those
    results by output key.

    Raises ValueError as rolling() does.
    """
    code = _values.measure_number(method, "method")
    chosen, many = _values.output_numbers(code, output)
    period, min_periods = _values.rolling_period(period, min_periods)
    plan = _values.plan(code, _values.missing_number(missing), period, min_periods, newest_first, jobs,
                        _values.rules_number(rules))
    plan.mode = _values._find("FindMode", mode, "mode")
    _values.check_plan(plan, _values.METHOD)
    kept = None
    if other is not None:
        given = data
        data, other, _ = _values.align(data, other, ("data", "other"))
        if _values.is_frame(given) and not data.index.equals(given.index):
            # The windows run over the union of the labels; the result keeps the frame's rows, as pandas' does.
            kept = data.index.get_indexer(given.index)
    table = _values.columns(data)
    k, rows = table.k, table.rows
    if other is None:
        engine_table = _native.table()
        # Spearman passing NaN to the library ranks it by the order of the pair.
        ordered = code == engine_table.measures["spearman"] and plan.missing == engine_table.missing["library"]
        pairs, offsets = _every_pair(k, ordered)
        row_cells = k * k
    else:
        against = table.add(_values.doubles(other, "other"), "other")
        pairs, offsets = _against(k, against)
        row_cells = k
    size = rows * row_cells
    buffer = _values.results(size * len(chosen))
    if k > 0:
        engine = _native.engine()
        pair_array, offset_array = _c_array(pairs, ctypes.c_int32), _c_array(offsets, ctypes.c_int64)
        for j, number in enumerate(chosen):
            where = engine.table.Where()
            status = engine.RollingPairs(
                ctypes.byref(plan), number, table.pointers, rows, table.count, pair_array, len(pairs) // 2,
                _values.offset_address(buffer, j * size), offset_array, row_cells, ctypes.byref(where))
            _raise_for(status, where, _cell_namer(table), _values.METHOD)
    results = [_rolling_corr_layout(buffer[j * size:(j + 1) * size], table, other is None, kept)
               for j in range(len(chosen))]
    return dict(zip(_values.output_names(code, chosen), results)) if many else results[0]


def _rolling_corr_layout(buffer, table, pairs, kept=None):
    """One output's rolling_corr values in the result's layout (see rolling_corr).

    `kept`: the rows of the table that the result keeps (against other), None for all.
    """
    k, rows = table.k, table.rows
    if table.index is None:
        return _values.nested(buffer, (rows, k, k) if pairs else (rows, k))
    pandas = _values.pandas()
    columns = table.labels.copy()
    if not pairs:
        values, index = buffer.reshape(rows, k), table.index
        if kept is not None:
            values, index = values[kept], index[kept]
        return pandas.DataFrame(values, index=index, columns=columns)
    index = pandas.MultiIndex.from_product([table.index, columns], names=[table.index.name, columns.name])
    return pandas.DataFrame(buffer.reshape(rows * k, k), index=index, columns=columns)
