#!/usr/bin/env python3
"""Checks docs/layout.md, the map of the source, against the tree.

Every file that git tracks must be named on the map, and every name on the
map must be a file or folder of the tree. Prints what is missing on either
side with how to put it right, and exits 1 when anything is.

How the map names paths: an entry is a bullet that begins with one or more
names in backticks (each possibly a link), separated by commas or "and",
and ends its names with a colon; the role follows. Backticks after the
colon are prose and name nothing.

    - `src/support/`: the ground floor ...
      - `target.h`, `scratch.h`: ...        (inside src/support/)
    - `fuzz/corpus/*`: the seed inputs ...  (every file directly in it)

A name ending in '/' is a folder: it names no file itself, and the bullets
nested under it name theirs inside it. Every other name is taken from the
root of the tree, or from the nearest enclosing folder. A name with '*',
'?' or '[' is a pattern, matched part by part ('*' never crosses a '/'),
and covers every file it matches; it must match at least one.
"""
import fnmatch
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
MAP = ROOT / "docs" / "layout.md"
MAP_NAME = "docs/layout.md"

BULLET = re.compile(r"^(\s*)[-*] (.*)$")
# One name at the head of a bullet: `name` or [`name`](link).
NAME = r"(?:\[`[^`]+`\]\([^)]*\)|`[^`]+`)"
HEAD = re.compile(rf"^({NAME}(?:(?:, | and |, and ){NAME})*):")


def tracked_files():
    result = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{MAP_NAME}: cannot list the tree's files with git ls-files: {result.stderr.strip()}")
    return set(filter(None, result.stdout.split("\0")))


def bullets(text):
    """(line number, indent, text) of every bullet outside code blocks, its
    continuation lines joined to it."""
    found = []
    in_code = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("```"):
            in_code = not in_code
            continue
        if in_code:
            continue
        m = BULLET.match(line)
        if m:
            found.append([number, len(m.group(1)), m.group(2)])
        elif found and line.strip() and line.startswith(" "):
            found[-1][2] += " " + line.strip()
        elif not line.strip():
            continue
        else:
            found.append([number, -1, ""])  # prose ends the nesting of the bullets before it
    return found


def entries(text):
    """(line number, path as the map names it, path from the root) of every name on the map."""
    named = []
    folders = []  # (indent, folder) of the enclosing folder entries
    for number, indent, body in bullets(text):
        while folders and folders[-1][0] >= indent:
            folders.pop()
        m = HEAD.match(body) if indent >= 0 else None
        if not m:
            continue
        base = folders[-1][1] if folders else ""
        for name in re.findall(r"`([^`]+)`", m.group(1)):
            path = base + name
            named.append((number, name, path))
            if path.endswith("/"):
                folders.append((indent, path))
    return named


def is_pattern(path):
    return any(c in path for c in "*?[")


def matches(pattern, path):
    parts, pattern_parts = path.split("/"), pattern.split("/")
    return len(parts) == len(pattern_parts) and all(fnmatch.fnmatchcase(p, q) for p, q in zip(parts, pattern_parts))


def check(files, named):
    """The problems, as lines to print: names that match nothing, then files not on the map."""
    problems = []
    folders = {str(parent) + "/" for f in files for parent in pathlib.PurePosixPath(f).parents if str(parent) != "."}
    covered = set()
    for number, name, path in named:
        if path.endswith("/"):
            if path not in folders:
                problems.append(f"{MAP_NAME}:{number}: `{name}` ({path}) is no folder of the tree: "
                                f"remove the line or correct the name")
        elif is_pattern(path):
            hits = {f for f in files if matches(path, f)}
            if not hits:
                problems.append(f"{MAP_NAME}:{number}: `{name}` ({path}) matches no file of the tree: "
                                f"remove the line or correct the pattern")
            covered |= hits
        elif path in files:
            covered.add(path)
        else:
            problems.append(f"{MAP_NAME}:{number}: `{name}` ({path}) is no file that git tracks: "
                            f"remove the line, correct the name, or `git add` the file")
    folder_lines = {path: number for number, _, path in named if path.endswith("/")}
    missing = {}
    for path in sorted(files - covered):
        missing.setdefault(str(pathlib.PurePosixPath(path).parent), []).append(path)
    for folder, paths in missing.items():
        prefix = "" if folder == "." else folder + "/"
        parent = next((f for f in [prefix] + [str(p) + "/" for p in pathlib.PurePosixPath(prefix).parents]
                       if f in folder_lines), None)
        where = f"under the bullet of `{parent}` (line {folder_lines[parent]})" if parent else "at the root"
        start = len(parent) if parent else 0
        if len(paths) == 1:
            problems.append(f"{paths[0]}: not on the map: add a line for it to {MAP_NAME} {where} "
                            f"as `{paths[0][start:]}`, with its role")
            continue
        names = ", ".join(p[len(prefix):] for p in paths)
        whole = not any(f.startswith(prefix) and "/" not in f[len(prefix):] for f in covered)
        pattern = f", or one for the pattern `{prefix[start:]}*` if one role fits them all" if whole else ""
        problems.append(f"{prefix}: {len(paths)} files not on the map ({names}): add a line for each to "
                        f"{MAP_NAME} {where}, with its role{pattern}")
    return problems


def main():
    files = tracked_files()
    named = entries(MAP.read_text(encoding="utf-8"))
    problems = check(files, named)
    for line in problems:
        print(line)
    print(f"{MAP_NAME}: {len(files)} tracked files, {len(named)} names on the map, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
