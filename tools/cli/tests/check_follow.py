#!/usr/bin/env python3
"""duostat --follow: each row's line as soon as the row is complete, the same
lines as --rolling over the whole file, and the state carried over a stop.

    check_follow.py WORK -- PROGRAM...

- standard input fed a row at a time: the row's line comes before the next
  row is sent (a row without its line end yet gives none), and the end of
  the input ends the run with status 0;
- a file that grows, followed with --state: stopped by SIGTERM, then
  started again on the same file, which has grown meanwhile: the second run
  skips the rows the state has counted and writes only the new ones, and the
  two runs' lines are --rolling's over the whole file; nothing but the state
  is left beside it;
- standard input stopped by SIGINT with --state, then the rest of the rows
  from a second run;
- a missing value under --missing raise: status 2, the line and column on
  standard error, the state of the rows before it written;
- a state file that is not one, or of other options: status 2, the state
  file untouched.
"""
import os
import select
import shutil
import signal
import subprocess
import sys
import time

TIMEOUT = 20.0
failures = []


class Stopped(Exception):
    """A case that cannot go on (its failure already recorded)."""


def fail(case, message):
    failures.append("%s: %s" % (case, message))


def stop(case, message):
    fail(case, message)
    raise Stopped()


def rows(count, start=0):
    """Data rows with ties, a missing cell now and then, x without spread
    in rows 20 to 33 (where the rules differ), and a label."""
    lines = []
    for i in range(start, start + count):
        x = "" if i % 17 == 5 else "3" if 20 <= i <= 33 else str((i * 7) % 11)
        y = str((i * 5) % 13 + (i % 3) * 0.25)
        lines.append("t%03d,%s,%s\n" % (i, x, y))
    return "".join(lines)


def rolling(program, path, options):
    """--rolling's CSV over the whole file: its header and its lines."""
    result = subprocess.run(program + ["--rolling"] + options + [path], capture_output=True, text=True,
                            timeout=TIMEOUT)
    if result.returncode != 0:
        raise RuntimeError("--rolling failed: " + result.stderr)
    return result.stdout.splitlines(keepends=True)


class Reader:
    """A process's standard output, line by line, with a deadline."""

    def __init__(self, process):
        self.process = process
        self.pending = b""

    def line(self, case, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                stop(case, "no line within %.0f s (have %r)" % (timeout, self.pending))
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    stop(case, "standard output ended early")
                self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode() + "\n"

    def nothing(self, case, wait=0.3):
        ready, _, _ = select.select([self.process.stdout], [], [], wait)
        if ready or self.pending:
            fail(case, "a line before its row was complete")

    def rest(self):
        out = self.process.stdout.read()
        text = (self.pending + out).decode()
        self.pending = b""
        return text.splitlines(keepends=True)


def ended(process, case, status, error_pattern=None):
    try:
        process.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        fail(case, "did not end")
        return
    stderr = process.stderr.read().decode()
    if process.returncode != status:
        fail(case, "status %s, not %s (stderr %r)" % (process.returncode, status, stderr))
    if error_pattern is not None and error_pattern not in stderr:
        fail(case, "stderr %r does not say %r" % (stderr, error_pattern))


started = []


def start(program, arguments, stdin=subprocess.PIPE):
    process = subprocess.Popen(program + arguments, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    started.append(process)
    return process


def compare(case, got, expected):
    if got != expected:
        for k, (a, b) in enumerate(zip(got, expected)):
            if a != b:
                fail(case, "line %d: %r, not --rolling's %r" % (k, a, b))
                return
        fail(case, "%d lines, not --rolling's %d" % (len(got), len(expected)))


def standard_input_row_by_row(program, work):
    case = "standard input"
    options = ["--period", "6", "--min-periods", "3", "--missing", "omit", "--label", "t", "--x", "x", "--y", "y"]
    data = "t,x,y\n" + rows(40)
    path = os.path.join(work, "stdin.csv")
    with open(path, "w") as f:
        f.write(data)
    expected = rolling(program, path, options)
    process = start(program, ["--follow"] + options + ["-"])
    reader = Reader(process)
    got = []
    lines = data.splitlines(keepends=True)
    process.stdin.write(lines[0].encode())
    process.stdin.flush()
    for k, line in enumerate(lines[1:]):
        if k == 3:
            # Half a row: no line until its line end comes.
            process.stdin.write(line[:4].encode())
            process.stdin.flush()
            reader.nothing(case)
            line = line[4:]
        process.stdin.write(line.encode())
        process.stdin.flush()
        for _ in range(2 if k == 0 else 1):  # the header with the first row
            got.append(reader.line(case))
    process.stdin.close()
    got += reader.rest()
    ended(process, case, 0)
    compare(case, got, expected)


def growing_file_with_state(program, work):
    case = "growing file"
    folder = os.path.join(work, "follow_state")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    path = os.path.join(folder, "feed.csv")
    state = os.path.join(folder, "feed.state")
    options = ["--period", "9", "--missing", "propagate", "--x", "2", "--y", "3", "--measure", "all", "--output",
               "all"]
    with open(path, "w") as f:
        f.write("t,x,y\n" + rows(30))
    process = start(program, ["--follow", "--state", state] + options + [path], stdin=subprocess.DEVNULL)
    reader = Reader(process)
    first = [reader.line(case) for _ in range(31)]
    with open(path, "a") as f:
        f.write(rows(20, 30)[:-7])
        f.flush()
        time.sleep(0.3)
        f.write(rows(20, 30)[-7:])
    first += [reader.line(case) for _ in range(20)]
    time.sleep(0.2)
    process.send_signal(signal.SIGTERM)
    first += reader.rest()
    ended(process, case, 0)
    if not os.path.exists(state):
        fail(case, "no state after SIGTERM")
        return
    with open(path, "a") as f:
        f.write(rows(15, 50))
    process = start(program, ["--follow", "--state", state] + options + [path], stdin=subprocess.DEVNULL)
    reader = Reader(process)
    second = [reader.line(case) for _ in range(15)]
    process.send_signal(signal.SIGINT)
    second += reader.rest()
    ended(process, case, 0)
    compare(case, first + second, rolling(program, path, options))
    left = sorted(os.listdir(folder))
    if left != ["feed.csv", "feed.state"]:
        fail(case, "the folder holds %s" % left)


def stopped_standard_input(program, work):
    case = "SIGINT"
    state = os.path.join(work, "sigint.state")
    if os.path.exists(state):
        os.remove(state)
    options = ["--period", "5", "--missing", "omit", "--measure", "kendall", "--output", "coefficient,p_value"]
    data = rows(25)
    path = os.path.join(work, "sigint.csv")
    with open(path, "w") as f:
        f.write(data)
    lines = data.splitlines(keepends=True)
    process = start(program, ["--follow", "--state", state, "--label", "1"] + options + ["-"])
    reader = Reader(process)
    got = []
    for line in lines[:12]:
        process.stdin.write(line.encode())
        process.stdin.flush()
    got = [reader.line(case) for _ in range(13)]
    process.send_signal(signal.SIGINT)
    got += reader.rest()
    ended(process, case, 0)
    second = subprocess.run(program + ["--follow", "--state", state, "--label", "1"] + options + ["-"],
                            input="".join(lines[12:]), capture_output=True, text=True, timeout=TIMEOUT)
    if second.returncode != 0:
        fail(case, "the second run: status %d, %s" % (second.returncode, second.stderr))
    compare(case, got + second.stdout.splitlines(keepends=True),
            rolling(program, path, ["--label", "1"] + options))


def raise_and_refusals(program, work):
    case = "raise"
    state = os.path.join(work, "raise.state")
    if os.path.exists(state):
        os.remove(state)
    data = "x,y\n1,2\n2,1\n3,3\n4,\n5,1\n"
    result = subprocess.run(program + ["--follow", "--period", "3", "--missing", "raise", "--state", state, "-"],
                            input=data, capture_output=True, text=True, timeout=TIMEOUT)
    if result.returncode != 2 or "<stdin>:5:3: column 2 (\"y\"): a missing value" not in result.stderr:
        fail(case, "status %d, stderr %r" % (result.returncode, result.stderr))
    if len(result.stdout.splitlines()) != 4:
        fail(case, "lines %r" % result.stdout)
    resumed = subprocess.run(program + ["--follow", "--period", "3", "--missing", "raise", "--state", state, "-"],
                             input="5,1\n", capture_output=True, text=True, timeout=TIMEOUT)
    if resumed.stdout.split(",")[0] != "3":
        fail(case, "the run from the state: %r %r" % (resumed.stdout, resumed.stderr))

    case = "state refused"
    for content, options in ((b"not a state", ["--period", "3"]), (None, ["--period", "4"])):
        if content is not None:
            with open(state, "wb") as f:
                f.write(content)
        with open(state, "rb") as f:
            before = f.read()
        result = subprocess.run(program + ["--follow", "--missing", "raise", "--state", state] + options + ["-"],
                                input="1,2\n", capture_output=True, text=True, timeout=TIMEOUT)
        with open(state, "rb") as f:
            after = f.read()
        if result.returncode != 2 or "not the state of a --follow run" not in result.stderr or before != after:
            fail(case, "status %d, stderr %r, state changed %s" % (result.returncode, result.stderr, before != after))


def main():
    if "--" not in sys.argv:
        sys.exit(__doc__)
    split = sys.argv.index("--")
    work, program = sys.argv[1], sys.argv[split + 1:]
    os.makedirs(work, exist_ok=True)
    for check in (standard_input_row_by_row, growing_file_with_state, stopped_standard_input, raise_and_refusals):
        try:
            check(program, work)
        except Stopped:
            pass
        for process in started:
            if process.poll() is None:
                process.kill()
                process.wait()
        started.clear()
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
