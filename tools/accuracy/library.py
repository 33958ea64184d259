"""The built native library, called through ctypes as a host calls it, and
the engine beside it for the engine's own Kendall statistics and for
Pearson's running mode (the export "PearsonRunning": the last window of a
rolling run of the window's own length)."""

import ctypes
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_PATH = os.path.join(ROOT, "build", "native", "bin", "libduostat.so")
ENGINE_PATH = os.path.join(ROOT, "build", "native", "bin", "libduostat_engine.so")

OUTPUT_NUMBERS = {
    "Coefficient": 0,
    "FisherZ": 1,
    "Significance": 2,
    "NormalScore": 3,
    "SquaredRankDiffSum": 3,
    "ExpectedSquaredRankDiffSum": 4,
    "SquaredRankDiffZ": 5,
}

# The engine's statistics (not library outputs), computed by DuostatWindow.
ENGINE_OUTPUT_NUMBERS = {
    "TieCorrectedZ": 100,
    "TieCorrectedSignificance": 101,
    "ExactSignificance": 102,
}
ENGINE_MEASURES = {"Pearson": 0, "Kendall": 1, "Spearman": 2}


class _Plan(ctypes.Structure):
    """DuostatPlan of duostat_engine.h."""
    _fields_ = [(name, ctypes.c_int32) for name in
                ("measure", "missing", "period", "minPeriods", "newestFirst", "threads", "rules", "mode")]
    _fields_ += [("progress", ctypes.c_void_p), ("progressContext", ctypes.c_void_p)]


class Library:
    def __init__(self, path=None):
        path = path or os.environ.get("DUOSTAT_LIBRARY") or DEFAULT_PATH
        if not os.path.exists(path):
            raise SystemExit(f"accuracy: {path} not found; build the native preset first")
        self.path = path
        self._dll = ctypes.CDLL(path)
        self._functions = {}
        for name in ("Pearson", "Kendall", "Spearman"):
            function = getattr(self._dll, name)
            function.argtypes = [
                ctypes.POINTER(ctypes.c_double), ctypes.c_int32,
                ctypes.POINTER(ctypes.c_double), ctypes.c_int32,
                ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
            ]
            function.restype = ctypes.c_double
            self._functions[name] = function

        self._engine = None

    def _engine_library(self):
        if self._engine is None:
            path = os.environ.get("DUOSTAT_ENGINE_LIBRARY") or ENGINE_PATH
            if not os.path.exists(path):
                raise SystemExit(f"accuracy: {path} not found; build the native preset first")
            engine = ctypes.CDLL(path)
            engine.DuostatWindow.argtypes = [
                ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
                ctypes.POINTER(ctypes.c_double), ctypes.c_int32, ctypes.POINTER(ctypes.c_double), ctypes.c_int32,
                ctypes.c_int64, ctypes.c_int64, ctypes.c_int64, ctypes.POINTER(ctypes.c_double), ctypes.c_void_p,
            ]
            engine.DuostatWindow.restype = ctypes.c_int32
            engine.DuostatRolling.argtypes = [
                ctypes.POINTER(_Plan), ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_double),
                ctypes.c_int64, ctypes.POINTER(ctypes.c_int32), ctypes.c_int32, ctypes.POINTER(ctypes.c_double),
                ctypes.c_void_p,
            ]
            engine.DuostatRolling.restype = ctypes.c_int32
            self._engine = engine
        return self._engine

    def _engine_window(self):
        return self._engine_library().DuostatWindow

    def _running(self, xs, ys, n, names):
        """Pearson's running mode on the window: statistic rules, propagate."""
        plan = _Plan(measure=0, missing=0, period=n, minPeriods=n, newestFirst=0, threads=1, rules=1, mode=1)
        numbers = (ctypes.c_int32 * len(names))(*(OUTPUT_NUMBERS[name] for name in names))
        results = (ctypes.c_double * (n * len(names)))()
        status = self._engine_library().DuostatRolling(ctypes.byref(plan), xs, ys, n, numbers, len(names), results,
                                                       None)
        if status != 0:
            raise SystemExit(f"accuracy: the engine's rolling run failed with status {status}")
        return {name: results[j * n + n - 1] for j, name in enumerate(names)}

    def outputs(self, export, x, y, names):
        """{output name: result} of one window, both series forward, shift 0:
        the export's outputs, and the engine's statistics from DuostatWindow."""
        n = len(x)
        xs = (ctypes.c_double * n)(*x)
        ys = (ctypes.c_double * n)(*y)
        if export == "PearsonRunning":
            return self._running(xs, ys, n, names)
        function = self._functions[export]
        results = {}
        for name in names:
            if name in ENGINE_OUTPUT_NUMBERS:
                value = ctypes.c_double()
                status = self._engine_window()(ENGINE_MEASURES[export], ENGINE_OUTPUT_NUMBERS[name], 0, xs, 1, ys, 1,
                                               n, 0, -1, ctypes.byref(value), None)
                results[name] = value.value if status == 0 else math.nan
            else:
                results[name] = function(xs, 1, ys, 1, n, 0, n, OUTPUT_NUMBERS[name])
        return results
