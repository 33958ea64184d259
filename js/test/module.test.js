// The WebAssembly module that the package ships, and the classic script for
// pages: the module's interface, its size, and that the script's functions
// are those of the ES module.
import {test} from "node:test";
import assert from "node:assert/strict";
import {readFileSync} from "node:fs";
import {fileURLToPath} from "node:url";
import vm from "node:vm";

import * as duostat from "../index.js";

const here = (name) => fileURLToPath(new URL(`../${name}`, import.meta.url));

test("duostat.wasm is at most 32 KB and has the library's three functions with its heap", () => {
    const bytes = readFileSync(here("duostat.wasm"));
    assert.ok(bytes.length <= 32 * 1024, `duostat.wasm holds ${bytes.length} bytes`);
    const module = new WebAssembly.Module(bytes);
    assert.deepEqual(WebAssembly.Module.imports(module).map((i) => `${i.module}.${i.name}`),
                     ["env.emscripten_notify_memory_growth"]);
    const functions = WebAssembly.Module.exports(module).filter((e) => e.kind === "function").map((e) => e.name);
    for (const name of ["Kendall", "Pearson", "Spearman", "malloc", "free", "_initialize"]) {
        assert.ok(functions.includes(name), `exports ${name}`);
    }
    // Nothing of the library's own beyond the three measures.
    const runtime = new Set(["malloc", "free", "_initialize", "__errno_location", "stackSave", "stackRestore",
                             "stackAlloc"]);
    assert.deepEqual(functions.filter((name) => !runtime.has(name)).sort(), ["Kendall", "Pearson", "Spearman"]);
});

test("both entry points embed the very bytes of duostat.wasm", () => {
    const base64 = readFileSync(here("duostat.wasm")).toString("base64");
    for (const file of ["index.js", "duostat.browser.js"]) {
        assert.ok(readFileSync(here(file), "utf8").includes(`"${base64}"`), file);
    }
});

test("the classic script defines a global duostat with the module's functions and bits", async () => {
    const context = vm.createContext({atob, WebAssembly, Float64Array});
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
        assert.deepEqual(Array.from(page.rolling(x, y, 5, {measure, xForward: false})),
                         Array.from(duostat.rolling(x, y, 5, {measure, xForward: false})));
    }
});
