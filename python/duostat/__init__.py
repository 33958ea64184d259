"""Association between two numeric series: Pearson, Kendall and Spearman.

A thin layer over the duostat shared library (``libduostat.so``, or
``duostat.dll`` for a 32-bit Python on Windows), through ``ctypes`` only::

    >>> import duostat
    >>> duostat.pearson([1, 2, 3, 4, 5, 6], [1, 3, 2, 5, 4, 6])
    0.8857142857142857

Every function takes two series of equal length and the same keywords:

``period``
    The number of pairs in the window; ``None`` (the default) takes every
    pair after ``shift``. The window holds ``min(period, len(x) - shift)``
    pairs.
``shift``
    How many elements to skip at each series' reference end, 0 or more.
``x_forward``, ``y_forward``
    True (the default) reads that series' window upward from index
    ``shift``; False reads it downward from index ``len - 1 - shift``, so
    that the last element comes first. Each series has its own direction.
``output``
    The statistic to return, by name or by number (see ``OUTPUTS``).

Series are lists, tuples or other sequences of numbers, or any object with
the buffer protocol (``array.array``, a NumPy array, a ``memoryview``). A
one-dimensional, contiguous buffer of doubles is passed to the library as
it is; anything else is copied into doubles first. NaN and infinite values
are passed on and give the results that the library defines for them.

Too few values are not an error: with fewer than 6 elements, or a window of
fewer than 2 pairs (a ``period`` below 2, or a ``shift`` that leaves at most
one pair), the library returns its guard result without looking at the
data, and so do these functions: -1.0 from ``pearson`` and ``kendall``, 0.0
from ``spearman`` (``GUARD_RESULTS``). These values can also be ordinary
results; tell them apart by the arguments. ``ValueError`` is raised for
arguments that no window can be taken from: series of different lengths, a
negative ``shift``, a series that is not one-dimensional, and an ``output``
that the measure does not have.

The library is looked up once, at the first call: at the path in the
environment variable ``DUOSTAT_LIBRARY`` when that is set, otherwise next
to this file. ``LibraryNotFoundError`` names every path that was tried.
"""

import ctypes
import operator
import os
import sys
from array import array

__all__ = [
    "GUARD_RESULTS",
    "LibraryNotFoundError",
    "OUTPUTS",
    "kendall",
    "library_path",
    "pearson",
    "spearman",
]

ENVIRONMENT_VARIABLE = "DUOSTAT_LIBRARY"

# The outputs of each measure, by the name that ``output`` accepts, with
# the number that the library takes for it.
_COMMON_OUTPUTS = {"coefficient": 0, "fisher_z": 1, "significance": 2}
OUTPUTS = {
    "pearson": dict(_COMMON_OUTPUTS),
    "kendall": dict(_COMMON_OUTPUTS, normal_score=3),
    "spearman": dict(
        _COMMON_OUTPUTS,
        squared_rank_diff_sum=3,
        expected_squared_rank_diff_sum=4,
        squared_rank_diff_z=5,
    ),
}

# What each measure returns for a window with too few values.
GUARD_RESULTS = {"pearson": -1.0, "kendall": -1.0, "spearman": 0.0}

# The exported function behind each measure.
_EXPORTS = {"pearson": "Pearson", "kendall": "Kendall", "spearman": "Spearman"}

_INT32_MIN = -(2**31)
_INT32_MAX = 2**31 - 1

# Buffer formats that are native doubles, passed without a copy.
_DOUBLE_FORMATS = {"d", "@d", "=d", "<d" if sys.byteorder == "little" else ">d"}


class LibraryNotFoundError(OSError):
    """The duostat shared library could not be found or loaded."""


def _library_names():
    if sys.platform == "win32":
        return ["duostat.dll"]
    if sys.platform == "darwin":
        return ["libduostat.dylib", "libduostat.1.dylib"]
    return ["libduostat.so", "libduostat.so.1"]


def _loader():
    # The Windows DLL's functions are __stdcall; everywhere else the
    # platform's one C convention applies.
    return ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL


_library = None
_library_path = None


def _load():
    global _library, _library_path
    if _library is not None:
        return _library
    load = _loader()
    tried = []
    configured = os.environ.get(ENVIRONMENT_VARIABLE)
    if configured:
        candidates = [(configured, "%s=%s" % (ENVIRONMENT_VARIABLE, configured))]
    else:
        here = os.path.dirname(os.path.abspath(__file__))
        candidates = [(os.path.join(here, name), None) for name in _library_names()]
    for path, label in candidates:
        label = label or path
        if not os.path.isfile(path):
            tried.append("%s (no such file)" % label)
            continue
        try:
            library = load(path)
        except OSError as error:
            tried.append("%s (cannot be loaded: %s)" % (label, error))
            continue
        _library, _library_path = library, path
        return library
    hint = (
        "set %s to the path of the library" % ENVIRONMENT_VARIABLE
        if not configured
        else "correct %s or unset it to use the library next to the module" % ENVIRONMENT_VARIABLE
    )
    raise LibraryNotFoundError("cannot load the duostat library; tried:\n  %s\n%s" % ("\n  ".join(tried), hint))


def library_path():
    """The path of the duostat library in use, loading it if need be."""
    _load()
    return _library_path


_functions = {}


def _function(measure):
    function = _functions.get(measure)
    if function is None:
        library = _load()
        name = _EXPORTS[measure]
        try:
            function = getattr(library, name)
        except AttributeError:
            raise LibraryNotFoundError("%s does not export %s" % (_library_path, name)) from None
        pointer = ctypes.POINTER(ctypes.c_double)
        function.argtypes = [
            pointer, ctypes.c_int32, pointer, ctypes.c_int32,
            ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
        ]
        function.restype = ctypes.c_double
        _functions[measure] = function
    return function


def _doubles(values, name):
    """The values as a ctypes array of doubles, sharing memory when possible."""
    try:
        view = memoryview(values)
    except TypeError:
        view = None
    if view is not None:
        with view:
            if view.ndim != 1:
                raise ValueError("%s must be one-dimensional, not of shape %s" % (name, view.shape))
            count = view.shape[0]
            if view.format in _DOUBLE_FORMATS and view.c_contiguous:
                if count == 0:
                    return (ctypes.c_double * 0)()
                if view.readonly:
                    return (ctypes.c_double * count).from_buffer_copy(view)
                # The caller's own memory, for the duration of the call.
                return (ctypes.c_double * count).from_buffer(values)
            try:
                items = view.tolist()
            except NotImplementedError:
                items = None  # a format memoryview cannot read: iterate the object
        if items is not None:
            values = items
    try:
        converted = array("d", values)
    except TypeError as error:
        raise TypeError("%s must be a sequence of numbers or a buffer: %s" % (name, error)) from None
    return (ctypes.c_double * len(converted)).from_buffer(converted)


def _output_number(measure, output):
    outputs = OUTPUTS[measure]
    if isinstance(output, str):
        if output in outputs:
            return outputs[output]
        owners = [other for other in OUTPUTS if output in OUTPUTS[other]]
        if owners:
            raise ValueError(
                "%s has no output %r (that is an output of %s); its outputs are %s"
                % (measure, output, " and ".join(owners), ", ".join(outputs))
            )
        raise ValueError("unknown output %r; %s's outputs are %s" % (output, measure, ", ".join(outputs)))
    if isinstance(output, bool):
        raise TypeError("output must be a name or a number, not a bool")
    try:
        number = operator.index(output)
    except TypeError:
        raise TypeError("output must be a name or a number, not %s" % type(output).__name__) from None
    if number not in outputs.values():
        raise ValueError(
            "%s has no output %d; its outputs are %s"
            % (measure, number, ", ".join("%d %s" % (value, key) for key, value in outputs.items()))
        )
    return number


def _call(measure, x, y, period, shift, x_forward, y_forward, output):
    number = _output_number(measure, output)
    shift = operator.index(shift)
    if shift < 0:
        raise ValueError("shift must be 0 or more, not %d" % shift)
    xs = _doubles(x, "x")
    ys = _doubles(y, "y")
    length = len(xs)
    if len(ys) != length:
        raise ValueError("x and y must have the same length, not %d and %d" % (length, len(ys)))
    if length > _INT32_MAX:
        raise ValueError("the series hold %d values, more than the library can take" % length)
    if period is None:
        period = length
    else:
        # The window never holds more than length - shift pairs, and every
        # period below 2 is too short, so clamping keeps the meaning.
        period = min(max(operator.index(period), _INT32_MIN), _INT32_MAX)
    # A shift at or past the end leaves no window: the guard result, as the
    # library gives it for length - shift <= 1.
    shift = min(shift, _INT32_MAX)
    return _function(measure)(
        xs, 1 if x_forward else 0, ys, 1 if y_forward else 0, length, shift, period, number
    )


def pearson(x, y, *, period=None, shift=0, x_forward=True, y_forward=True, output="coefficient"):
    """Pearson's product-moment correlation r of the window of x and y.

    Outputs: "coefficient" (0, r), "fisher_z" (1, the Fisher transform of
    r), "significance" (2, the two-sided Student-t probability of r with
    n - 2 degrees of freedom). Guard result for too few values: -1.0.
    """
    return _call("pearson", x, y, period, shift, x_forward, y_forward, output)


def kendall(x, y, *, period=None, shift=0, x_forward=True, y_forward=True, output="coefficient"):
    """Kendall's rank correlation tau-b of the window of x and y.

    Outputs: "coefficient" (0, tau), "fisher_z" (1), "significance" (2, the
    two-sided normal probability of tau), "normal_score" (3, the normal
    score of tau). Guard result for too few values: -1.0.
    """
    return _call("kendall", x, y, period, shift, x_forward, y_forward, output)


def spearman(x, y, *, period=None, shift=0, x_forward=True, y_forward=True, output="coefficient"):
    """Spearman's rank correlation rs, with the tie correction, of the window.

    Outputs: "coefficient" (0, rs), "fisher_z" (1), "significance" (2, the
    two-sided Student-t probability of rs), "squared_rank_diff_sum" (3, the
    sum of squared rank differences), "expected_squared_rank_diff_sum" (4,
    its expected value), "squared_rank_diff_z" (5, its z score). Guard
    result for too few values: 0.0.
    """
    return _call("spearman", x, y, period, shift, x_forward, y_forward, output)
