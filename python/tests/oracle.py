"""Expected values for the module's tests, worked out here without the module:
the library's three exports called through ctypes on windows that the tests
build themselves, by the conventions' definitions.

- A window is a list of (x, y) pairs in window order (newest first: the
  order in which the export reads it). Its value is the export's for that
  window inside a longer array: here the window is stored backward at the
  end of an array padded with NaN, which the export never reads, and read
  with both flags backward, so that the export reads exactly the window.
- Missing values (None, NaN, pandas.NA) are NaN here. The policies:
  "propagate" gives NaN for a window holding one, "omit" keeps the
  complete pairs in their order, "library" passes the NaN on.
- Rolling in time order: the window at row i is rows i, i - 1, ..., at
  most `period` of them; newest first: elements i, i + 1, ....
"""

import ctypes
import json
import math
import os
import struct
import sys

import duostat

# NumPy and pandas when they are installed, for the tests that need them.
try:
    import numpy
except ImportError:
    numpy = None
try:
    import pandas
except ImportError:
    pandas = None

# The NaN that the library and the engine write (quiet, sign bit set).
LIBRARY_NAN = struct.unpack("<d", bytes.fromhex("000000000000f8ff"))[0]
NAN = float("nan")

_engine_table = None


def engine_table():
    """The engine's table (DuostatEngineTableJson), read straight from the engine apart from the package."""
    global _engine_table
    if _engine_table is None:
        describe = ctypes.CDLL(duostat.engine_path()).DuostatEngineTableJson
        describe.argtypes, describe.restype = [], ctypes.c_char_p
        _engine_table = json.loads(describe().decode("utf-8"))
    return _engine_table


def _measures():
    return {measure["name"]: measure for measure in engine_table()["measures"]}


_exports = None


def exports():
    """The three exports, loaded and declared here from the library the module uses."""
    global _exports
    if _exports is None:
        path = os.environ.get("DUOSTAT_LIBRARY") or duostat.library_path()
        library = (ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL)(path)
        _exports = {}
        for measure, facts in _measures().items():
            function = getattr(library, facts["export"])
            function.restype = ctypes.c_double
            function.argtypes = [ctypes.POINTER(ctypes.c_double), ctypes.c_int, ctypes.POINTER(ctypes.c_double),
                                 ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int]
            _exports[measure] = function
    return _exports


def direct(measure, x, x_forward, y, y_forward, length, shift, period, output):
    """One export call on the given arrays, exactly as a host makes it."""
    xs = (ctypes.c_double * max(len(x), 1))(*x)
    ys = (ctypes.c_double * max(len(y), 1))(*y)
    return exports()[measure](xs, x_forward, ys, y_forward, length, shift, period, output)


def library_outputs(measure):
    """(name, number) of the library's outputs of the measure (not the engine's statistics)."""
    return [(output["key"], output["number"]) for output in _measures()[measure]["outputs"] if output["library"]]


def missing(value):
    if value is None:
        return True
    if isinstance(value, float):
        return math.isnan(value)
    return type(value).__name__ == "NAType"  # pandas.NA, without importing pandas


def as_float(value):
    return NAN if missing(value) else float(value)


def export_window(measure, output, pairs):
    """The export's value of a window of two or more pairs, as inside a longer array."""
    n = len(pairs)
    assert n >= 2
    # The export computes a window only in an array of six or more.
    padding = max(2, 6 - n)
    xs = [NAN] * padding + [float(x) for x, _ in reversed(pairs)]
    ys = [NAN] * padding + [float(y) for _, y in reversed(pairs)]
    return direct(measure, xs, 0, ys, 0, len(xs), 0, n, output)


class TooFew(Exception):
    """A per-window call that must raise ValueError: fewer than two usable pairs."""


class Missing(Exception):
    """A call with missing="raise" that must raise ValueError for this missing value."""


def window_value(measure, output, pairs, policy, needed=2):
    """The value of a window under a policy; TooFew when fewer than `needed` pairs are usable."""
    pairs = [(as_float(x), as_float(y)) for x, y in pairs]
    holds_missing = any(math.isnan(x) or math.isnan(y) for x, y in pairs)
    if policy == "raise" and holds_missing:
        raise Missing()
    if policy == "propagate" and holds_missing:
        return LIBRARY_NAN
    if policy == "omit":
        pairs = [(x, y) for x, y in pairs if not (math.isnan(x) or math.isnan(y))]
    if len(pairs) < max(needed, 2):
        raise TooFew()
    return export_window(measure, output, pairs)


def export_pairs(x, y, shift, period, x_forward, y_forward):
    """The window of the export's arguments: pair k is (x[shift + k] or x[len - 1 - shift - k], ...)."""
    length = len(x)
    n = max(0, length - shift) if period is None else max(0, min(period, length - shift))
    pairs = []
    for k in range(n):
        xv = x[shift + k] if x_forward else x[length - 1 - shift - k]
        yv = y[shift + k] if y_forward else y[length - 1 - shift - k]
        pairs.append((xv, yv))
    return pairs


def rolling_pairs(x, y, position, period, newest_first):
    """The window at a rolling position, in the order the export reads it."""
    if newest_first:
        rows = range(position, min(len(x), position + period))
    else:
        rows = range(position, max(-1, position - period), -1)
    return [(x[row], y[row]) for row in rows]


def rolling(measure, output, x, y, period, min_periods=None, policy="propagate", newest_first=False):
    """Every rolling position's value: NaN where fewer than max(min_periods, 2) pairs are usable."""
    needed = period if min_periods is None else min_periods
    values = []
    for position in range(len(x)):
        try:
            values.append(window_value(measure, output, rolling_pairs(x, y, position, period, newest_first), policy,
                                       needed))
        except TooFew:
            values.append(LIBRARY_NAN)
    return values


_kendall_statistics = None


def engine_has_kendall_statistics():
    """Whether the engine computes Kendall's statistics (outputs 100 .. 102), asked through its
    own per-window function: an engine without them refuses the output number."""
    global _kendall_statistics
    if _kendall_statistics is None:
        engine = ctypes.CDLL(duostat.engine_path())
        window = engine.DuostatWindow
        window.restype = ctypes.c_int32
        xs = (ctypes.c_double * 6)(1.0, 2.0, 3.0, 4.0, 5.0, 6.0)
        result = ctypes.c_double()
        status = window(1, 100, 0, xs, 1, xs, 1, ctypes.c_int64(6), ctypes.c_int64(0), ctypes.c_int64(6),
                        ctypes.byref(result), None)
        _kendall_statistics = status == 0
    return _kendall_statistics


WITHOUT_KENDALL_STATISTICS = "the engine does not compute Kendall's statistics (outputs 100 .. 102): skipped"


def bits(values):
    """The doubles' bytes, so that equal means bit for bit (NaN payloads too)."""
    values = [float(value) for value in values]
    return struct.pack("<%dd" % len(values), *values)


def first_difference(actual, expected):
    for position, (left, right) in enumerate(zip(actual, expected)):
        if bits([left]) != bits([right]):
            return "position %d: %r, expected %r" % (position, left, right)
    return "lengths %d and %d" % (len(actual), len(expected))
