#!/usr/bin/env python3
"""The program's result files are replaced whole or not at all.

    check_atomic_output.py WORK DATA BAD [--posix] -- PROGRAM...

In folders under WORK that hold old versions of the targets: a successful
run (rolling with a chart, matrix with a heatmap) replaces them; a run that
fails (a bad number in BAD, a missing value under --missing raise in DATA, a
chart that cannot be written) leaves them byte for byte; with --signals, a
run stopped by SIGTERM, SIGINT or SIGHUP while it is writing its CSV leaves
them too and ends with the signal. After every run the folder holds nothing
but what it held before (no temporary) and the new results. With --posix
(Linux: it sends the signals), also a target that is a symbolic link (the
file it leads to is replaced, the link stays) and one that is a device
(/dev/stdout, written as it streams).
"""
import os
import shutil
import signal
import subprocess
import sys
import time

OLD_CSV = b"old,csv\n1,2\n"
OLD_SVG = b"<svg>old</svg>\n"
STOPS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)

failures = []


def fail(case, message):
    failures.append(f"{case}: {message}")


def fresh_folder(work, name):
    folder = os.path.join(work, "atomic", name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for target, content in (("out.csv", OLD_CSV), ("out.svg", OLD_SVG)):
        with open(os.path.join(folder, target), "wb") as f:
            f.write(content)
    return folder


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_untouched(case, folder, extra=()):
    if read(os.path.join(folder, "out.csv")) != OLD_CSV:
        fail(case, "out.csv was changed")
    if read(os.path.join(folder, "out.svg")) != OLD_SVG:
        fail(case, "out.svg was changed")
    left = sorted(set(os.listdir(folder)) - {"out.csv", "out.svg", *extra})
    if left:
        fail(case, f"left behind: {left}")


def default_stops():
    # A run started with a signal ignored keeps ignoring it: the test's
    # parents must not decide what the program does.
    for stop in STOPS:
        signal.signal(stop, signal.SIG_DFL)


def run(program, arguments, folder):
    return subprocess.run(program + arguments, cwd=folder, capture_output=True, preexec_fn=default_stops)


def successes(program, data):
    cases = [
        ("rolling", ["--rolling", "--period", "5", "--min-periods", "2", "--missing", "omit", "--x", "x", "--y", "y"],
         b"row,Pearson.Coefficient"),
        ("matrix", ["--matrix", "--csv", "--missing", "omit", "--columns", "x,y,z"], b"output,column,x,y,z\n"),
    ]
    for name, arguments, header in cases:
        case = f"success {name}"
        folder = fresh_folder(work, name)
        done = run(program, arguments + ["-o", "out.csv", "--svg", "out.svg", data], folder)
        if done.returncode != 0:
            fail(case, f"exit status {done.returncode}: {done.stderr.decode(errors='replace')}")
            continue
        if not read(os.path.join(folder, "out.csv")).startswith(header):
            fail(case, "out.csv is not the new result")
        if b"<svg xmlns=" not in read(os.path.join(folder, "out.svg"))[:200]:
            fail(case, "out.svg is not the new chart")
        left = sorted(set(os.listdir(folder)) - {"out.csv", "out.svg"})
        if left:
            fail(case, f"left behind: {left}")


def errors(program, data, bad):
    cases = [
        ("bad number", ["--rolling", "--period", "2", "--svg", "out.svg", bad], b'"six" is not a number'),
        ("missing under raise", ["--rolling", "--period", "5", "--missing", "raise", "--x", "x", "--y", "y", "--svg",
                                 "out.svg", data], b"a missing value (--missing raise stops at the first)"),
        ("missing under raise in the matrix", ["--matrix", "--csv", "--missing", "raise", "--svg", "out.svg", data],
         b"a missing value (--missing raise stops at the first)"),
        ("missing under raise in the window", ["--shift", "6", "--period", "10", "--missing", "raise", "--x", "x",
                                               "--y", "y", data],
         b"a missing value (--missing raise stops at the first)"),
    ]
    for name, arguments, message in cases:
        case = f"error {name}"
        folder = fresh_folder(work, name.replace(" ", "_"))
        done = run(program, ["-o", "out.csv"] + arguments, folder)
        if done.returncode != 2 or message not in done.stderr:
            fail(case, f"exit status {done.returncode}, {done.stderr!r}")
        check_untouched(case, folder)
    # The chart's folder does not exist: the CSV that could be written is
    # not replaced either.
    case = "error chart unwritable"
    folder = fresh_folder(work, "chart_unwritable")
    done = run(program, ["--rolling", "--period", "5", "-o", "out.csv", "--svg", "none/out.svg", data], folder)
    if done.returncode != 2 or b"none/out.svg: cannot write" not in done.stderr:
        fail(case, f"exit status {done.returncode}, {done.stderr!r}")
    check_untouched(case, folder)


def long_series(path, rows):
    # Enough rows that every output of every measure takes a good part of a
    # second to write on one thread.
    with open(path, "w") as f:
        f.write("x,y\n")
        f.write("".join(f"{(i * 7919) % 1009 * 0.25},{(i * 104729) % 997 * 0.5 + i % 7}\n" for i in range(rows)))


def stops(program):
    folder = fresh_folder(work, "stops")
    long_series(os.path.join(folder, "long.csv"), 1_500_000)
    arguments = ["--rolling", "--period", "20", "--measure", "all", "--output", "all", "--window-columns", "-j", "1",
                 "-o", "out.csv", "--svg", "out.svg", "long.csv"]
    for stop in STOPS:
        case = f"stopped by {stop.name}"
        process = subprocess.Popen(program + arguments, cwd=folder, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, preexec_fn=default_stops)
        # Wait until the CSV's temporary holds a megabyte: the run is then
        # in the middle of writing it.
        caught = False
        deadline = time.monotonic() + 60
        while process.poll() is None and time.monotonic() < deadline:
            sizes = [os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder)
                     if n.startswith(".out.csv.") and os.path.exists(os.path.join(folder, n))]
            if sizes and max(sizes) >= 1 << 20:
                process.send_signal(stop)
                caught = True
                break
            time.sleep(0.002)
        status = process.wait()
        if not caught:
            fail(case, f"the run ended (status {status}) before it was caught writing: give it more rows")
            continue
        if status != -stop:
            fail(case, f"exit status {status}, expected the signal's")
        check_untouched(case, folder, extra={"long.csv"})


def links_and_devices(program, data):
    case = "symbolic link"
    folder = fresh_folder(work, "link")
    os.makedirs(os.path.join(folder, "real"))
    os.rename(os.path.join(folder, "out.csv"), os.path.join(folder, "real", "out.csv"))
    os.symlink(os.path.join("real", "out.csv"), os.path.join(folder, "out.csv"))
    done = run(program, ["--matrix", "--csv", "-o", "out.csv", data], folder)
    if done.returncode != 0:
        fail(case, f"exit status {done.returncode}: {done.stderr!r}")
    elif not os.path.islink(os.path.join(folder, "out.csv")):
        fail(case, "the link was replaced by a file")
    elif not read(os.path.join(folder, "real", "out.csv")).startswith(b"output,column,"):
        fail(case, "the file that the link leads to is not the new result")
    elif sorted(os.listdir(os.path.join(folder, "real"))) != ["out.csv"]:
        fail(case, f"left behind: {os.listdir(os.path.join(folder, 'real'))}")

    case = "device"
    done = run(program, ["--matrix", "--csv", "-o", "/dev/stdout", data], work)
    if done.returncode != 0 or not done.stdout.startswith(b"output,column,"):
        fail(case, f"exit status {done.returncode}, standard output {done.stdout[:40]!r}")


if __name__ == "__main__":
    split = sys.argv.index("--")
    options, program = sys.argv[1:split], sys.argv[split + 1:]
    work, data, bad = (os.path.abspath(p) for p in options[:3])
    successes(program, data)
    errors(program, data, bad)
    if "--posix" in options[3:]:
        links_and_devices(program, data)
        stops(program)
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(failures)} failures")
    sys.exit(1 if failures else 0)
