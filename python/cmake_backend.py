"""The build backend behind ``pip install python/`` and ``pip install .``.

pip hands a source tree to the backend named in pyproject.toml; this one
needs nothing but the standard library, CMake and a C++17 compiler, so that
an install from source works offline (``requires = []``: pip has nothing to
fetch). It configures the project in a folder of its own, builds the
``python-wheel`` target, the same wheel that every build of the project
writes (the library, the engine and the package, archived by
make_wheel.py), and hands that wheel to pip.

The hooks are PEP 517's: ``build_wheel`` and ``build_sdist``, with
``get_requires_for_build_*`` saying that they need nothing further. There
is no editable install: the package loads libraries that only a build
makes (see docs/python.md for working from the source tree).

Settings, from ``pip install --config-settings KEY=VALUE`` or the
environment:

- ``build-type`` (``DUOSTAT_BUILD_TYPE``): CMake's build type, ``Release``
  unless given;
- ``build-dir`` (``DUOSTAT_BUILD_DIR``): the folder to build in, kept
  afterwards so that another install rebuilds only what changed; by default
  a temporary folder, removed once the wheel is out;
- ``CMAKE_BUILD_PARALLEL_LEVEL`` in the environment caps the compilers run
  at once, as for any CMake build; by default, as many as the processors
  this process may run on.
"""

import gzip
import io
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

# The project's root: the folder above python/, where this module lives.
ROOT = pathlib.Path(__file__).resolve().parent.parent
NAME = "duostat"


class BuildError(RuntimeError):
    pass


def _setting(config_settings, key, variable, default=None):
    value = (config_settings or {}).get(key)
    if isinstance(value, list):
        value = value[-1] if value else None
    return value or os.environ.get(variable) or default


def _project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*" + NAME + r"\s+VERSION\s+([0-9][0-9.]*)", text)
    if not found:
        raise BuildError("%s: no project(%s VERSION ...) to take the version from" % (ROOT / "CMakeLists.txt", NAME))
    return found.group(1)


def _check_tree():
    for part in ("CMakeLists.txt", "engine", "src", "python/CMakeLists.txt", "python/make_wheel.py"):
        if not (ROOT / part).exists():
            raise BuildError(
                "%s is not a whole duostat source tree (no %s): the Python package builds the library and the "
                "engine, so it installs from the project's folder (or its python/ folder) or from its sdist"
                % (ROOT, part))


def _run(command, log):
    print("+ " + " ".join(str(part) for part in command), file=log, flush=True)
    status = subprocess.call([str(part) for part in command], stdout=log, stderr=subprocess.STDOUT)
    if status != 0:
        raise BuildError("%s failed with status %d" % (pathlib.Path(str(command[0])).name, status))


def _cmake():
    cmake = shutil.which("cmake")
    if cmake is None:
        raise BuildError("building duostat from source needs CMake 3.20 or later on the PATH, and a C++17 compiler")
    return cmake


def _processors():
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _build(build_dir, build_type, log):
    cmake = _cmake()
    configure = [cmake, "-S", ROOT, "-B", build_dir,
                 "-DCMAKE_BUILD_TYPE=" + build_type,
                 "-DDUOSTAT_BUILD_TESTS=OFF",
                 "-DDUOSTAT_BUILD_BENCHMARKS=OFF",
                 # The wheel's tag and make_wheel.py's interpreter: the one
                 # that pip runs.
                 "-DPython3_EXECUTABLE=" + sys.executable]
    if not (build_dir / "CMakeCache.txt").exists() and shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    _run(configure, log)
    command = [cmake, "--build", build_dir, "--target", "python-wheel"]
    if _multi_config(build_dir):
        command += ["--config", build_type]
    if not os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL"):
        command += ["--parallel", str(_processors())]
    _run(command, log)
    wheels = sorted((build_dir / "python").glob("%s-%s-*.whl" % (NAME, _project_version())))
    if len(wheels) != 1:
        raise BuildError("the build wrote %d wheels in %s, not one" % (len(wheels), build_dir / "python"))
    return wheels[0]


def _multi_config(build_dir):
    cache = build_dir / "CMakeCache.txt"
    return cache.exists() and "CMAKE_CONFIGURATION_TYPES:" in cache.read_text(encoding="utf-8", errors="replace")


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    _check_tree()
    build_type = _setting(config_settings, "build-type", "DUOSTAT_BUILD_TYPE", "Release")
    kept = _setting(config_settings, "build-dir", "DUOSTAT_BUILD_DIR")
    build_dir = pathlib.Path(kept).resolve() if kept else pathlib.Path(tempfile.mkdtemp(prefix="duostat-build-"))
    try:
        build_dir.mkdir(parents=True, exist_ok=True)
        # pip shows the build's output when it fails, or with --verbose.
        wheel = _build(build_dir, build_type, sys.stderr)
        os.makedirs(wheel_directory, exist_ok=True)
        shutil.copyfile(wheel, os.path.join(wheel_directory, wheel.name))
        return wheel.name
    finally:
        if not kept:
            shutil.rmtree(build_dir, ignore_errors=True)


def _source_files():
    """The files of the tree that an sdist carries: what git tracks when the
    tree is a clone, else every file outside build folders and caches."""
    if (ROOT / ".git").exists() and shutil.which("git"):
        listed = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, capture_output=True)
        if listed.returncode == 0:
            names = [name for name in listed.stdout.decode("utf-8").split("\0") if name]
            return sorted(name for name in names if (ROOT / name).is_file())
    skipped = {".git", "build", "out", "__pycache__"}
    found = []
    for folder, subfolders, files in os.walk(ROOT):
        subfolders[:] = sorted(name for name in subfolders if name not in skipped)
        for name in files:
            found.append(pathlib.Path(folder, name).relative_to(ROOT).as_posix())
    return sorted(found)


def build_sdist(sdist_directory, config_settings=None):
    """The whole project (the package needs the library's and the engine's
    sources), with the root's pyproject.toml at its top, as PEP 517 wants."""
    _check_tree()
    version = _project_version()
    top = "%s-%s" % (NAME, version)
    files = _source_files()
    if "pyproject.toml" not in files:
        raise BuildError("no pyproject.toml at %s: an sdist is made from a tree that has one" % ROOT)
    name = top + ".tar.gz"
    os.makedirs(sdist_directory, exist_ok=True)
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    info = ("Metadata-Version: 2.1\nName: %s\nVersion: %s\n" % (NAME, version)).encode()

    def normalised(entry):
        entry.uid = entry.gid = 0
        entry.uname = entry.gname = ""
        entry.mtime = epoch
        entry.mode = 0o755 if entry.mode & 0o100 else 0o644
        return entry

    partial = os.path.join(sdist_directory, name + ".part")
    # Fixed owners and time stamps, the gzip header's too: the same tree
    # gives the same archive.
    with open(partial, "wb") as raw, gzip.GzipFile(fileobj=raw, mode="wb", mtime=epoch) as packed, \
            tarfile.open(fileobj=packed, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for path in files:
            archive.add(str(ROOT / path), arcname=top + "/" + path, recursive=False, filter=normalised)
        entry = normalised(tarfile.TarInfo(top + "/PKG-INFO"))
        entry.size = len(info)
        archive.addfile(entry, io.BytesIO(info))
    os.replace(partial, os.path.join(sdist_directory, name))
    return name
