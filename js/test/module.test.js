// The WebAssembly module that the package ships, and the classic script for
// pages: the module's interface, its size, and that the script's functions
// are those of the ES module.
import {test} from "node:test";
import assert from "node:assert/strict";
import {readFileSync} from "node:fs";
import {fileURLToPath} from "node:url";
import vm from "node:vm";
import {createRequire} from "node:module";

import * as duostat from "../index.js";

const here = (name) => fileURLToPath(new URL(`../${name}`, import.meta.url));

// The module ships inside both entry points and the page: its size is kept
// in sight (the engine's faster paths make it grow; the limit moves with
// them, deliberately: 118 KiB with the statistic rules and the exact
// tie-corrected variance; Pearson's running mode, its sums in five widths of
// fixed point, adds about 28 KiB; the streams and the zero-copy arrays
// bring it to 153 KiB, Kendall's rank grid and its memo of short windows'
// outputs to 170 KiB).
const MODULE_LIMIT = 184 * 1024;

function instantiate(bytes) {
    return new WebAssembly.Instance(new WebAssembly.Module(bytes), {
        env: {emscripten_notify_memory_growth() {}},
        wasi_snapshot_preview1: {proc_exit() { throw new Error("exit"); }},
    }).exports;
}

test("duostat.wasm is small and has the library's three functions and the engine's, with its heap", () => {
    const bytes = readFileSync(here("duostat.wasm"));
    assert.ok(bytes.length <= MODULE_LIMIT, `duostat.wasm holds ${bytes.length} bytes`);
    const module = new WebAssembly.Module(bytes);
    // The notification of memory growth, and the exit that a failed
    // allocation inside the engine ends in.
    assert.deepEqual(WebAssembly.Module.imports(module).map((i) => `${i.module}.${i.name}`),
                     ["env.emscripten_notify_memory_growth", "wasi_snapshot_preview1.proc_exit"]);
    const functions = WebAssembly.Module.exports(module).filter((e) => e.kind === "function").map((e) => e.name);
    const runtime = new Set(["malloc", "free", "_initialize", "__errno_location", "stackSave", "stackRestore",
                             "stackAlloc"]);
    for (const name of runtime) if (name !== "__errno_location") assert.ok(functions.includes(name), `exports ${name}`);
    // Nothing of the library's and the engine's own beyond their interfaces.
    assert.deepEqual(functions.filter((name) => !runtime.has(name)).sort(),
                     ["DuostatCheckPlan", "DuostatEngineTable", "DuostatEngineTableJson", "DuostatEngineThreads",
                      "DuostatEngineVersion", "DuostatFindMeasure", "DuostatFindMissing", "DuostatFindMode",
                      "DuostatFindOutput", "DuostatFindRules", "DuostatMatrix", "DuostatMessage",
                      "DuostatRolling", "DuostatRollingPairs", "DuostatRollingSpan", "DuostatRollingUsable",
                      "DuostatStreamCopy", "DuostatStreamCreate", "DuostatStreamFree", "DuostatStreamLoad",
                      "DuostatStreamPush", "DuostatStreamReset", "DuostatStreamRows", "DuostatStreamSave",
                      "DuostatWindow", "DuostatWindowByPlan", "Kendall", "Pearson", "Spearman"]);
});

test("the package's version is the engine's, read from the module", () => {
    const wasm = instantiate(readFileSync(here("duostat.wasm")));
    wasm._initialize();
    const bytes = new Uint8Array(wasm.memory.buffer);
    let end = wasm.DuostatEngineVersion();
    while (bytes[end] !== 0) ++end;
    const engine = new TextDecoder().decode(bytes.subarray(wasm.DuostatEngineVersion(), end));
    assert.equal(duostat.version, engine);
    assert.equal(JSON.parse(readFileSync(here("package.json"), "utf8")).version, engine);
});

test("every entry point embeds the very bytes of duostat.wasm", () => {
    const base64 = readFileSync(here("duostat.wasm")).toString("base64");
    for (const file of ["index.js", "index.cjs", "duostat.browser.js"]) {
        assert.ok(readFileSync(here(file), "utf8").includes(`"${base64}"`), file);
    }
});

test("the classic script defines a global duostat with the module's functions and bits", async () => {
    const context = vm.createContext({atob, WebAssembly, Float64Array, Int32Array, BigInt, TextEncoder, TextDecoder});
    vm.runInContext(readFileSync(here("duostat.browser.js"), "utf8"), context);
    const page = context.duostat;
    assert.throws(() => page.pearson([1, 2, 3, 4, 5, 6], [1, 3, 2, 5, 4, 6]), /still loading/);
    await page.ready;
    assert.equal(page.version, duostat.version);
    const x = [0.25, 9, 1, 4, 4, -2, 7.5, 3], y = [1, 1, 2, 8, 3, 5, -1, 0.5];
    for (const measure of ["pearson", "kendall", "spearman"]) {
        for (const output of Object.values(duostat.OUTPUTS[measure])) {
            assert.equal(page[measure](x, y, {output, shift: 1}), duostat[measure](x, y, {output, shift: 1}));
        }
        assert.deepEqual(Array.from(page.rolling(x, y, 5, {measure, minPeriods: 2})),
                         Array.from(duostat.rolling(x, y, 5, {measure, minPeriods: 2})));
    }
    // Its whole body is one function, from whose source text a page makes
    // the package anew inside a worker.
    const again = vm.createContext({atob, WebAssembly, Float64Array, Int32Array, BigInt, TextEncoder, TextDecoder});
    vm.runInContext(`(${context.duostatInstall.toString()})(globalThis);`, again);
    await again.duostat.ready;
    assert.equal(again.duostat.kendall(x, y), duostat.kendall(x, y));
});

test("require() gets the CommonJS entry, ready when it returns, with the ES module's names and bits", async () => {
    const required = createRequire(import.meta.url)("duostat");
    const imported = await import("duostat");
    // Two instances of the module: the package's own name resolves to each entry by its condition.
    assert.notEqual(required.pearson, imported.pearson);
    assert.deepEqual(Object.keys(required).sort(), Object.keys(imported).sort());
    assert.equal(required.version, duostat.version);
    assert.deepEqual(required.OUTPUTS, duostat.OUTPUTS);
    const x = [0.25, 9, 1, 4, 4, -2, 7.5, 3], y = [1, 1, 2, 8, 3, 5, -1, 0.5];
    // No await before the first call.
    assert.equal(required.spearman(x, y, {output: "fisher_z"}), duostat.spearman(x, y, {output: "fisher_z"}));
    assert.deepEqual(Array.from(required.rolling(x, y, 4, {measure: "kendall"})),
                     Array.from(duostat.rolling(x, y, 4, {measure: "kendall"})));
    assert.equal(await required.ready, undefined);
    const manifest = JSON.parse(readFileSync(here("package.json"), "utf8"));
    assert.deepEqual(manifest.exports["."], {
        import: {types: "./index.d.ts", default: "./index.js"},
        require: {types: "./index.d.cts", default: "./index.cjs"},
    });
    assert.equal(readFileSync(here("index.d.cts"), "utf8"), readFileSync(here("index.d.ts"), "utf8"));
});
