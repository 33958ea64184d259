// The package's table of the measures (OUTPUTS, GUARD_RESULTS) against the
// one that the library's header carries (include/duostat.h): the same
// measures, each with the library's outputs under the same numbers, the same
// last output and the same guard result. Output names match when they are equal
// once case and underscores are set aside ("fisher_z" is "FisherZ").
//
// The header is the file that DUOSTAT_HEADER names; the build's test of the
// installed package names it. Run without it (an installed package's own
// `npm test`), the comparison is skipped.
import {test} from "node:test";
import assert from "node:assert/strict";
import {readFileSync} from "node:fs";

import {GUARD_RESULTS, OUTPUTS} from "../index.js";

const HEADER = process.env.DUOSTAT_HEADER;

const nameKey = (name) => name.replaceAll("_", "").toLowerCase();

// {measure: {outputs: {name: number}, lastOutput, guard}} from the text of
// duostat.h, measures in lower case.
function headerTable(source) {
    const text = source.replace(/\/\*[\s\S]*?\*\//g, " ").replace(/\\\n/g, " ");
    const enumBody = /enum\s+OutputKind\s*\{([\s\S]*?)\}/.exec(text);
    if (!enumBody) throw new Error("no enum OutputKind in the header");
    const numbers = {};
    for (const [, name, number] of enumBody[1].matchAll(/(\w+)\s*=\s*(\d+)/g)) numbers[name] = Number(number);
    const table = {};
    for (const [, measure, macro, body] of text.matchAll(/^#define\s+DUOSTAT_(\w+)_OUTPUTS\(\s*(\w+)\s*\)(.*)$/gm)) {
        const names = [...body.matchAll(new RegExp(`${macro}\\(\\s*(\\w+)\\s*\\)`, "g"))].map((m) => m[1]);
        const last = new RegExp(`^#define\\s+DUOSTAT_${measure}_LAST_OUTPUT\\s+(\\w+)\\s*$`, "m").exec(text);
        const guard =
            new RegExp(`^#define\\s+DUOSTAT_${measure}_GUARD\\s+\\(?\\s*([-+0-9.eE]+)\\s*\\)?\\s*$`, "m").exec(text);
        if (names.length === 0 || !last || !guard) throw new Error(`the header's table is incomplete for ${measure}`);
        table[measure.toLowerCase()] = {
            outputs: Object.fromEntries(names.map((name) => [name, numbers[name]])),
            lastOutput: numbers[last[1]],
            guard: Number(guard[1]),
        };
    }
    return table;
}

test("the reader of the header reads what a header of this shape says", () => {
    const text = `enum OutputKind {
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
`;
    assert.deepEqual(headerTable(text), {
        one: {outputs: {Coefficient: 0, FisherZ: 1}, lastOutput: 1, guard: -1},
        two: {outputs: {Extra: 7}, lastOutput: 7, guard: 0},
    });
    assert.throws(() => headerTable("enum OutputKind { Coefficient = 0 };\n#define DUOSTAT_ONE_OUTPUTS(X) X(Coefficient)\n"),
                  /incomplete/);
});

test("the package's table of the measures is the header's", {skip: HEADER ? false : "DUOSTAT_HEADER is not set"}, () => {
    const table = headerTable(readFileSync(HEADER, "utf8"));
    assert.deepEqual(Object.keys(OUTPUTS).sort(), Object.keys(table).sort());
    assert.deepEqual(Object.keys(GUARD_RESULTS).sort(), Object.keys(table).sort());
    for (const [measure, {outputs, lastOutput, guard}] of Object.entries(table)) {
        const header = Object.fromEntries(Object.entries(outputs).map(([name, number]) => [nameKey(name), number]));
        // The package's names of the library's outputs: those the header
        // names, and any other within the library's numbers. Statistics of
        // the package's own, if it lists any here, lie beyond them.
        const library = Object.entries(OUTPUTS[measure])
                            .map(([name, number]) => [nameKey(name), number])
                            .filter(([key, number]) => key in header || number <= lastOutput);
        assert.deepEqual(Object.fromEntries(library), header, `${measure}'s outputs`);
        assert.equal(library.length, Object.keys(header).length, `two of ${measure}'s names are one output`);
        assert.equal(Math.max(...library.map(([, number]) => number)), lastOutput, `${measure}'s last output`);
        // Object.is tells +0 from -0.
        assert.ok(Object.is(GUARD_RESULTS[measure], guard), `${measure}'s guard result ${GUARD_RESULTS[measure]}`);
    }
});
