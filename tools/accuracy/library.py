"""The built native library, called through ctypes as a host calls it."""

import ctypes
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_PATH = os.path.join(ROOT, "build", "native", "bin", "libduostat.so")

OUTPUT_NUMBERS = {
    "Coefficient": 0,
    "FisherZ": 1,
    "Significance": 2,
    "NormalScore": 3,
    "SquaredRankDiffSum": 3,
    "ExpectedSquaredRankDiffSum": 4,
    "SquaredRankDiffZ": 5,
}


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

    def outputs(self, export, x, y, names):
        """{output name: result} of one window, both series forward, shift 0."""
        n = len(x)
        xs = (ctypes.c_double * n)(*x)
        ys = (ctypes.c_double * n)(*y)
        function = self._functions[export]
        return {name: function(xs, 1, ys, 1, n, 0, n, OUTPUT_NUMBERS[name]) for name in names}
