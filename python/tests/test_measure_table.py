"""The module's table of the measures (OUTPUTS, and GUARD_RESULTS where it
keeps one) against the one that the library's header carries
(include/duostat.h): the same measures, each with the library's outputs
under the same numbers (the engine's own statistics lie beyond them), the
same last output and the same guard result. Output names match when they
are equal once case and underscores are set aside ("fisher_z" is
"FisherZ").

The header is read from the source tree that DUOSTAT_TEST_SOURCE_DIR names,
or else from the one this file lies in.
"""

import math
import os
import re
import unittest

import duostat

SOURCE_DIR = os.environ.get("DUOSTAT_TEST_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
HEADER = os.path.join(SOURCE_DIR, "include", "duostat.h")


def name_key(name):
    """The form in which two spellings of an output's name are compared."""
    return name.replace("_", "").lower()


def header_table(text):
    """{measure: (outputs {name: number}, last output, guard result)} from the
    text of duostat.h, measures in lower case."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)  # comments
    text = text.replace("\\\n", " ")  # continued lines
    enum = re.search(r"enum\s+OutputKind\s*\{(.*?)\}", text, re.S)
    if not enum:
        raise ValueError("no enum OutputKind in the header")
    numbers = {name: int(number) for name, number in re.findall(r"(\w+)\s*=\s*(\d+)", enum.group(1))}
    table = {}
    for measure, macro, body in re.findall(r"^#define\s+DUOSTAT_(\w+)_OUTPUTS\(\s*(\w+)\s*\)(.*)$", text, re.M):
        names = re.findall(re.escape(macro) + r"\(\s*(\w+)\s*\)", body)
        last = re.search(r"^#define\s+DUOSTAT_%s_LAST_OUTPUT\s+(\w+)\s*$" % measure, text, re.M)
        guard = re.search(r"^#define\s+DUOSTAT_%s_GUARD\s+\(?\s*([-+0-9.eE]+)\s*\)?\s*$" % measure, text, re.M)
        if not names or not last or not guard:
            raise ValueError("the header's table is incomplete for " + measure)
        table[measure.lower()] = ({name: numbers[name] for name in names}, numbers[last.group(1)],
                                  float(guard.group(1)))
    return table


class HeaderParsing(unittest.TestCase):
    """The reader of the header reads what a header of this shape says."""

    def test_reads_outputs_last_output_and_guard(self):
        text = """enum OutputKind {
    Coefficient = 0, /* r */
    FisherZ = 1,
    Extra = 7
};
/* A comment with #define DUOSTAT_FAKE_OUTPUTS(X) X(FisherZ) in it. */
#define DUOSTAT_ONE_OUTPUTS(X) \\
    X(Coefficient) X(FisherZ)
#define DUOSTAT_ONE_LAST_OUTPUT FisherZ
#define DUOSTAT_ONE_GUARD (-1.0)
#define DUOSTAT_TWO_OUTPUTS(Y) Y(Extra)
#define DUOSTAT_TWO_LAST_OUTPUT Extra
#define DUOSTAT_TWO_GUARD 0.0
"""
        self.assertEqual(header_table(text), {
            "one": ({"Coefficient": 0, "FisherZ": 1}, 1, -1.0),
            "two": ({"Extra": 7}, 7, 0.0),
        })

    def test_an_incomplete_table_is_an_error(self):
        text = "enum OutputKind { Coefficient = 0 };\n#define DUOSTAT_ONE_OUTPUTS(X) X(Coefficient)\n"
        with self.assertRaises(ValueError):
            header_table(text)


class MeasureTable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(HEADER, encoding="utf-8") as f:
            cls.table = header_table(f.read())

    def test_the_same_measures(self):
        self.assertEqual(set(duostat.OUTPUTS), set(self.table))

    def test_the_same_outputs_under_the_same_numbers(self):
        for measure, (outputs, last, _) in self.table.items():
            with self.subTest(measure=measure):
                header = {name_key(name): number for name, number in outputs.items()}
                package = duostat.OUTPUTS[measure]
                # The package's names of the library's outputs: those the
                # header names, and any other within the library's numbers.
                # The rest (the engine's own statistics) lie beyond them.
                library = [(name_key(name), number) for name, number in package.items()
                           if name_key(name) in header or number <= last]
                self.assertEqual(dict(library), header)
                self.assertEqual(len(library), len(header), "two of the package's names are one output")
                self.assertEqual(max(number for _, number in library), last)

    def test_the_same_guard_results(self):
        if not hasattr(duostat, "GUARD_RESULTS"):
            self.skipTest("the package keeps no guard results: it raises where the library returns them")
        self.assertEqual(set(duostat.GUARD_RESULTS), set(self.table))
        for measure, (_, _, guard) in self.table.items():
            with self.subTest(measure=measure):
                package = duostat.GUARD_RESULTS[measure]
                self.assertEqual(package, guard)
                self.assertEqual(math.copysign(1.0, package), math.copysign(1.0, guard))


if __name__ == "__main__":
    unittest.main()
