"""Finding and loading the native libraries, and the engine's C interface.

Two shared libraries sit beside the package: the duostat library itself
(``libduostat.so``, ``duostat.dll``), the three exports that hosts call,
and the whole-series engine (``libduostat_engine.so``,
``duostat_engine.dll``), which holds the library's code and computes every
value the package returns. The library is looked up first (at
``DUOSTAT_LIBRARY``, else beside the package); the engine beside the library
in use, then beside the package. A binary built for another architecture
than the interpreter's is refused by its header before the loader sees it,
so that the error names both architectures.

The engine's functions are plain C functions (the platform's C calling
convention, on 32-bit Windows too) loaded through ``ctypes.CDLL``, which
releases the GIL for the length of every call: other Python threads run
while the engine computes.
"""

import ctypes
import json
import os
import re
import struct
import sys
import sysconfig

ENVIRONMENT_VARIABLE = "DUOSTAT_LIBRARY"


class LibraryNotFoundError(OSError):
    """The duostat library or its engine could not be found or loaded."""


# What a binary's header says it was built for: ("pe" or "elf", its word
# size in bits, the architecture's usual name on that system).
_PE_MACHINES = {0x014C: "x86", 0x8664: "x64", 0xAA64: "arm64", 0x01C4: "arm"}
_ELF_MACHINES = {3: "x86", 62: "x86-64", 183: "aarch64", 40: "arm", 243: "riscv", 21: "ppc64", 22: "s390x"}
_KINDS = {"pe": "DLL", "elf": "shared library"}
# Python's name for a Windows build, as sysconfig gives it.
_WINDOWS_PLATFORMS = {
    "win32": ("pe", 32, "x86"),
    "win-amd64": ("pe", 64, "x64"),
    "win-arm64": ("pe", 64, "arm64"),
    "win-arm32": ("pe", 32, "arm"),
}


def _binary_architecture(path):
    """("pe" or "elf", bits, architecture) from the file's header; None for anything else.

    A PE file (DLL, EXE) has "MZ" at 0, the offset of its "PE\\0\\0"
    signature at 0x3C, the Machine field after the signature and, 20 bytes
    further, the optional header's magic (0x10B PE32, 0x20B PE32+). An ELF
    file has its class (1: 32-bit, 2: 64-bit) and byte order in e_ident and
    e_machine at offset 18.
    """
    try:
        with open(path, "rb") as stream:
            head = stream.read(64)
            if head[:2] == b"MZ" and len(head) == 64:
                stream.seek(struct.unpack_from("<I", head, 0x3C)[0])
                header = stream.read(26)
                if len(header) < 26 or header[:4] != b"PE\0\0":
                    return None
                machine, = struct.unpack_from("<H", header, 4)
                magic, = struct.unpack_from("<H", header, 24)
                bits = {0x10B: 32, 0x20B: 64}.get(magic)
                if bits is None:
                    return None
                return ("pe", bits, _PE_MACHINES.get(machine, "machine 0x%04X" % machine))
    except OSError:
        return None
    if head[:4] == b"\x7fELF" and len(head) >= 20 and head[4] in (1, 2) and head[5] in (1, 2):
        machine, = struct.unpack_from("<H" if head[5] == 1 else ">H", head, 18)
        return ("elf", 32 if head[4] == 1 else 64, _ELF_MACHINES.get(machine, "machine %d" % machine))
    return None


def _process_architecture():
    """The architecture of this interpreter, as _binary_architecture names it; None when unknown."""
    if sys.platform == "win32":
        known = _WINDOWS_PLATFORMS.get(sysconfig.get_platform())
        if known is None and struct.calcsize("P") in (4, 8):
            known = _WINDOWS_PLATFORMS["win32" if struct.calcsize("P") == 4 else "win-amd64"]
        return known
    if sys.platform.startswith("linux"):
        # The running program itself, whatever its name or launcher.
        return _binary_architecture("/proc/self/exe") or _binary_architecture(sys.executable)
    return None


def _describe(architecture):
    form, bits, name = architecture
    return "a %d-bit (%s) %s" % (bits, name, _KINDS[form])


def _architecture_problem(path, process):
    """Why the binary at path cannot be loaded into a process of the given architecture, or None."""
    found = _binary_architecture(path)
    if found is None or process is None or found == process:
        return None
    name = os.path.basename(path)
    if found[0] != process[0]:
        return "%s is %s, not %s" % (name, _describe(found), "a Windows DLL" if process[0] == "pe" else "a shared library")
    return "%s is %s but this Python is %d-bit (%s)" % (name, _describe(found), process[1], process[2])


def _library_names():
    if sys.platform == "win32":
        return ["duostat.dll"]
    if sys.platform == "darwin":
        return ["libduostat.dylib", "libduostat.1.dylib"]
    return ["libduostat.so", "libduostat.so.1"]


def _engine_names():
    if sys.platform == "win32":
        return ["duostat_engine.dll"]
    if sys.platform == "darwin":
        return ["libduostat_engine.dylib"]
    return ["libduostat_engine.so"]


def _package_folder():
    return os.path.dirname(os.path.abspath(__file__))


def _beside(folder, names):
    """Where to look for the named files in folder: the folder itself, and
    on Windows the subfolder of the interpreter's architecture."""
    places = [folder]
    process = _process_architecture()
    if sys.platform == "win32" and process is not None:
        places.append(os.path.join(folder, process[2]))
    return [os.path.join(place, name) for place in places for name in names]


def _load_first(candidates, load, tried):
    """The first of the (path, label) candidates that loads, as (library, path); None if none does.

    Each candidate that fails adds its reason to tried: missing, built for
    another architecture than this interpreter, or refused by the loader.
    Returns also whether any of them was of another architecture.
    """
    process = _process_architecture()
    mismatched = False
    for path, label in candidates:
        label = label or path
        if not os.path.isfile(path):
            tried.append("%s (no such file)" % label)
            continue
        problem = _architecture_problem(path, process)
        if problem is not None:
            tried.append("%s (%s)" % (label, problem))
            mismatched = True
            continue
        try:
            return (load(path), path), mismatched
        except OSError as error:
            tried.append("%s (cannot be loaded: %s)" % (label, error))
    return None, mismatched


def _architecture_hint(what):
    process = _process_architecture()
    return "\nthis Python is %d-bit (%s): it needs %s built for %s" % (process[1], process[2], what, process[2])


_library = None
_library_path = None


def _load_library():
    """The duostat library: at DUOSTAT_LIBRARY when that is set, else beside the package."""
    global _library, _library_path
    if _library is not None:
        return _library
    tried = []
    configured = os.environ.get(ENVIRONMENT_VARIABLE)
    if configured:
        candidates = [(configured, "%s=%s" % (ENVIRONMENT_VARIABLE, configured))]
    else:
        candidates = [(path, None) for path in _beside(_package_folder(), _library_names())]
    # The library's exports are __stdcall on 32-bit Windows; everywhere else
    # the platform has one C convention.
    loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL
    loaded, mismatched = _load_first(candidates, loader, tried)
    if loaded is not None:
        _library, _library_path = loaded
        return _library
    hint = (
        "set %s to the path of the library" % ENVIRONMENT_VARIABLE
        if not configured
        else "correct %s or unset it to use the library next to the module" % ENVIRONMENT_VARIABLE
    )
    if mismatched:
        hint += _architecture_hint("the duostat library")
    raise LibraryNotFoundError("cannot load the duostat library; tried:\n  %s\n%s" % ("\n  ".join(tried), hint))


def library_path():
    """The path of the duostat library in use, loading it if need be."""
    _load_library()
    return _library_path


# The engine's C interface (duostat_engine.h), declared once. Its facts are
# not written here: the measures and their outputs, the missing-value
# policies, the statuses, the arguments that its checks name and the layouts
# of its structures come from the engine's table (DuostatEngineTableJson),
# read when the engine is loaded, so that a new output reaches the package
# with no edit.

# The types of the table's structure fields as ctypes has them.
_FIELD_TYPES = {
    "int8": ctypes.c_int8,
    "int16": ctypes.c_int16,
    "int32": ctypes.c_int32,
    "int64": ctypes.c_int64,
    "uint8": ctypes.c_uint8,
    "uint16": ctypes.c_uint16,
    "uint32": ctypes.c_uint32,
    "uint64": ctypes.c_uint64,
    "double": ctypes.c_double,
    "pointer": ctypes.c_void_p,
}

# The package's own names for the engine's arguments where they differ
# from the engine's snake_case name: a message about the engine's threads
# names the argument jobs, one about its list of outputs names output.
_PACKAGE_NAMES = {"threads": "jobs", "outputs": "output"}


def _structure(name, layout, path):
    """A ctypes Structure with the fields and offsets of a layout of the engine's table.

    ctypes lays the fields out by the platform's C rules; a field at another
    offset than the table's, or another size, means that this process
    cannot share the structure with the engine, and is refused.
    """
    fields = sorted(layout["fields"], key=lambda field: field["offset"])
    try:
        members = [(str(field["name"]), _FIELD_TYPES[field["type"]]) for field in fields]
    except KeyError as error:
        raise LibraryNotFoundError("%s: the engine's %s has a field of type %s, unknown to the package"
                                   % (path, name, error)) from None
    structure = type(name, (ctypes.Structure,), {"_fields_": members, "__doc__": "The engine's %s." % name})
    wrong = ["%s at %d, not %d" % (field["name"], getattr(structure, field["name"]).offset, field["offset"])
             for field in fields if getattr(structure, field["name"]).offset != field["offset"]]
    if ctypes.sizeof(structure) != layout["size"]:
        wrong.append("%d bytes, not %d" % (ctypes.sizeof(structure), layout["size"]))
    if wrong:
        raise LibraryNotFoundError("%s: this Python lays out the engine's %s otherwise: %s"
                                   % (path, name, "; ".join(wrong)))
    return structure


class EngineTable:
    """The engine's table: its facts by name, and its structures as ctypes Structures.

    `measures`, `missing`, `rules`, `statuses` and `reasons` map names to the
    engine's numbers; `outputs[measure]` maps each output's snake_case key
    to its number, in the table's order (a measure's "all"); `arguments`
    maps an argument's number to its name in the package's messages.
    `Plan`, `Where` and `Span` are DuostatPlan, DuostatWhere and
    DuostatSpan.
    """

    def __init__(self, text, path):
        facts = json.loads(text)
        self.version = facts["version"]
        self.kernel = facts.get("kernel")
        self.measures = {measure["name"]: measure["number"] for measure in facts["measures"]}
        self.outputs = {measure["name"]: {output["key"]: output["number"] for output in measure["outputs"]}
                        for measure in facts["measures"]}
        self.missing = {policy["name"]: policy["number"] for policy in facts["missing"]}
        self.rules = {rules["name"]: rules["number"] for rules in facts["rules"]}
        self.statuses = {status["name"]: status["number"] for status in facts["statuses"]}
        self.reasons = {reason["name"]: reason["number"] for reason in facts["reasons"]}
        self.argument_numbers = {argument["snake"]: argument["number"] for argument in facts["arguments"]}
        self.snake_names = {argument["number"]: argument["snake"] for argument in facts["arguments"]}
        self.arguments = {number: _PACKAGE_NAMES.get(snake, snake) for number, snake in self.snake_names.items()}
        self.snake_naming = {naming["name"]: naming["number"] for naming in facts["namings"]}["snake"]
        self.OK = self.statuses["ok"]
        self.MISSING_VALUE = self.statuses["missing_value"]
        self.BAD_ARGUMENT = self.statuses["bad_argument"]
        self.NO_MEMORY = self.statuses["no_memory"]
        self.TOO_FEW = self.statuses["too_few"]
        self.Plan = _structure("DuostatPlan", facts["plan"], path)
        self.Where = _structure("DuostatWhere", facts["where"], path)
        self.Span = _structure("DuostatSpan", facts["span"], path)

    def output_key(self, measure, number):
        """The snake_case key of output `number` of `measure` (the measure's name)."""
        for key, known in self.outputs[measure].items():
            if known == number:
                return key
        return str(number)


_DOUBLES = ctypes.POINTER(ctypes.c_double)
_COLUMNS = ctypes.POINTER(_DOUBLES)
_I8, _I32, _I64 = ctypes.c_int8, ctypes.c_int32, ctypes.c_int64


def _signatures(table):
    """Each function's (argument types, result type), the structures those of the engine's table."""
    plan, where, span = (ctypes.POINTER(structure) for structure in (table.Plan, table.Where, table.Span))
    status = _I32
    return {
        "DuostatWindow": ([_I32, _I32, _I32, _DOUBLES, _I32, _DOUBLES, _I32, _I64, _I64, _I64, _DOUBLES, where],
                          status),
        "DuostatWindowByPlan": ([plan, _I32, _DOUBLES, _I32, _DOUBLES, _I32, _I64, _I64, _I64, _DOUBLES, where],
                                status),
        "DuostatKendallExactP": ([_I32, _I64, _I32], ctypes.c_double),
        "DuostatRolling": ([plan, _DOUBLES, _DOUBLES, _I64, ctypes.POINTER(_I32), _I32, _DOUBLES, where], status),
        "DuostatMatrix": ([plan, _I32, _COLUMNS, _I64, _I32, _DOUBLES, _DOUBLES, where], status),
        "DuostatRollingPairs": ([plan, _I32, _COLUMNS, _I64, _I32, ctypes.POINTER(_I32), _I64, _DOUBLES,
                                 ctypes.POINTER(_I64), _I64, where], status),
        "DuostatRollingSpan": ([plan, _DOUBLES, _DOUBLES, _I64, _I64, span, where], status),
        "DuostatRollingUsable": ([plan, _DOUBLES, _DOUBLES, _I64, ctypes.POINTER(_I64), ctypes.POINTER(_I8), where],
                                 status),
        "DuostatFindMeasure": ([ctypes.c_char_p, ctypes.POINTER(_I32), where], status),
        "DuostatFindMissing": ([ctypes.c_char_p, ctypes.POINTER(_I32), where], status),
        "DuostatFindRules": ([ctypes.c_char_p, ctypes.POINTER(_I32), where], status),
        "DuostatFindMode": ([ctypes.c_char_p, ctypes.POINTER(_I32), where], status),
        "DuostatFindOutput": ([_I32, ctypes.c_char_p, ctypes.POINTER(_I32), where], status),
        "DuostatCheckPlan": ([plan, where], status),
        "DuostatMessage": ([_I32, where, _I32, ctypes.c_char_p, ctypes.c_char_p, _I64], _I64),
        "DuostatEngineVersion": ([], ctypes.c_char_p),
    }


class Engine:
    """The engine's functions, declared, its table, and the path they were loaded from.

    Each function is an attribute without its "Duostat" prefix
    (``engine.Rolling``); ``engine.table`` is the EngineTable.

    ``engine.window_unchecked`` is DuostatWindowByPlan once more, without
    argument types: the per-window functions' call for arrays of doubles,
    where ctypes' conversion of eleven declared arguments would cost more
    than the window itself. Its caller passes every argument as the C type
    the engine takes (the plan and the pointers by reference, the 64-bit
    integers as c_int64, the 32-bit ones as Python ints, which ctypes
    passes as C ints).
    """

    def __init__(self, library, path):
        self.path = path
        describe = self._function(library, "DuostatEngineTableJson")
        describe.argtypes, describe.restype = [], ctypes.c_char_p
        self.table = EngineTable(describe().decode("utf-8"), path)
        for name, (argtypes, restype) in _signatures(self.table).items():
            function = self._function(library, name)
            function.argtypes, function.restype = argtypes, restype
            setattr(self, name[len("Duostat"):], function)
        # A second function object of the same symbol, so that the declared
        # one above keeps its argument types.
        self.window_unchecked = library["DuostatWindowByPlan"]
        self.window_unchecked.restype = _I32

    def _function(self, library, name):
        try:
            return getattr(library, name)
        except AttributeError:
            raise LibraryNotFoundError("%s does not export %s" % (self.path, name)) from None

    def message(self, status, where, name=None, names=None):
        """The engine's words for a status and its where, arguments named as the package names them.

        `name` is the text that a Find call was given; `names` maps the
        engine's name of an argument to the parameter that a function of
        the package takes it by, where that differs from the package's
        usual name for it ({"measure": "method"} for corr).
        """
        text = name.encode("utf-8") if isinstance(name, str) else name
        length = self.Message(status, where, self.table.snake_naming, text, None, 0)
        buffer = ctypes.create_string_buffer(length + 1)
        self.Message(status, where, self.table.snake_naming, text, buffer, length + 1)
        message = buffer.value.decode("utf-8", "replace")
        if where is not None and status == self.table.BAD_ARGUMENT:
            engine_name = self.table.snake_names.get(where.argument)
            wanted = (names or {}).get(engine_name, self.table.arguments.get(where.argument))
            if engine_name is not None and wanted != engine_name:
                message = re.sub(r"(?<![\w-])%s(?![\w-])" % re.escape(engine_name), wanted, message, count=1)
        return message


_engine = None


def engine():
    """The engine, loaded at the first need beside the library in use, else beside the package."""
    global _engine
    if _engine is not None:
        return _engine
    _load_library()
    paths = []
    for folder in (os.path.dirname(os.path.abspath(_library_path)), _package_folder()):
        for path in _beside(folder, _engine_names()):
            if path not in paths:
                paths.append(path)
    tried = []
    loaded, mismatched = _load_first([(path, None) for path in paths], ctypes.CDLL, tried)
    if loaded is None:
        raise LibraryNotFoundError(
            "cannot load duostat's engine, which the module needs beside the library; tried:\n  %s%s"
            % ("\n  ".join(tried), _architecture_hint("the engine") if mismatched else ""))
    _engine = Engine(*loaded)
    return _engine


def table():
    """The engine's table (EngineTable), loading the engine if need be."""
    return engine().table


def engine_path():
    """The path of the engine in use, loading it (and the library) if need be."""
    return engine().path


def pointer(buffer):
    """A ctypes array or pointer as the double pointer the engine takes."""
    return ctypes.cast(buffer, _DOUBLES)
