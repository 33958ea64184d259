"""The package's names are the engine's: the measures and outputs that the
engine's table (DuostatEngineTableJson) lists are what the package offers,
in its order, each output by both of its spellings; and a structure that
this Python cannot lay out as the table says is refused, not misread.

The table is read here straight from the engine, apart from the package's
own reading of it.
"""

import copy
import json
import unittest

import duostat
from duostat import _native
from oracle import bits, engine_table

X = [2.0, 4.0, 1.0, 8.0, 5.0, 7.0, 3.0, 6.0, 9.0, 0.5]
Y = [1.0, 3.0, 2.0, 9.0, 4.0, 8.0, 2.0, 7.0, 6.0, 1.0]


class PackageNames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.table = engine_table()

    def test_the_outputs_are_the_tables_in_its_order(self):
        for measure in self.table["measures"]:
            with self.subTest(measure=measure["name"]):
                expected = [(output["key"], output["number"]) for output in measure["outputs"]]
                self.assertEqual(list(duostat.OUTPUTS[measure["name"]].items()), expected)
                every = duostat.rolling(X, Y, 4, measure["name"], "all", rules="library")
                self.assertEqual(list(every), [key for key, _ in expected])
        self.assertEqual(list(duostat.OUTPUTS), [measure["name"] for measure in self.table["measures"]])

    def test_every_output_resolves_by_both_spellings(self):
        for measure in self.table["measures"]:
            window = getattr(duostat, measure["name"])
            for output in measure["outputs"]:
                expected = bits([window(X, Y, output=output["number"])])
                rolled = bits(duostat.rolling(X, Y, 5, measure["name"], output["number"], rules="library"))
                for spelling in (output["name"], output["key"], output["key"].upper().replace("_", "-")):
                    with self.subTest(measure=measure["name"], output=spelling):
                        self.assertEqual(bits([window(X, Y, output=spelling)]), expected)
                        self.assertEqual(bits(duostat.rolling(X, Y, 5, measure["export"], spelling, rules="library")),
                                         rolled)

    def test_an_output_the_table_adds_reaches_the_package(self):
        planted = copy.deepcopy(self.table)
        planted["measures"][0]["outputs"].append({"number": 103, "name": "Planted", "key": "planted",
                                                  "library": False})
        table = _native.EngineTable(json.dumps(planted), "planted")
        self.assertEqual(list(table.outputs[planted["measures"][0]["name"]])[-1], "planted")
        self.assertEqual(table.output_key(planted["measures"][0]["name"], 103), "planted")

    def test_a_layout_this_python_cannot_share_is_refused(self):
        where = self.table["where"]
        moved = copy.deepcopy(where)
        moved["fields"][-1]["offset"] += 8
        grown = dict(where, size=where["size"] + 8)
        strange = copy.deepcopy(where)
        strange["fields"][0]["type"] = "int128"
        cases = [(moved, "%s at %d, not %d" % (moved["fields"][-1]["name"], where["fields"][-1]["offset"],
                                               moved["fields"][-1]["offset"])),
                 (grown, "%d bytes, not %d" % (where["size"], grown["size"])),
                 (strange, "of type 'int128'")]
        for layout, message in cases:
            with self.subTest(message):
                with self.assertRaisesRegex(_native.LibraryNotFoundError, message):
                    _native._structure("DuostatWhere", layout, "engine")


if __name__ == "__main__":
    unittest.main()
