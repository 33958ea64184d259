#!/usr/bin/env python3
"""Runs a rolling run twice, with the progress bar shown from the start
(DUOSTAT_PROGRESS_AFTER=0): with standard error on a pseudo-terminal, where
the bar must appear (a count of positions and, while unfinished, the time
left) and be cleared at the end, and with standard error on a pipe, where
nothing at all may be written to it. The CSV must be the same both times.

    check_progress.py DATA.csv [EMULATOR ...] DUOSTAT

DUOSTAT is run through the cross-compiling emulator's command, when given.

Exits 0 when all holds, 1 otherwise. POSIX only (the pty module).
"""
import os
import pty
import re
import subprocess
import sys


def fail(message):
    print("check_progress: " + message, file=sys.stderr)
    sys.exit(1)


def main():
    data, program = sys.argv[1], sys.argv[2:]
    arguments = program + ["--rolling", "--period", "400", "--missing", "omit", "--measure", "all", "--output", "0",
                           "--jobs", "1", data]
    os.environ["DUOSTAT_PROGRESS_AFTER"] = "0"

    controller, terminal = pty.openpty()
    run = subprocess.Popen(arguments + ["-o", "on-terminal.csv"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=terminal)
    os.close(terminal)
    shown = b""
    while True:
        try:
            chunk = os.read(controller, 4096)
        except OSError:  # the terminal's other end is closed
            break
        if not chunk:
            break
        shown += chunk
    os.close(controller)
    if run.wait() != 0:
        fail("the run on a terminal failed: %r" % shown)
    text = shown.decode("utf-8", "replace")
    lines = [l for l in text.split("\r") if l.strip()]
    if not lines:
        fail("nothing was shown on the terminal (the run may have been too quick to need it)")
    bar = re.compile(r"^duostat: \[[#.]{30}\] \d+ of \d+ positions(, (about .+|under 1 s) left)? *$")
    for line in lines:
        if not bar.match(line):
            fail("not a progress line: %r" % line)
    # Updates come between the engine's pieces of work: with more than one,
    # the unfinished ones estimate the time left.
    if len(lines) > 1 and not any(" left" in line for line in lines[:-1]):
        fail("no estimate of the time left: %r" % lines)
    if not re.search(r"\r +\r$", text):
        fail("the bar is not cleared at the end: %r" % text[-80:])

    piped = subprocess.run(arguments + ["-o", "on-pipe.csv"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if piped.returncode != 0 or piped.stderr:
        fail("the run with standard error on a pipe wrote %r (status %d)" % (piped.stderr, piped.returncode))
    with open("on-terminal.csv", "rb") as a, open("on-pipe.csv", "rb") as b:
        if a.read() != b.read():
            fail("the CSV differs with the progress bar shown")
    print("check_progress: %d progress lines on the terminal, none on a pipe" % len(lines))


main()
