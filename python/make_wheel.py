"""Writes the duostat wheel: the Python package with the built libraries in it.

A wheel is a ZIP archive of the files to install, plus a .dist-info folder
with METADATA, WHEEL and RECORD (the hash and size of every file). The
package is pure Python over shared libraries that it loads with ctypes, so
the wheel fits every Python 3 ("py3-none") of the libraries' platform; the
platform tag comes from the build, which knows the target it compiled for.

    python3 make_wheel.py --output-dir DIR --version 1.0.0 \\
        --platform linux_x86_64 --summary "..." --license LICENSE \\
        duostat/__init__.py=python/duostat/__init__.py \\
        duostat/libduostat.so=build/native/bin/libduostat.so.1.0.0 ...

Every argument after the options is ARCHIVE_PATH=FILE. The package's
``__version__`` (in duostat/__init__.py) must be the version given, so that
the module and the wheel cannot disagree. The archive gets fixed time stamps
(SOURCE_DATE_EPOCH when set), so that the same inputs give the same wheel.
Prints the path of the wheel.
"""

import argparse
import base64
import hashlib
import os
import re
import sys
import time
import zipfile

NAME = "duostat"


def record_hash(data):
    digest = hashlib.sha256(data).digest()
    return "sha256=" + base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


def timestamp():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch:
        # ZIP time stamps start in 1980.
        return time.gmtime(max(int(epoch), 315532800))[:6]
    return (1980, 1, 1, 0, 0, 0)


def metadata(version, summary):
    return (
        "Metadata-Version: 2.1\n"
        "Name: %s\n"
        "Version: %s\n"
        "Summary: %s\n"
        "License: MIT\n"
        "Requires-Python: >=3.8\n"
        "Classifier: License :: OSI Approved :: MIT License\n"
        "Classifier: Programming Language :: Python :: 3\n"
        "Classifier: Topic :: Scientific/Engineering :: Mathematics\n"
        % (NAME, version, summary)
    )


def wheel_file(tag):
    # Not purelib: the package holds native libraries.
    return "Wheel-Version: 1.0\nGenerator: duostat make_wheel.py\nRoot-Is-Purelib: false\nTag: %s\n" % tag


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--output-dir", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--platform", required=True, help="platform tag, e.g. linux_x86_64, win32, win_amd64")
    parser.add_argument("--summary", required=True)
    parser.add_argument("--license", required=True, help="the licence file, shipped in the .dist-info folder")
    parser.add_argument("files", nargs="+", metavar="ARCHIVE_PATH=FILE")
    arguments = parser.parse_args(argv)

    tag = "py3-none-" + arguments.platform
    dist_info = "%s-%s.dist-info" % (NAME, arguments.version)
    entries = []
    for item in arguments.files:
        archive_path, separator, source = item.partition("=")
        if not separator or not archive_path or not source:
            parser.error("expected ARCHIVE_PATH=FILE, not %r" % item)
        if not archive_path.startswith(NAME + "/"):
            parser.error("%s is not inside the %s package" % (archive_path, NAME))
        with open(source, "rb") as stream:
            entries.append((archive_path, stream.read(), os.access(source, os.X_OK)))
    versions = [re.search(rb'^__version__ = "([^"]*)"$', data, re.M)
                for path, data, _ in entries if path == NAME + "/__init__.py"]
    if not versions or versions[0] is None or versions[0].group(1).decode() != arguments.version:
        found = versions[0].group(1).decode() if versions and versions[0] else "none"
        parser.error("the package's __version__ (%s) is not the version of the wheel (%s)"
                     % (found, arguments.version))
    with open(arguments.license, "rb") as stream:
        entries.append((dist_info + "/LICENSE", stream.read(), False))
    entries.append((dist_info + "/METADATA", metadata(arguments.version, arguments.summary).encode(), False))
    entries.append((dist_info + "/WHEEL", wheel_file(tag).encode(), False))

    record = "".join("%s,%s,%d\n" % (path, record_hash(data), len(data)) for path, data, _ in entries)
    record += dist_info + "/RECORD,,\n"
    entries.append((dist_info + "/RECORD", record.encode(), False))

    os.makedirs(arguments.output_dir, exist_ok=True)
    wheel = os.path.join(arguments.output_dir, "%s-%s-%s.whl" % (NAME, arguments.version, tag))
    partial = wheel + ".part"
    stamp = timestamp()
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as archive:
        for path, data, executable in entries:
            info = zipfile.ZipInfo(path, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            archive.writestr(info, data)
    os.replace(partial, wheel)
    print(wheel)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
