"""The module's inputs as the engine takes them, and its arguments checked.

Series become contiguous doubles in which every missing value (None, NaN,
pandas.NA, the missing entries of a nullable pandas dtype, the masked
entries of a NumPy masked array) is a NaN; the
engine treats a NaN as missing by the policy it is given. Contiguous
doubles are handed over without a copy where the caller's memory allows.
NumPy and pandas are used when they are installed (pandas only when the
caller has imported it), never required.
"""

import ctypes
import functools
import operator
import sys
from array import array
from collections.abc import Mapping

from . import _native

NAN = float("nan")
INT32_MAX = 2**31 - 1
INT64_MAX = 2**63 - 1

# Buffer formats that are native doubles, passed without a copy.
_DOUBLE_FORMATS = {"d", "@d", "=d", "<d" if sys.byteorder == "little" else ">d"}

_NOT_LOADED = object()
_numpy_module = _NOT_LOADED


def numpy():
    """NumPy when it is installed, else None; imported at the first need only."""
    global _numpy_module
    if _numpy_module is _NOT_LOADED:
        try:
            import numpy as module
        except ImportError:
            module = None
        _numpy_module = module
    return _numpy_module


def pandas():
    """pandas when the caller has imported it (then its objects may come in), else None."""
    return sys.modules.get("pandas")


def is_series(values):
    module = pandas()
    return module is not None and isinstance(values, module.Series)


def is_frame(values):
    module = pandas()
    return module is not None and isinstance(values, module.DataFrame)


class Doubles:
    """One series as the engine reads it: `count` contiguous doubles at `address`.

    `keep` owns the memory for as long as the object lives; `labels` is the
    pandas index of a Series (None otherwise), used to name positions.
    """

    __slots__ = ("keep", "address", "count", "labels")

    def __init__(self, keep, count, labels=None):
        self.count = count
        self.labels = labels
        if count == 0:
            # The engine takes no null pointer, even for no values.
            keep = (ctypes.c_double * 1)()
        self.keep = keep
        if isinstance(keep, ctypes.Array):
            self.address = _native.pointer(keep)
        else:  # a NumPy array
            self.address = keep.ctypes.data_as(ctypes.POINTER(ctypes.c_double))

    def label(self, position):
        """How an error names a position: the index label of a Series, else the position."""
        if self.labels is None:
            return "position %d" % position
        return "position %d (index label %r)" % (position, self.labels[position])


def _is_missing(value):
    if value is None:
        return True
    if isinstance(value, float):
        return value != value
    module = pandas()
    return module is not None and value is module.NA


def _without_missing(items):
    """The items with each missing value (None, pandas.NA) replaced by NaN."""
    return [NAN if _is_missing(item) else item for item in items]


def _from_items(items, name):
    try:
        converted = array("d", items)
    except TypeError:
        try:
            converted = array("d", _without_missing(items))
        except TypeError as error:
            raise TypeError("%s must be a sequence of numbers or a buffer: %s" % (name, error)) from None
    return (ctypes.c_double * len(converted)).from_buffer(converted), len(converted)


def _from_numpy(values, name):
    """A 1-D NumPy array as contiguous native doubles, copied only when it must be."""
    np = numpy()
    if values.ndim != 1:
        raise ValueError("%s must be one-dimensional, not of shape %s" % (name, values.shape))
    kind = values.dtype.kind
    if isinstance(values, np.ma.MaskedArray) and kind in "fiub":
        # Masked entries are missing.
        return values.astype(np.float64).filled(NAN)
    if kind in "fiub":
        return np.ascontiguousarray(values, dtype=np.float64)
    if kind == "O":
        try:
            return np.array(_without_missing(values.tolist()), dtype=np.float64)
        except (TypeError, ValueError) as error:
            raise TypeError("%s must hold numbers: %s" % (name, error)) from None
    raise TypeError("%s must hold numbers, not values of type %s" % (name, values.dtype))


def _from_pandas(series, name):
    """A pandas Series as doubles: nullable dtypes' missing entries, None and pandas.NA become NaN."""
    np = numpy()
    dtype = series.dtype
    if isinstance(dtype, np.dtype):
        return _from_numpy(series.to_numpy(), name)
    # An extension dtype (Float64, Int64, boolean, ...).
    try:
        return series.to_numpy(dtype=np.float64, na_value=NAN)
    except (TypeError, ValueError) as error:
        raise TypeError("%s must hold numbers, not values of type %s: %s" % (name, dtype, error)) from None


def doubles(values, name):
    """The values as Doubles: 1-D, every missing value a NaN.

    Raises ValueError for a series that is not one-dimensional and
    TypeError for values that are not numbers.
    """
    labels = None
    np = numpy()
    if is_series(values):
        labels = values.index
        array_ = _from_pandas(values, name)
        return Doubles(array_, len(array_), labels)
    if np is not None and isinstance(values, np.ndarray):
        array_ = _from_numpy(values, name)
        return Doubles(array_, len(array_))
    try:
        view = memoryview(values)
    except TypeError:
        view = None
        if np is not None and hasattr(values, "__array__"):
            array_ = _from_numpy(np.asarray(values), name)
            return Doubles(array_, len(array_))
    if view is not None:
        with view:
            if view.ndim != 1:
                raise ValueError("%s must be one-dimensional, not of shape %s" % (name, view.shape))
            count = view.shape[0]
            if view.format in _DOUBLE_FORMATS and view.c_contiguous and count > 0:
                if view.readonly:
                    return Doubles((ctypes.c_double * count).from_buffer_copy(view), count)
                # The caller's own memory, for the duration of the call.
                return Doubles((ctypes.c_double * count).from_buffer(values), count)
            try:
                values = view.tolist()
            except NotImplementedError:
                pass  # a format memoryview cannot read: iterate the object
    if isinstance(values, (str, bytes)):
        raise TypeError("%s must be a sequence of numbers or a buffer, not %s" % (name, type(values).__name__))
    keep, count = _from_items(values, name)
    return Doubles(keep, count)


def pair(x, y):
    """Both series as Doubles of one length."""
    xs = doubles(x, "x")
    ys = doubles(y, "y")
    if xs.count != ys.count:
        raise ValueError("x and y must have the same length, not %d and %d" % (xs.count, ys.count))
    return xs, ys


def _unique_labels(index, name):
    """Raises ValueError naming a label that `index` holds more than once."""
    if not index.is_unique:
        label = index[index.duplicated()][0]
        raise ValueError("%s has the index label %r more than once: series are paired by label, and a repeated "
                         "label pairs with no single value" % (name, label))


def align(x, y, names=("x", "y")):
    """(x, y, labels): the two inputs paired by label, as pandas pairs them in arithmetic.

    Two pandas objects (Series, or a DataFrame and a Series, along the
    rows) with different indexes are aligned on the union of their labels,
    in the order pandas gives it (sorted where the labels sort); a label on
    one side only is a missing value on the other. A repeated label is a
    ValueError naming it (it pairs with no single value); equal indexes
    are left as they are, repeated labels and all. Anything else stays
    positional. `labels` is the index the result carries: the aligned
    one, else the index of whichever input has one, else None.
    """
    x_labelled = is_series(x) or is_frame(x)
    y_labelled = is_series(y) or is_frame(y)
    if x_labelled and y_labelled:
        if not x.index.equals(y.index):
            _unique_labels(x.index, names[0])
            _unique_labels(y.index, names[1])
            if is_frame(x) or is_frame(y):
                x, y = x.align(y, join="outer", axis=0)
            else:
                x, y = x.align(y, join="outer")
        return x, y, x.index
    if x_labelled:
        return x, y, x.index
    if y_labelled:
        return x, y, y.index
    return x, y, None


class Columns:
    """The columns of a table as the engine reads them: `k` columns of `rows` doubles.

    `labels` are the column labels (a pandas Index for a DataFrame, else
    the column numbers), `index` the frame's row index or None, and
    `pointers` the array of column addresses the engine takes. `keep`
    holds the memory the addresses point into.
    """

    def __init__(self, keep, addresses, rows, labels, index):
        self.keep = [keep]
        self.addresses = list(addresses)
        self.rows = rows
        self.labels = labels
        self.index = index
        self.k = len(self.addresses)
        self.pointers = _pointers(self.addresses)

    @property
    def count(self):
        """The columns the engine sees: the table's k and any added with add()."""
        return len(self.addresses)

    def add(self, series, name):
        """Appends one more series of the same length (the `other` series); returns its column number."""
        if series.count != self.rows:
            raise ValueError("%s must have as many values as the data has rows, not %d and %d"
                             % (name, series.count, self.rows))
        self.keep.append(series)
        self.addresses.append(ctypes.cast(series.address, ctypes.c_void_p).value)
        self.pointers = _pointers(self.addresses)
        return len(self.addresses) - 1

    def cell(self, row, column, other_name=None):
        """How an error names a cell: the column (label) and the row (index label)."""
        if column >= self.k or column < 0:
            what = other_name or "other"
        elif self.index is not None:
            what = "column %r" % (self.labels[column],)
        else:
            what = "column %d" % column
        where = "row %d" % row
        if self.index is not None:
            where += " (index label %r)" % (self.index[row],)
        return "%s at %s" % (what, where)


def _pointers(addresses):
    """The engine's array of column pointers for a list of addresses (never of length 0)."""
    values = (ctypes.c_void_p * max(len(addresses), 1))(*addresses)
    return ctypes.cast(values, ctypes.POINTER(ctypes.POINTER(ctypes.c_double)))


def _table_of(block, labels, index):
    """Columns over a 2-D Fortran-ordered float64 array: column j starts j * rows doubles in."""
    rows, k = block.shape
    base = block.ctypes.data
    step = block.strides[1]
    return Columns(block, [base + j * step for j in range(k)] if rows else [base] * k, rows, labels, index)


def _numeric_dtype(dtype):
    module = pandas()
    types = module.api.types
    return types.is_numeric_dtype(dtype) and not types.is_complex_dtype(dtype)


def frame_block(data):
    """A DataFrame's numeric columns as one Fortran-ordered float64 array, and their positions.

    The columns are taken as pandas takes them with numeric_only (booleans
    and the nullable dtypes among them), converted in one step: a frame of
    float64 columns is read in place (pandas keeps them as one block, whose
    transpose is Fortran-ordered), any other is copied once, every missing
    entry of a nullable dtype a NaN.
    """
    np = numpy()
    chosen = [j for j, dtype in enumerate(data.dtypes) if _numeric_dtype(dtype)]
    block = data if len(chosen) == data.shape[1] else data.iloc[:, chosen]
    extension = any(not isinstance(dtype, np.dtype) for dtype in block.dtypes)
    try:
        if extension:
            values = block.to_numpy(dtype=np.float64, na_value=NAN)
        else:
            values = block.to_numpy(dtype=np.float64)
    except (TypeError, ValueError) as error:
        raise TypeError("the columns must hold numbers: %s" % error) from None
    return np.asfortranarray(values), chosen


def columns(data):
    """The numeric columns of a DataFrame, or the columns of a 2-D array or of a sequence of rows."""
    np = numpy()
    if is_frame(data):
        block, chosen = frame_block(data)
        return _table_of(block, data.columns[chosen], data.index)
    if np is not None:
        if isinstance(data, np.ma.MaskedArray) and data.dtype.kind in "fiub":
            data = data.astype(np.float64).filled(NAN)
        table = np.asarray(data)
        if table.ndim != 2:
            raise ValueError("data must be two-dimensional (rows by columns), not of shape %s" % (table.shape,))
        rows, k = table.shape
        if table.dtype.kind in "fiub":
            # One copy at most: every column contiguous.
            return _table_of(np.asfortranarray(table, dtype=np.float64), list(range(k)), None)
        converted = np.empty((rows, k), dtype=np.float64, order="F")
        for j in range(k):
            converted[:, j] = _from_numpy(table[:, j], "column %d" % j)
        return _table_of(converted, list(range(k)), None)
    rows = []
    for number, row in enumerate(data):
        if isinstance(row, (str, bytes)) or not hasattr(row, "__len__"):
            raise ValueError("data must be two-dimensional (rows by columns): row %d is not a sequence" % number)
        rows.append(list(row))
    k = len(rows[0]) if rows else 0
    for number, row in enumerate(rows):
        if len(row) != k:
            raise ValueError("data must be two-dimensional: row %d has %d values, row 0 has %d"
                             % (number, len(row), k))
    converted = [Doubles(*_from_items([row[j] for row in rows], "column %d" % j)) for j in range(k)]
    return Columns(converted, [ctypes.cast(c.address, ctypes.c_void_p).value for c in converted], len(rows),
                   list(range(k)), None)


def results(count):
    """A zeroed buffer of `count` doubles: a NumPy array when NumPy is there, else an array.array."""
    np = numpy()
    if np is not None:
        return np.zeros(count)
    return array("d", bytes(8 * count))


def address(buffer):
    """The address of a results() buffer as the engine's double pointer."""
    if isinstance(buffer, array):
        if len(buffer) == 0:
            return _native.pointer((ctypes.c_double * 1)())
        return _native.pointer((ctypes.c_double * len(buffer)).from_buffer(buffer))
    return buffer.ctypes.data_as(ctypes.POINTER(ctypes.c_double))


def offset_address(buffer, offset):
    """The address of element `offset` of a results() buffer, as the engine's double pointer."""
    if offset == 0:
        return address(buffer)
    if isinstance(buffer, array):
        if offset >= len(buffer):
            return _native.pointer((ctypes.c_double * 1)())
        view = (ctypes.c_double * (len(buffer) - offset)).from_buffer(buffer, offset * buffer.itemsize)
        return _native.pointer(view)
    return buffer[offset:].ctypes.data_as(ctypes.POINTER(ctypes.c_double))


def plain(buffer):
    """A results() buffer as the module returns it: the NumPy array itself, else a list of floats."""
    return buffer if not isinstance(buffer, array) else buffer.tolist()


def nested(buffer, shape):
    """A results() buffer of len prod(shape) as an array of that shape, or nested lists without NumPy."""
    if not isinstance(buffer, array):
        return buffer.reshape(shape)
    return _nested(buffer.tolist(), shape)


def _nested(values, shape):
    if len(shape) == 1:
        return values
    step = 1
    for size in shape[1:]:
        step *= size
    return [_nested(values[i * step:(i + 1) * step], shape[1:]) for i in range(shape[0])]


# Arguments. The engine checks every range and name (and says what is wrong
# in its own words, DuostatMessage); the package checks only what the engine
# cannot see: the types of Python's values, and integers beyond what a C
# argument holds.

INT32_MIN = -(2**31)
INT64_MIN = -(2**63)

# The functions of a table (corr, rolling_corr) take the measure as method.
METHOD = {"measure": "method"}


class _Outputs(Mapping):
    """OUTPUTS: {measure: {output key: number}} as the engine's table has them, read at the first look."""

    def __getitem__(self, measure):
        return dict(_native.table().outputs[measure])

    def __iter__(self):
        return iter(_native.table().outputs)

    def __len__(self):
        return len(_native.table().outputs)

    def __repr__(self):
        return repr(dict(self.items()))


OUTPUTS = _Outputs()


def refused(where, name=None, names=None):
    """The ValueError for an argument that the engine refused (BAD_ARGUMENT with its where)."""
    engine = _native.engine()
    return ValueError(engine.message(engine.table.BAD_ARGUMENT, where, name, names))


def _refuse(argument, reason, value, limit, names=None):
    """Raises, in the engine's words, for an integer that no C argument holds: as the engine refuses its bound.

    Beyond the 64-bit integers, where even the engine's report cannot hold
    the value, the package says it itself.
    """
    table = _native.table()
    name = (names or {}).get(argument, table.arguments[table.argument_numbers[argument]])
    if not INT64_MIN <= value <= INT64_MAX:
        raise ValueError("%s is %d, beyond the 64-bit integers" % (name, value))
    raise refused(_where(reason, argument, value=value, limit=limit), names=names)


def _where(reason, argument, value=0, limit=0, measure=0):
    """A DuostatWhere as the engine fills it when it refuses the whole of an argument."""
    table = _native.table()
    return table.Where(row=-1, reason=table.reasons[reason], argument=table.argument_numbers[argument],
                       measure=measure, value=value, limit=limit)


def integer(value, name):
    """An int from an integer-like value; TypeError for a bool, a float or anything else."""
    if isinstance(value, bool):
        raise TypeError("%s must be an integer, not a bool" % name)
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError("%s must be an integer, not %s" % (name, type(value).__name__)) from None


def int64(value, name):
    """An int for a 64-bit argument of the engine, which checks its range; a larger one means the largest."""
    if value < INT64_MIN:
        raise ValueError("%s is %d, beyond the 64-bit integers" % (name, value))
    return min(value, INT64_MAX)


def _find(function, name, parameter, leading=(), names=None):
    """The engine's number for a name (FindMeasure, FindMissing, FindOutput), or its refusal as ValueError."""
    if not isinstance(name, str):
        raise TypeError("%s must be a name, not %s" % (parameter, type(name).__name__))
    return _found(function, name, leading, None if names is None else tuple(names.items()))


# The engine's names never change while it is loaded: a name found once is
# not asked for again (a per-window call on a short series would spend a
# fifth of its time on the three look-ups). Refusals are not kept.
@functools.lru_cache(maxsize=256)
def _found(function, name, leading, names):
    engine = _native.engine()
    names = None if names is None else dict(names)
    # A NUL would end the C string early: no name holds one.
    text = name.replace("\0", "\ufffd").encode("utf-8")
    number = ctypes.c_int32()
    where = engine.table.Where()
    status = getattr(engine, function)(*leading, text, ctypes.byref(number), ctypes.byref(where))
    if status != engine.table.OK:
        raise refused(where, text, names)
    return number.value


def measure_number(measure, parameter="measure"):
    """The engine's number of a measure named in any spelling; `parameter` is the argument's name."""
    return _find("FindMeasure", measure, parameter, names={"measure": parameter})


def missing_number(missing):
    return _find("FindMissing", missing, "missing")


def rules_number(rules):
    """The engine's number of a set of rules: "statistic" (the statistic as users know it) or "library"."""
    return _find("FindRules", rules, "rules")


def output_number(code, output):
    """The engine's number of one output of measure `code`: by a name in any spelling, or the number itself.

    A number is passed on as given: the engine refuses one that the measure
    lacks.
    """
    if isinstance(output, str):
        return _find("FindOutput", output, "output", (code,))
    if isinstance(output, bool):
        raise TypeError("output must be a name or a number, not a bool")
    try:
        number = operator.index(output)
    except TypeError:
        raise TypeError("output must be a name or a number, not %s" % type(output).__name__) from None
    if not INT32_MIN <= number <= INT32_MAX:
        raise refused(_where("unknown", "output", value=max(INT64_MIN, min(number, INT64_MAX)), measure=code))
    return number


def _is_all(output):
    """Whether an output argument asks for every output: "all" in any case, with or without '_' and '-'."""
    return isinstance(output, str) and output.lower().replace("_", "").replace("-", "") == "all"


def output_numbers(code, output):
    """The outputs' numbers and whether several were asked for: one output, "all", or a list of them.

    The engine refuses an empty list when the call is made; an output
    named twice, which would name two results alike, is refused here, in
    the engine's words.
    """
    if _is_all(output):
        return list(_native.table().outputs[measure_name(code)].values()), True
    if isinstance(output, (list, tuple)):
        numbers = [output_number(code, one) for one in output]
        for j, number in enumerate(numbers):
            if number in numbers[:j]:
                given = output[j]
                raise refused(_where("repeated", "outputs", value=number), given if isinstance(given, str) else None)
        return numbers, True
    return [output_number(code, output)], False


def output_names(code, numbers):
    """The snake_case keys of outputs of measure number `code`, for the results' names."""
    table = _native.table()
    return [table.output_key(measure_name(code), number) for number in numbers]


def measure_name(code):
    """The snake_case name of measure number `code`."""
    return next(name for name, number in _native.table().measures.items() if number == code)


def missing_name(missing):
    """The table's name of a missing-value policy given in any spelling the engine takes."""
    code = missing_number(missing)
    return next(name for name, number in _native.table().missing.items() if number == code)


def window_rows(period, newest_first, count, position):
    """(first, last): the rows that the window at `position` of a rolling run over `count` rows covers.

    The engine's answer (DuostatRollingSpan) for rows without missing
    values; `period` as rolling takes it.
    """
    period, _ = rolling_period(period, None)
    engine = _native.engine()
    table = engine.table
    rolling = plan(table.measures["pearson"], table.missing["propagate"], period, period, newest_first, None)
    span = table.Span()
    where = table.Where()
    status = engine.RollingSpan(ctypes.byref(rolling), None, None, count, position, ctypes.byref(span),
                                ctypes.byref(where))
    if status != table.OK:
        raise refused(where)
    return span.first, span.last


def rolling_period(period, min_periods):
    """(period, min_periods) as the engine takes them (min_periods by default the period).

    No window holds more than INT32_MAX pairs, so a longer period means the
    same as INT32_MAX; the engine checks the rest (check_plan).
    """
    period = _clamped(period, "period", "period", 2)
    if min_periods is None:
        return period, period
    min_periods = integer(min_periods, "min_periods")
    if not INT32_MIN <= min_periods <= INT32_MAX:
        # The engine reports a min_periods with the period as its bound.
        _refuse("min_periods", "too_small" if min_periods < 0 else "too_large", min_periods, period)
    return period, min_periods


def _clamped(value, name, argument, least):
    """An integer for a 32-bit argument of the engine (which refuses one below `least`).

    A value beyond INT32_MAX means INT32_MAX (no window or pair holds
    more rows, no process more threads); one below INT32_MIN is refused
    here, in the engine's words.
    """
    value = integer(value, name)
    if value < INT32_MIN:
        _refuse(argument, "too_small", value, least)
    return min(value, INT32_MAX)


def matrix_min_periods(min_periods):
    """The matrix's min_periods for the engine (None: 1)."""
    return 1 if min_periods is None else _clamped(min_periods, "min_periods", "min_periods", 0)


def threads(jobs):
    """The engine's thread count for `jobs`: None is 0, every core the process may use."""
    return 0 if jobs is None else _clamped(jobs, "jobs", "threads", 0)


def plan(measure, missing, period, min_periods, newest_first, jobs, rules=None):
    """The engine's DuostatPlan of a rolling run or a matrix (not checked: see check_plan).

    `rules` is the engine's number of the rules (None: the library's).
    """
    table = _native.table()
    return table.Plan(measure=measure, missing=missing, period=period, minPeriods=min_periods,
                      newestFirst=1 if newest_first else 0, threads=threads(jobs),
                      rules=table.rules["library"] if rules is None else rules)


def check_plan(plan, names=None):
    """Raises ValueError, in the engine's words, for a plan that a rolling run would refuse."""
    engine = _native.engine()
    where = engine.table.Where()
    if engine.CheckPlan(ctypes.byref(plan), ctypes.byref(where)) != engine.table.OK:
        raise refused(where, names=names)
