// The package's names are the engine's: every measure, output and policy of
// the table that duostat.wasm itself answers (DuostatEngineTableJson) is
// taken by the package in each of its spellings, the package's tables say
// what the engine's says, and its types (index.d.ts, written from the table
// when the package is built) list exactly those names.
import {test} from "node:test";
import assert from "node:assert/strict";
import {readFileSync} from "node:fs";
import {fileURLToPath} from "node:url";

import * as duostat from "../index.js";

const here = (name) => fileURLToPath(new URL(`../${name}`, import.meta.url));

function engineTable() {
    const wasm = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(here("duostat.wasm"))), {
        env: {emscripten_notify_memory_growth() {}},
        wasi_snapshot_preview1: {proc_exit() { throw new Error("exit"); }},
    }).exports;
    wasm._initialize();
    const memory = new Uint8Array(wasm.memory.buffer);
    const address = wasm.DuostatEngineTableJson();
    return JSON.parse(new TextDecoder().decode(memory.subarray(address, memory.indexOf(0, address))));
}

const table = engineTable();
const byNumber = (list) => [...list].sort((a, b) => a.number - b.number);
// Seven pairs without ties, so that every statistic has a value.
const X = [3, 1, 4, 1.5, 5, 9, 2.5], Y = [2, 7, 1, 8, 2.8, 1.8, 2.9];

function sameValues(actual, wanted, label) {
    assert.equal(actual.length, wanted.length, label);
    for (let i = 0; i < wanted.length; ++i) assert.ok(Object.is(actual[i], wanted[i]), `${label} at ${i}`);
}

// "FisherZ" -> "FISHER-Z": the spelling the engine takes with case and
// separators set aside.
const shouted = (name) => name.replace(/(?<=[a-z])(?=[A-Z])/g, "-").toUpperCase();

test("every output of the engine's table is taken by its key, its library name and its number", () => {
    for (const measure of table.measures) {
        const window = duostat[measure.name];
        assert.equal(typeof window, "function", `the package has a function for ${measure.name}`);
        for (const output of measure.outputs) {
            const label = `${measure.name} ${output.key}`;
            const wanted = window(X, Y, {output: output.number});
            const rolled = duostat.rolling(X, Y, 5, {measure: measure.name, output: output.number});
            for (const name of [output.key, output.name, shouted(output.name)]) {
                assert.ok(Object.is(window(X, Y, {output: name}), wanted), `${label} as ${name}`);
                sameValues(duostat.rolling(X, Y, 5, {measure: shouted(measure.name), output: name}), rolled,
                           `${label} rolling as ${name}`);
            }
            // The export takes the library's outputs and only those.
            if (output.library) {
                assert.equal(typeof duostat.library[measure.name](X, Y, {output: output.key}), "number", label);
            } else {
                assert.throws(() => duostat.library[measure.name](X, Y, {output: output.key}), RangeError, label);
            }
        }
        // "all": every output in the table's order, each under its own key,
        // and a list of them keeps one key per output.
        const every = byNumber(measure.outputs).map((output) => output.key);
        assert.deepEqual(Object.keys(duostat.rolling(X, Y, 5, {measure: measure.name, output: "all"})), every);
        const listed = duostat.rolling(X, Y, 5, {measure: measure.name, output: [...every].reverse()});
        assert.deepEqual(Object.keys(listed), [...every].reverse());
        for (const output of measure.outputs) {
            sameValues(listed[output.key], duostat.rolling(X, Y, 5, {measure: measure.name, output: output.number}),
                       `${measure.name} ${output.key} in a list`);
        }
        // An output of other measures only is refused, naming the first that has it.
        const owners = new Map();
        for (const other of byNumber(table.measures)) {
            for (const output of other.outputs) if (!owners.has(output.key)) owners.set(output.key, other.name);
        }
        for (const [key, owner] of owners) {
            if (measure.outputs.some((own) => own.key === key)) continue;
            assert.throws(() => window(X, Y, {output: key}), new RegExp(`an output of ${owner}\\b`),
                          `${measure.name} asked for ${key}`);
        }
    }
    for (const policy of table.missing) {
        assert.equal(duostat.rolling(X, Y, 3, {missing: shouted(policy.name)}).length, X.length, policy.name);
    }
});

test("the package's tables are the engine's", () => {
    const measures = byNumber(table.measures);
    const keyed = (outputs) => Object.fromEntries(byNumber(outputs).map((output) => [output.key, output.number]));
    assert.deepEqual(Object.keys(duostat.OUTPUTS), measures.map((measure) => measure.name));
    for (const measure of measures) {
        const library = measure.outputs.filter((output) => output.library);
        const engine = measure.outputs.filter((output) => !output.library);
        assert.deepEqual(duostat.OUTPUTS[measure.name], keyed(library), measure.name);
        assert.deepEqual(duostat.ENGINE_STATISTICS[measure.name] ?? {}, keyed(engine), measure.name);
        assert.ok(library.every((output) => output.number <= measure.last_output), measure.name);
        for (const output of measure.outputs) assert.equal(duostat.LIBRARY_NAMES[output.key], output.name, output.key);
        assert.equal(duostat.MEASURE_NAMES[measure.name], measure.export);
        assert.ok(Object.is(duostat.GUARD_RESULTS[measure.name], measure.guard), measure.name);
    }
    assert.deepEqual(duostat.MISSING, byNumber(table.missing).map((policy) => policy.name));
    assert.deepEqual(duostat.RULES, byNumber(table.rules).map((rules) => rules.name));
});

test("the package's types list every measure, output and policy of the engine's table, and nothing else", () => {
    const types = readFileSync(here("index.d.ts"), "utf8");
    const union = (name) => {
        const found = new RegExp(`^export type ${name} =\\s*([^;]*);$`, "m").exec(types);
        assert.ok(found, `index.d.ts declares ${name}`);
        return found[1] === "never" ? [] : found[1].split(/\s*\|\s*/).sort();
    };
    const literals = (values) => values.map((value) => JSON.stringify(value)).sort();
    assert.deepEqual(union("Measure"), literals(table.measures.map((measure) => measure.name)));
    assert.deepEqual(union("Missing"), literals(table.missing.map((policy) => policy.name)));
    assert.deepEqual(union("Rules"), literals(table.rules.map((rules) => rules.name)));
    for (const measure of table.measures) {
        for (const [type, library] of [["LibraryOutput", true], ["Statistic", false]]) {
            const outputs = measure.outputs.filter((output) => output.library === library);
            assert.deepEqual(union(`${measure.export}${type}`),
                             literals(outputs.flatMap((output) => [output.key, output.name, output.number])),
                             `${measure.export}${type}`);
        }
    }
});
