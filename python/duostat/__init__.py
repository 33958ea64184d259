"""Association between two numeric series: Pearson, Kendall and Spearman.

A thin layer over the duostat shared library (``libduostat.so``, or
``duostat.dll`` on Windows), through ``ctypes`` only::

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

``rolling`` computes one measure at every shift 0 .. len - 1 at once, the
values a host indicator gets at every bar, bit for bit what one call per
shift returns::

    >>> r = duostat.rolling([1, 2, 3, 4, 5, 6, 7], [1, 3, 2, 5, 4, 6, 6], 5, measure="kendall")
    >>> float(r[0]), float(r[2])
    (0.5999999999999999, 0.7378647873726218)

It returns a NumPy array when NumPy is installed, a list otherwise, and a
pandas Series on the index of ``x`` when ``x`` is a Series. The loop runs in
a small native helper beside the library (``libduostat_rolling.so``,
``duostat_rolling.dll``), over ``jobs`` threads (default: every core that
the process may use).

The library is looked up once, at the first call: at the path in the
environment variable ``DUOSTAT_LIBRARY`` when that is set, otherwise next
to this file (on Windows, ``duostat.dll`` next to this file, then in the
folder named after the interpreter's architecture, ``x86``, ``x64`` or
``arm64``, so that one folder can serve 32- and 64-bit interpreters). A
library built for another architecture than the interpreter's is not
loaded: the error names both. The rolling helper is looked up beside the
library in use, then next to this file. ``LibraryNotFoundError`` names
every path that was tried.
"""

import ctypes
import operator
import os
import struct
import sys
import sysconfig
from array import array

__all__ = [
    "GUARD_RESULTS",
    "LibraryNotFoundError",
    "OUTPUTS",
    "kendall",
    "library_path",
    "pearson",
    "rolling",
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


# What a binary's header says it was built for: ("pe" or "elf", its word
# size in bits, the architecture's usual name on that system).
_PE_MACHINES = {0x014C: "x86", 0x8664: "x64", 0xAA64: "arm64", 0x01C4: "arm"}
_ELF_MACHINES = {3: "x86", 62: "x86-64", 183: "aarch64", 40: "arm", 243: "riscv", 21: "ppc64", 22: "s390x"}
_KINDS = {"pe": "DLL", "elf": "shared library"}
# Python's name for a Windows build, as sysconfig gives it.
_WINDOWS_PLATFORMS = {
    "win32": ("pe", 32, "x86"),
    "win-amd64": ("pe", 64, "x64"),
    "win-arm64": ("pe", 64, "arm64"),
    "win-arm32": ("pe", 32, "arm"),
}


def _binary_architecture(path):
    """("pe" or "elf", bits, architecture) from the file's header; None for anything else.

    A PE file (DLL, EXE) has "MZ" at 0, the offset of its "PE\\0\\0"
    signature at 0x3C, the Machine field after the signature and, 20 bytes
    further, the optional header's magic (0x10B PE32, 0x20B PE32+). An ELF
    file has its class (1: 32-bit, 2: 64-bit) and byte order in e_ident and
    e_machine at offset 18.
    """
    try:
        with open(path, "rb") as stream:
            head = stream.read(64)
            if head[:2] == b"MZ" and len(head) == 64:
                stream.seek(struct.unpack_from("<I", head, 0x3C)[0])
                header = stream.read(26)
                if len(header) < 26 or header[:4] != b"PE\0\0":
                    return None
                machine, = struct.unpack_from("<H", header, 4)
                magic, = struct.unpack_from("<H", header, 24)
                bits = {0x10B: 32, 0x20B: 64}.get(magic)
                if bits is None:
                    return None
                return ("pe", bits, _PE_MACHINES.get(machine, "machine 0x%04X" % machine))
    except OSError:
        return None
    if head[:4] == b"\x7fELF" and len(head) >= 20 and head[4] in (1, 2) and head[5] in (1, 2):
        machine, = struct.unpack_from("<H" if head[5] == 1 else ">H", head, 18)
        return ("elf", 32 if head[4] == 1 else 64, _ELF_MACHINES.get(machine, "machine %d" % machine))
    return None


def _process_architecture():
    """The architecture of this interpreter, as _binary_architecture names it; None when unknown."""
    if sys.platform == "win32":
        known = _WINDOWS_PLATFORMS.get(sysconfig.get_platform())
        if known is None and struct.calcsize("P") in (4, 8):
            known = _WINDOWS_PLATFORMS["win32" if struct.calcsize("P") == 4 else "win-amd64"]
        return known
    if sys.platform.startswith("linux"):
        # The running program itself, whatever its name or launcher.
        return _binary_architecture("/proc/self/exe") or _binary_architecture(sys.executable)
    return None


def _describe(architecture):
    form, bits, name = architecture
    return "a %d-bit (%s) %s" % (bits, name, _KINDS[form])


def _architecture_problem(path, process):
    """Why the binary at path cannot be loaded into a process of the given architecture, or None."""
    found = _binary_architecture(path)
    if found is None or process is None or found == process:
        return None
    name = os.path.basename(path)
    if found[0] != process[0]:
        return "%s is %s, not %s" % (name, _describe(found), "a Windows DLL" if process[0] == "pe" else "a shared library")
    return "%s is %s but this Python is %d-bit (%s)" % (name, _describe(found), process[1], process[2])


def _library_names():
    if sys.platform == "win32":
        return ["duostat.dll"]
    if sys.platform == "darwin":
        return ["libduostat.dylib", "libduostat.1.dylib"]
    return ["libduostat.so", "libduostat.so.1"]


def _rolling_names():
    if sys.platform == "win32":
        return ["duostat_rolling.dll"]
    if sys.platform == "darwin":
        return ["libduostat_rolling.dylib"]
    return ["libduostat_rolling.so"]


def _beside(folder, names):
    """Where to look for the named files in folder: the folder itself, and
    on Windows the subfolder of the interpreter's architecture."""
    places = [folder]
    process = _process_architecture()
    if sys.platform == "win32" and process is not None:
        places.append(os.path.join(folder, process[2]))
    return [os.path.join(place, name) for place in places for name in names]


def _loader():
    # The Windows DLL's functions are __stdcall; everywhere else the
    # platform's one C convention applies.
    return ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL


def _load_first(candidates, load, tried):
    """The first of the (path, label) candidates that loads, as (library, path); None if none does.

    Each candidate that fails adds its reason to tried: missing, built for
    another architecture than this interpreter, or refused by the loader.
    Returns also whether any of them was of another architecture.
    """
    process = _process_architecture()
    mismatched = False
    for path, label in candidates:
        label = label or path
        if not os.path.isfile(path):
            tried.append("%s (no such file)" % label)
            continue
        problem = _architecture_problem(path, process)
        if problem is not None:
            tried.append("%s (%s)" % (label, problem))
            mismatched = True
            continue
        try:
            return (load(path), path), mismatched
        except OSError as error:
            tried.append("%s (cannot be loaded: %s)" % (label, error))
    return None, mismatched


def _architecture_hint(what):
    process = _process_architecture()
    return "\nthis Python is %d-bit (%s): it needs %s built for %s" % (process[1], process[2], what, process[2])


_library = None
_library_path = None


def _load():
    global _library, _library_path
    if _library is not None:
        return _library
    tried = []
    configured = os.environ.get(ENVIRONMENT_VARIABLE)
    if configured:
        candidates = [(configured, "%s=%s" % (ENVIRONMENT_VARIABLE, configured))]
    else:
        here = os.path.dirname(os.path.abspath(__file__))
        candidates = [(path, None) for path in _beside(here, _library_names())]
    loaded, mismatched = _load_first(candidates, _loader(), tried)
    if loaded is not None:
        _library, _library_path = loaded
        return _library
    hint = (
        "set %s to the path of the library" % ENVIRONMENT_VARIABLE
        if not configured
        else "correct %s or unset it to use the library next to the module" % ENVIRONMENT_VARIABLE
    )
    if mismatched:
        hint += _architecture_hint("the duostat library")
    raise LibraryNotFoundError("cannot load the duostat library; tried:\n  %s\n%s" % ("\n  ".join(tried), hint))


def library_path():
    """The path of the duostat library in use, loading it if need be."""
    _load()
    return _library_path


_rolling = None
_rolling_helper_path = None


def _rolling_function():
    """The helper's loop, loaded beside the library in use or else next to this file."""
    global _rolling, _rolling_helper_path
    if _rolling is not None:
        return _rolling
    _load()
    here = os.path.dirname(os.path.abspath(__file__))
    paths = []
    for folder in (os.path.dirname(os.path.abspath(_library_path)), here):
        for path in _beside(folder, _rolling_names()):
            if path not in paths:
                paths.append(path)
    tried = []
    loaded, mismatched = _load_first([(path, None) for path in paths], ctypes.CDLL, tried)
    if loaded is None:
        raise LibraryNotFoundError(
            "cannot load duostat's rolling helper, which duostat.rolling needs beside the library; tried:\n  %s%s"
            % ("\n  ".join(tried), _architecture_hint("the helper") if mismatched else ""))
    helper, path = loaded
    try:
        function = helper.DuostatRolling
    except AttributeError:
        raise LibraryNotFoundError("%s does not export DuostatRolling" % path) from None
    pointer = ctypes.POINTER(ctypes.c_double)
    function.argtypes = [
        ctypes.c_void_p, pointer, ctypes.c_int32, pointer, ctypes.c_int32,
        ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, pointer, ctypes.c_int32,
    ]
    function.restype = None
    _rolling, _rolling_helper_path = function, path
    return function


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
        # A pandas Series and other array-likes: through NumPy, which hands
        # over their doubles without a copy where it can.
        numpy = _numpy() if hasattr(values, "__array__") else None
        if numpy is not None:
            try:
                values = numpy.asarray(values)
                view = memoryview(values)
            except (TypeError, ValueError):
                view = None  # e.g. dates: iterated below, and refused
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
    xs, ys, length, period = _series(x, y, period)
    # A shift at or past the end leaves no window: the guard result, as the
    # library gives it for length - shift <= 1.
    shift = min(shift, _INT32_MAX)
    return _function(measure)(
        xs, 1 if x_forward else 0, ys, 1 if y_forward else 0, length, shift, period, number
    )


def _series(x, y, period):
    """Both series as doubles, their length and the period as the library takes them."""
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
    return xs, ys, length, period


_NOT_LOADED = object()
_numpy_module = _NOT_LOADED


def _numpy():
    """NumPy when it is installed, else None; imported at the first need only."""
    global _numpy_module
    if _numpy_module is _NOT_LOADED:
        try:
            import numpy
        except ImportError:
            numpy = None
        _numpy_module = numpy
    return _numpy_module


def _usable_cores():
    """The number of cores this process may run on."""
    counted = getattr(os, "process_cpu_count", None)  # Python 3.13
    if counted is not None:
        return counted() or 1
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0)) or 1
    return os.cpu_count() or 1


def _job_count(jobs):
    if jobs is None:
        return _usable_cores()
    if isinstance(jobs, bool):
        raise TypeError("jobs must be a number or None, not a bool")
    try:
        jobs = operator.index(jobs)
    except TypeError:
        raise TypeError("jobs must be a number or None, not %s" % type(jobs).__name__) from None
    if jobs < 1:
        raise ValueError("jobs must be 1 or more, not %d" % jobs)
    return min(jobs, _INT32_MAX)


def rolling(x, y, period, measure="pearson", output="coefficient", x_forward=True, y_forward=True, jobs=None):
    """One measure at every shift 0 .. len(x) - 1 of x and y, as a host gets it bar by bar.

    Element s of the result is bit for bit ``measure(x, y, period=period,
    shift=s, x_forward=x_forward, y_forward=y_forward, output=output)``:
    with forward series (a host's newest-first arrays) the window whose
    newest value is element s; with both series backward (a file in time
    order, oldest first) the window whose newest value is s elements before
    the last. Near the far end the windows hold fewer than ``period`` pairs,
    and the last one (or more, for short series) gives the guard result.

    ``measure`` is "pearson", "kendall" or "spearman"; ``output`` a name or
    number of that measure's outputs (``OUTPUTS``); ``period`` as for the
    single calls (``None``: every pair after the shift). The shifts are
    spread over ``jobs`` threads, by default as many as the process has
    cores; the result does not depend on it.

    Returns the values by shift: a NumPy array of doubles when NumPy is
    installed, else a list of floats. When x is a pandas Series, returns a
    Series on x's index in which each value stands at the label of its
    window's newest element of x: in shift order for a forward x, in x's
    own order (the last row first in shift order) for a backward one, so
    that with both series backward each row of a file in time order gets
    the window of the ``period`` rows that end there. y is taken by
    position, whatever its index. Raises ValueError and TypeError as the
    single calls do, and for an unknown measure or a jobs below 1.
    """
    if not isinstance(measure, str) or measure not in _EXPORTS:
        raise ValueError("unknown measure %r; the measures are %s" % (measure, ", ".join(_EXPORTS)))
    number = _output_number(measure, output)
    threads = _job_count(jobs)
    index = _pandas_index(x)
    xs, ys, length, period = _series(x, y, period)
    export = _function(measure)
    loop = _rolling_function()
    numpy = _numpy()
    if numpy is not None:
        results = numpy.empty(length)
    else:
        results = array("d", bytes(8 * length))
    if length > 0:
        loop(ctypes.cast(export, ctypes.c_void_p), xs, 1 if x_forward else 0, ys, 1 if y_forward else 0,
             length, period, number, (ctypes.c_double * length).from_buffer(results), threads)
    if index is not None:
        # Each value labelled by the window's newest element of x: x[s] for
        # a forward x, x[len - 1 - s] for a backward one, so that the values
        # line up with x's rows either way.
        return sys.modules["pandas"].Series(results if x_forward else results[::-1].copy(), index=index)
    return results if numpy is not None else results.tolist()


def _pandas_index(values):
    """The index of a pandas Series, else None (without importing pandas)."""
    pandas = sys.modules.get("pandas")
    if pandas is not None and isinstance(values, pandas.Series):
        return values.index
    return None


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
