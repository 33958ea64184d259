#!/usr/bin/env python3
"""Runs the engine's differential tests under each kernel form this machine
has: the engine's suite, and the Python package's rolling, matrix and Kendall
statistics tests through the native build (with NumPy and pandas, as the
native suites run them), each with DUOSTAT_ENGINE_KERNELS naming the form.
Each run must pass and must have used that form: the engine's suite checks
its table's "kernel" against the request itself (Table.*), and the Python
run reads the table of the engine it loaded once its tests are done.

    kernel_forms.py BUILD_DIR     (build/native)

Exits 1 when a run fails or ran another form.
"""
import ctypes
import json
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
PYTHON_TESTS = ["test_rolling", "test_matrix", "test_kendall_statistics"]

# Run in the child interpreter: the tests, then the form its engine ran.
CHILD = """
import ctypes, json, sys, unittest
sys.path.insert(0, sys.argv[1])
from duostat import _native
suite = unittest.defaultTestLoader.loadTestsFromNames(sys.argv[3:])
result = unittest.TextTestRunner(verbosity=0).run(suite)
engine = ctypes.CDLL(_native.engine_path())
engine.DuostatEngineTableJson.restype = ctypes.c_char_p
kernel = json.loads(engine.DuostatEngineTableJson())["kernel"]
if kernel != sys.argv[2]:
    print("the Python tests ran the %s form, not %s" % (kernel, sys.argv[2]))
sys.exit(0 if result.wasSuccessful() and kernel == sys.argv[2] else 1)
"""


def cache_value(build, name):
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    return ""


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    binaries = build / "bin"
    engine = ctypes.CDLL(str(binaries / "libduostat_engine.so"))
    engine.DuostatEngineTableJson.restype = ctypes.c_char_p
    forms = [k["name"] for k in json.loads(engine.DuostatEngineTableJson())["kernels"] if k["available"]]
    python = cache_value(build, "DUOSTAT_NUMPY_PYTHON") or cache_value(build, "Python3_EXECUTABLE")
    failed = []
    for form in forms:
        environment = dict(os.environ, DUOSTAT_ENGINE_KERNELS=form, DUOSTAT_LIBRARY=str(binaries / "libduostat.so"),
                           PYTHONPATH=str(ROOT / "python"), PYTHONDONTWRITEBYTECODE="1",
                           DUOSTAT_TEST_REQUIRE_NUMPY="1", DUOSTAT_TEST_SOURCE_DIR=str(ROOT))
        runs = [("the engine's suite", [str(binaries / "duostat_engine_tests"), "--gtest_brief=1"]),
                ("the Python tests", [python, "-c", CHILD, str(ROOT / "python" / "tests"), form] + PYTHON_TESTS)]
        for what, command in runs:
            done = subprocess.run(command, env=environment, capture_output=True, text=True)
            if done.returncode != 0:
                print(done.stdout[-3000:] + done.stderr[-3000:])
                print(f"{form}: {what} failed")
                failed.append(form)
            else:
                print(f"{form}: {what} passed")
    print(f"kernel forms run: {', '.join(forms)}" + (f"; failed: {', '.join(failed)}" if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
