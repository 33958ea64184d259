"""Runs code in a fresh interpreter, in which the module is found only in
the folder a test names and loads the library the test names, if any."""
import os
import subprocess
import sys

import duostat


def run(code, package_parent, library=None):
    environment = dict(os.environ, PYTHONPATH=package_parent, PYTHONDONTWRITEBYTECODE="1")
    environment.pop(duostat.ENVIRONMENT_VARIABLE, None)
    if library is not None:
        environment[duostat.ENVIRONMENT_VARIABLE] = library
    return subprocess.run([sys.executable, "-c", code], env=environment, capture_output=True, text=True,
                          timeout=60)
