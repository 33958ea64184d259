"""Streams: a rolling run that is given its rows as they come.

A ``Stream`` answers each new row with the value of the window that ends at
it, the bits that ``rolling`` gives at that row of the whole series pushed so
far, at the cost of one step of the rolling run (however many rows came
before), keeping only the last ``period`` rows::

    >>> stream = duostat.Stream(5, measure="kendall")
    >>> [stream.push(x, y) for x, y in zip([1, 2, 3, 4, 5, 6], [1, 3, 2, 5, 4, 6])]
    [nan, nan, nan, nan, 0.5999999999999999, 0.5999999999999999]

``push(x, y)`` takes one row and returns its value (a dict by output name
for several outputs); ``extend(xs, ys)`` takes many and returns what
``rolling`` returns for them. A stream pickles as its snapshot, a short
byte string that ``Stream.from_snapshot`` reads back (refusing any bytes
that are not one), so that it survives a restart and goes on with the same
bits; ``copy.copy`` makes an independent copy.

In an ``asyncio`` program a push is a call of a few microseconds that does
not wait for anything, so it is made from a coroutine directly; a long
``extend`` goes to a thread (``await asyncio.to_thread(stream.extend, xs,
ys)``), where the engine runs without the GIL. A stream is used by one
thread at a time: a second thread that pushes while another's push runs
gets a RuntimeError rather than waiting.
"""

import ctypes
import struct
import threading

from . import _native, _values

NAN = float("nan")

# Where the snapshot keeps the measure and the outputs (the engine's
# DuostatStreamSave: little-endian, after a magic and a version).
_MEASURE_AT = 8
_OUTPUT_COUNT_AT = 32

_BUSY = "this stream is being pushed to by another thread"


class _Functions:
    """The engine's stream functions, declared once, and its rules by name."""

    def __init__(self):
        engine = _native.engine()
        library = ctypes.CDLL(engine.path)
        table = engine.table
        where = ctypes.POINTER(table.Where)
        handle = ctypes.c_void_p
        doubles = ctypes.POINTER(ctypes.c_double)
        i32, i64 = ctypes.c_int32, ctypes.c_int64

        def declare(name, argtypes, restype):
            function = getattr(library, name)
            function.argtypes, function.restype = argtypes, restype
            return function

        self.engine = engine
        self.find_rules = declare("DuostatFindRules", [ctypes.c_char_p, ctypes.POINTER(i32), where], i32)
        self.create = declare("DuostatStreamCreate", [ctypes.POINTER(table.Plan), ctypes.POINTER(i32), i32,
                                                      ctypes.POINTER(handle), where], i32)
        self.push = declare("DuostatStreamPush", [handle, doubles, doubles, i64, doubles, where], i32)
        # The same function for push's one row, its arguments addresses
        # (plain ints, the cheapest for ctypes to pass), called without
        # releasing the GIL: a row takes microseconds, and releasing and
        # taking the GIL back cost a third of that at period 500.
        self.push_row = getattr(ctypes.PyDLL(engine.path), "DuostatStreamPush")
        self.push_row.argtypes = [handle, ctypes.c_void_p, ctypes.c_void_p, i64, ctypes.c_void_p, ctypes.c_void_p]
        self.push_row.restype = i32
        self.reset = declare("DuostatStreamReset", [handle], i32)
        self.free = declare("DuostatStreamFree", [handle], None)
        self.copy = declare("DuostatStreamCopy", [handle, ctypes.POINTER(handle), where], i32)
        self.rows = declare("DuostatStreamRows", [handle], i64)
        self.save = declare("DuostatStreamSave", [handle, ctypes.c_void_p, i64], i64)
        self.load = declare("DuostatStreamLoad", [ctypes.c_char_p, i64, ctypes.POINTER(handle), where], i32)


_functions = None


def _engine_functions():
    global _functions
    if _functions is None:
        _functions = _Functions()
    return _functions


def _rules_number(functions, rules):
    if not isinstance(rules, str):
        raise TypeError("rules must be a name, not %s" % type(rules).__name__)
    table = functions.engine.table
    number = ctypes.c_int32()
    where = table.Where()
    text = rules.replace("\0", "\ufffd").encode("utf-8")
    if functions.find_rules(text, ctypes.byref(number), ctypes.byref(where)) != table.OK:
        raise _values.refused(where, text)
    return number.value


def _scalar(value, name):
    """One value of a row as a float: None and pandas.NA are missing (NaN)."""
    if isinstance(value, (str, bytes)):
        raise TypeError("%s must be a number, not %s" % (name, type(value).__name__))
    try:
        return float(value)
    except TypeError:
        if _values._is_missing(value):
            return NAN
        raise TypeError("%s must be a number, not %s" % (name, type(value).__name__)) from None


class Stream:
    """One measure over a pair of series that grows by a row at a time.

    ``period``, ``measure``, ``output``, ``min_periods`` and ``missing`` are
    ``rolling``'s (``output`` one name or number, a list, or "all"); the
    default policy is "omit" (each window on its complete rows, min_periods
    counting them, as pandas does), and ``rules`` is "statistic" (a window
    where x or y takes one value gives NaN; Pearson's value does not change
    when a series is scaled by a power of two) or "library" (the export's
    bits). Each row's value is, to the bit, what ``rolling`` with the same
    arguments gives at that row of the whole series. Raises ValueError, in
    the engine's words, for what ``rolling`` refuses.
    """

    __slots__ = ("_functions", "_handle", "_address", "_code", "_outputs", "_names", "_many", "_cells",
                 "_x", "_y", "_results", "_results_at", "_where", "_where_at", "_push_row", "_busy", "__weakref__")

    def __init__(self, period, measure="pearson", output="coefficient", min_periods=None, missing="omit",
                 rules="statistic"):
        functions = _engine_functions()
        code = _values.measure_number(measure)
        chosen, many = _values.output_numbers(code, output)
        period, min_periods = _values.rolling_period(period, min_periods)
        table = functions.engine.table
        plan = table.Plan(measure=code, missing=_values.missing_number(missing), period=period,
                          minPeriods=min_periods, newestFirst=0, threads=1,
                          rules=_rules_number(functions, rules))
        numbers = (ctypes.c_int32 * max(len(chosen), 1))(*chosen)
        handle = ctypes.c_void_p()
        where = table.Where()
        status = functions.create(ctypes.byref(plan), numbers, len(chosen), ctypes.byref(handle),
                                  ctypes.byref(where))
        if status != table.OK:
            raise _values.refused(where) if status == table.BAD_ARGUMENT else MemoryError(
                "the duostat engine could not allocate a stream")
        self._adopt(functions, handle, code, chosen, many)

    def _adopt(self, functions, handle, code, outputs, many):
        """Takes over an engine stream: the buffers of one push, made once."""
        self._functions = functions
        self._handle = handle
        self._code = code
        self._outputs = list(outputs)
        self._names = _values.output_names(code, outputs)
        self._many = many
        self._address = handle.value
        self._cells = (ctypes.c_double * 2)()
        self._x = ctypes.addressof(self._cells)
        self._y = self._x + ctypes.sizeof(ctypes.c_double)
        self._results = (ctypes.c_double * len(outputs))()
        self._results_at = ctypes.addressof(self._results)
        self._where = functions.engine.table.Where()
        self._where_at = ctypes.addressof(self._where)
        self._push_row = functions.push_row
        self._busy = threading.Lock()

    def __del__(self):
        handle = getattr(self, "_handle", None)
        if handle:
            self._functions.free(handle)
            self._handle = None

    @property
    def rows(self):
        """The rows pushed since the stream was made or reset."""
        return self._functions.rows(self._handle)

    @property
    def outputs(self):
        """The names of the stream's outputs, in the order of its results."""
        return list(self._names)

    def _call(self, x, y, count, results):
        if not self._busy.acquire(False):
            raise RuntimeError(_BUSY)
        try:
            return self._functions.push(self._handle, x, y, count, results, self._where)
        finally:
            self._busy.release()

    def _refusal(self, status):
        table = self._functions.engine.table
        where = self._where
        if status == table.MISSING_VALUE:
            return ValueError("the value of %s at row %d of the stream is missing (missing='raise'); the rows "
                              "before it were taken" % ("xy"[where.column], where.row))
        if status == table.BAD_ARGUMENT:
            return _values.refused(where)
        return MemoryError("the duostat engine could not allocate its memory")

    def push(self, x, y):
        """Appends the row (x, y) and returns the value of the window ending at it.

        A float for one output, a dict by output name for several; NaN where
        the window has fewer than max(min_periods, 2) usable rows. None and
        pandas.NA are missing values. Under missing="raise" a missing value
        raises ValueError and the row is not taken.
        """
        cells = self._cells
        try:
            cells[0] = x
            cells[1] = y
        except TypeError:
            cells[0] = _scalar(x, "x")
            cells[1] = _scalar(y, "y")
        busy = self._busy
        if not busy.acquire(False):
            raise RuntimeError(_BUSY)
        status = self._push_row(self._address, self._x, self._y, 1, self._results_at, self._where_at)
        busy.release()
        if status:
            raise self._refusal(status)
        if not self._many:
            return self._results[0]
        return dict(zip(self._names, self._results))

    def extend(self, xs, ys):
        """Appends the rows of xs and ys (sequences, arrays or Series of one length) in order.

        Returns what ``rolling`` returns for these rows as the end of the
        whole series: for one output a NumPy array (a list without NumPy), or
        a pandas Series on xs' index; for several a dict of those by output
        name, or a DataFrame. Under missing="raise" a missing value raises
        ValueError; the rows before it were taken.
        """
        xd, yd = _values.pair(xs, ys)
        count = xd.count
        k = len(self._outputs)
        buffer = _values.results(count * k)
        status = self._call(xd.address, yd.address, count, _values.address(buffer))
        if status:
            raise self._refusal(status)
        if xd.labels is not None:
            pandas = _values.pandas()
            if not self._many:
                return pandas.Series(buffer, index=xd.labels)
            return pandas.DataFrame(buffer.reshape(k, count).T, index=xd.labels, columns=self._names)
        if not self._many:
            return _values.plain(buffer)
        return {name: _values.plain(buffer[j * count:(j + 1) * count]) for j, name in enumerate(self._names)}

    def reset(self):
        """Empties the stream: as new, with the same arguments."""
        self._functions.reset(self._handle)

    def snapshot(self):
        """The stream's state as bytes (its arguments, its rows pushed, the rows its next window needs)."""
        size = self._functions.save(self._handle, None, 0)
        buffer = ctypes.create_string_buffer(size)
        self._functions.save(self._handle, buffer, size)
        return buffer.raw

    @classmethod
    def from_snapshot(cls, snapshot, many=None):
        """The stream that ``snapshot()`` saved, going on with the same bits.

        Any bytes may be given: all but a whole, valid snapshot are refused
        with ValueError. ``many`` says whether push returns a dict (by
        default, when the stream has several outputs).
        """
        functions = _engine_functions()
        table = functions.engine.table
        data = bytes(snapshot)
        handle = ctypes.c_void_p()
        where = table.Where()
        status = functions.load(data, len(data), ctypes.byref(handle), ctypes.byref(where))
        if status != table.OK:
            raise _values.refused(where, names={"stream": "snapshot"}) if status == table.BAD_ARGUMENT else MemoryError(
                "the duostat engine could not allocate a stream")
        code, = struct.unpack_from("<i", data, _MEASURE_AT)
        count, = struct.unpack_from("<i", data, _OUTPUT_COUNT_AT)
        outputs = struct.unpack_from("<%di" % count, data, _OUTPUT_COUNT_AT + 4)
        stream = cls.__new__(cls)
        stream._adopt(functions, handle, code, outputs, count > 1 if many is None else bool(many))
        return stream

    def __reduce__(self):
        return (_from_snapshot, (self.snapshot(), self._many))

    def copy(self):
        """An independent copy that goes on exactly as this stream would."""
        table = self._functions.engine.table
        handle = ctypes.c_void_p()
        where = table.Where()
        if self._functions.copy(self._handle, ctypes.byref(handle), ctypes.byref(where)) != table.OK:
            raise MemoryError("the duostat engine could not allocate a stream")
        copy = Stream.__new__(type(self))
        copy._adopt(self._functions, handle, self._code, self._outputs, self._many)
        return copy

    __copy__ = copy

    def __deepcopy__(self, memo):
        return self.copy()

    def __repr__(self):
        output = self._names[0] if not self._many else self._names
        return "Stream(measure=%r, output=%r, rows=%d)" % (_values.measure_name(self._code), output, self.rows)


def _from_snapshot(snapshot, many):
    """Unpickles a Stream."""
    return Stream.from_snapshot(snapshot, many)
