#!/usr/bin/env python3
"""Checks that the engine reaches the library's internals only through their
seam: no file of engine/ (nor the engine's fuzzer) includes a header of src/
other than src/engine_seam.h, whether by a path on the include path
("measures/window.h") or a relative one ("../../src/numeric/elementary.h").
Prints each other include with its file and line, and exits 1 when there is
one.
"""
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCES = ROOT / "src"
SEAM = SOURCES / "engine_seam.h"
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def engine_files():
    listed = subprocess.run(["git", "ls-files", "engine", "fuzz/engine_fuzzer.cpp"], cwd=ROOT, check=True,
                            capture_output=True, text=True).stdout.split()
    return [ROOT / name for name in listed if re.search(r"\.(c|cc|cpp|h|hpp|inc)$", name)]


def library_header(path, included):
    """The header of src/ that `included` names from `path`, or None: the
    file beside the includer first (quoted includes), then src/ on the
    include path."""
    for base in (path.parent, SOURCES):
        candidate = (base / included).resolve()
        if candidate.is_file():
            return candidate if SOURCES in candidate.parents else None
    return None


def main():
    wrong = []
    files = engine_files()
    for path in files:
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            header = library_header(path, match.group(1))
            if header is not None and header != SEAM:
                wrong.append(f"{path.relative_to(ROOT)}:{number}: includes {header.relative_to(ROOT)};"
                             " the engine takes the library's internals from src/engine_seam.h alone")
    for message in wrong:
        print(message)
    if wrong:
        return 1
    print(f"{len(files)} files of the engine include nothing of src/ but src/engine_seam.h")
    return 0


if __name__ == "__main__":
    sys.exit(main())
