"""The module reads which architecture a library was built for from its
header, and refuses, naming both architectures, a library that does not
match the interpreter (a 32-bit duostat.dll in a 64-bit Python, say).

The headers are read from real files where they exist: the library in use
and its engine always, and, with DUOSTAT_TEST_SOURCE_DIR naming the
source tree, the libraries that the other presets have built there.
"""

import os
import shutil
import struct
import sys
import tempfile
import unittest

import duostat
import fresh_interpreter
from duostat import _native

# What each preset's libraries must be, relative to the source tree.
PRESET_BINARIES = [
    ("build/windows-x86/bin/duostat.dll", ("pe", 32, "x86")),
    ("build/windows-x86/bin/duostat_engine.dll", ("pe", 32, "x86")),
    ("build/windows-x64/bin/duostat.dll", ("pe", 64, "x64")),
    ("build/windows-x64/bin/duostat_engine.dll", ("pe", 64, "x64")),
    ("build/linux-aarch64/bin/libduostat.so", ("elf", 64, "aarch64")),
    ("build/linux-aarch64/bin/libduostat_engine.so", ("elf", 64, "aarch64")),
]


def pe_header(machine, magic, signature_at=0x80):
    """The start of a PE file: DOS header, "PE\\0\\0", file header, optional header magic."""
    dos = bytearray(signature_at)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, signature_at)
    file_header = struct.pack("<HHIIIHH", machine, 1, 0, 0, 0, 0xE0, 0x2102)
    return bytes(dos) + b"PE\0\0" + file_header + struct.pack("<H", magic) + bytes(64)


def elf_header(elf_class, byte_order, machine):
    ident = b"\x7fELF" + bytes([elf_class, byte_order, 1]) + bytes(9)
    pack = "<" if byte_order == 1 else ">"
    return ident + struct.pack(pack + "HHI", 3, machine, 1) + bytes(40)


class Scratch(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="duostat-architecture-")
        self.addCleanup(shutil.rmtree, self.scratch)

    def write(self, name, data):
        path = os.path.join(self.scratch, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as stream:
            stream.write(data)
        return path


class ReadingHeaders(Scratch):
    def test_headers_of_each_kind(self):
        cases = [
            ("PE32 x86", pe_header(0x014C, 0x10B), ("pe", 32, "x86")),
            ("PE32+ x64", pe_header(0x8664, 0x20B), ("pe", 64, "x64")),
            ("PE32+ arm64", pe_header(0xAA64, 0x20B), ("pe", 64, "arm64")),
            ("PE32 arm", pe_header(0x01C4, 0x10B), ("pe", 32, "arm")),
            ("PE of an unknown machine", pe_header(0x5064, 0x20B), ("pe", 64, "machine 0x5064")),
            ("PE signature far into the file", pe_header(0x8664, 0x20B, signature_at=0x400), ("pe", 64, "x64")),
            ("ELF x86-64", elf_header(2, 1, 62), ("elf", 64, "x86-64")),
            ("ELF i386", elf_header(1, 1, 3), ("elf", 32, "x86")),
            ("ELF aarch64", elf_header(2, 1, 183), ("elf", 64, "aarch64")),
            ("ELF big-endian s390x", elf_header(2, 2, 22), ("elf", 64, "s390x")),
            ("ELF of an unknown machine", elf_header(2, 1, 9999), ("elf", 64, "machine 9999")),
            # Anything else is not judged (the system's loader reports it).
            ("text", b"not a shared library\n", None),
            ("empty", b"", None),
            ("MZ without a PE signature", b"MZ" + bytes(200), None),
            ("PE signature beyond the end", pe_header(0x8664, 0x20B)[:0x40], None),
            ("PE with an unknown optional header", pe_header(0x8664, 0x999), None),
            ("PE cut inside its file header", pe_header(0x8664, 0x20B)[:0x80 + 10], None),
            ("ELF of an invalid class", elf_header(3, 1, 62), None),
            ("ELF cut before e_machine", elf_header(2, 1, 62)[:18], None),
        ]
        for label, data, expected in cases:
            with self.subTest(label):
                self.assertEqual(_native._binary_architecture(self.write("binary", data)), expected)
        self.assertIsNone(_native._binary_architecture(os.path.join(self.scratch, "missing")))

    def test_the_library_in_use_matches_this_interpreter(self):
        process = _native._process_architecture()
        if not sys.platform.startswith("linux") and sys.platform != "win32":
            self.skipTest("the interpreter's architecture is read on Linux and Windows only")
        self.assertIsNotNone(process)
        self.assertEqual(_native._binary_architecture(duostat.library_path()), process)
        self.assertEqual(_native._binary_architecture(duostat.engine_path()), process)

    def test_the_libraries_of_the_other_presets(self):
        source = os.environ.get("DUOSTAT_TEST_SOURCE_DIR")
        if not source:
            self.skipTest("DUOSTAT_TEST_SOURCE_DIR is not set")
        for relative, expected in PRESET_BINARIES:
            path = os.path.join(source, relative)
            with self.subTest(relative):
                if not os.path.isfile(path):
                    self.skipTest("%s is not built" % relative)
                self.assertEqual(_native._binary_architecture(path), expected)


class Mismatches(Scratch):
    X86, X64, ARM64 = ("pe", 32, "x86"), ("pe", 64, "x64"), ("pe", 64, "arm64")
    X86_64, AARCH64 = ("elf", 64, "x86-64"), ("elf", 64, "aarch64")

    def test_the_message_names_both_architectures(self):
        dll_x86 = self.write("x86/duostat.dll", pe_header(0x014C, 0x10B))
        dll_x64 = self.write("x64/duostat.dll", pe_header(0x8664, 0x20B))
        so_aarch64 = self.write("aarch64/libduostat.so", elf_header(2, 1, 183))
        so_i386 = self.write("i386/libduostat.so", elf_header(1, 1, 3))
        cases = [
            (dll_x86, self.X64, "duostat.dll is a 32-bit (x86) DLL but this Python is 64-bit (x64)"),
            (dll_x64, self.X86, "duostat.dll is a 64-bit (x64) DLL but this Python is 32-bit (x86)"),
            (dll_x64, self.ARM64, "duostat.dll is a 64-bit (x64) DLL but this Python is 64-bit (arm64)"),
            (so_aarch64, self.X86_64,
             "libduostat.so is a 64-bit (aarch64) shared library but this Python is 64-bit (x86-64)"),
            (so_i386, self.X86_64, "libduostat.so is a 32-bit (x86) shared library but this Python is 64-bit (x86-64)"),
            (so_aarch64, self.X64, "libduostat.so is a 64-bit (aarch64) shared library, not a Windows DLL"),
            (dll_x86, self.X86_64, "duostat.dll is a 32-bit (x86) DLL, not a shared library"),
            (dll_x86, self.X86, None),
            (dll_x64, self.X64, None),
            (so_aarch64, self.AARCH64, None),
            (self.write("text", b"text"), self.X64, None),
        ]
        for path, process, expected in cases:
            with self.subTest(path=path, process=process):
                self.assertEqual(_native._architecture_problem(path, process), expected)

    def test_the_built_dlls_against_the_other_windows_interpreter(self):
        source = os.environ.get("DUOSTAT_TEST_SOURCE_DIR")
        if not source:
            self.skipTest("DUOSTAT_TEST_SOURCE_DIR is not set")
        cases = [
            ("build/windows-x86/bin/duostat.dll", self.X64,
             "duostat.dll is a 32-bit (x86) DLL but this Python is 64-bit (x64)"),
            ("build/windows-x64/bin/duostat.dll", self.X86,
             "duostat.dll is a 64-bit (x64) DLL but this Python is 32-bit (x86)"),
        ]
        for relative, process, expected in cases:
            path = os.path.join(source, relative)
            with self.subTest(relative):
                if not os.path.isfile(path):
                    self.skipTest("%s is not built" % relative)
                self.assertEqual(_native._architecture_problem(path, process), expected)

    run_module = staticmethod(fresh_interpreter.run)

    def package(self):
        """A copy of the package's Python files alone, in a folder of its own."""
        parent = os.path.join(self.scratch, "site")
        os.makedirs(os.path.join(parent, "duostat"))
        folder = os.path.dirname(duostat.__file__)
        for name in os.listdir(folder):
            if name.endswith(".py"):
                shutil.copyfile(os.path.join(folder, name), os.path.join(parent, "duostat", name))
        return parent

    @unittest.skipUnless(sys.platform.startswith("linux"), "the loader of this system is tested on Linux")
    def test_a_library_of_another_architecture_is_refused_by_name(self):
        parent = self.package()
        process = _native._process_architecture()
        other = ("aarch64", 183) if process[2] != "aarch64" else ("x86-64", 62)
        cases = [
            (self.write("other/libduostat.so", elf_header(2, 1, other[1])),
             "libduostat.so is a 64-bit (%s) shared library but this Python is %d-bit (%s)"
             % (other[0], process[1], process[2])),
            (self.write("windows/duostat.dll", pe_header(0x014C, 0x10B)),
             "duostat.dll is a 32-bit (x86) DLL, not a shared library"),
        ]
        for library, message in cases:
            with self.subTest(library):
                result = self.run_module("import duostat; duostat.library_path()", parent, library)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("LibraryNotFoundError", result.stderr)
                self.assertIn("%s=%s (%s)" % (duostat.ENVIRONMENT_VARIABLE, library, message), result.stderr)
                self.assertIn("this Python is %d-bit (%s): it needs the duostat library built for %s"
                              % (process[1], process[2], process[2]), result.stderr)

    def windows_lookup(self, parent, platform):
        """The module's look-up as a Windows Python of the given platform runs it, the loading itself faked."""
        code = (
            "import ctypes, sys, sysconfig\n"
            "sys.platform = 'win32'\n"
            "sysconfig.get_platform = lambda: %r\n"
            "ctypes.WinDLL = lambda path: ('loaded', path)\n"
            "import duostat\n"
            "print(duostat.library_path())\n" % platform
        )
        return self.run_module(code, parent)

    def test_a_windows_python_takes_the_dll_of_its_own_architecture(self):
        parent = self.package()
        here = os.path.join(parent, "duostat")
        x86 = pe_header(0x014C, 0x10B)
        x64 = pe_header(0x8664, 0x20B)
        self.write(os.path.join(here, "duostat.dll"), x86)
        self.write(os.path.join(here, "x64", "duostat.dll"), x64)
        cases = [
            ("win32", os.path.join(here, "duostat.dll")),
            ("win-amd64", os.path.join(here, "x64", "duostat.dll")),
        ]
        for platform, expected in cases:
            with self.subTest(platform):
                result = self.windows_lookup(parent, platform)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.strip(), expected)

    def test_a_64_bit_windows_python_beside_a_32_bit_dll_only(self):
        parent = self.package()
        here = os.path.join(parent, "duostat")
        self.write(os.path.join(here, "duostat.dll"), pe_header(0x014C, 0x10B))
        result = self.windows_lookup(parent, "win-amd64")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("%s (duostat.dll is a 32-bit (x86) DLL but this Python is 64-bit (x64))"
                      % os.path.join(here, "duostat.dll"), result.stderr)
        self.assertIn("%s (no such file)" % os.path.join(here, "x64", "duostat.dll"), result.stderr)
        self.assertIn("this Python is 64-bit (x64): it needs the duostat library built for x64", result.stderr)


if __name__ == "__main__":
    unittest.main()
