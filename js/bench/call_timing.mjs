// Times calls of each export of the WebAssembly build under Node with the
// workload of bench/call_timing.c (the same series, sizes and outputs), so
// that Node can be set against the native library call for call.
// Prints one line per case: <export> <n> <output> <nanoseconds per call>.
//
// Usage: node call_timing.mjs <package folder> [--package]
//   default     duostat.wasm instantiated as a host loads it, the series
//               placed in its memory once, each export called directly
//   --package   the package's library functions (the exports) on Float64Arrays, which copy both
//               series into the module's memory on every call
//   --module    the same functions on arrays of the module's memory (duostat.array), which
//               they read where they are
//   --prepared  the export prepared with its options once (library.prepare), called on such
//               arrays
import {readFileSync} from "node:fs";
import {join} from "node:path";
import {pathToFileURL} from "node:url";

const [folder, mode] = process.argv.slice(2);
const LARGEST = 65536;
const names = ["Kendall", "Pearson", "Spearman"];
const sizes = [16, 256, 4096, 65536];

let state = 88172645;
const step = () => {
    state = (state ^ (state << 13)) >>> 0;
    state = (state ^ (state >>> 17)) >>> 0;
    state = (state ^ (state << 5)) >>> 0;
    return state;
};
const x = new Float64Array(LARGEST), y = new Float64Array(LARGEST);
for (let i = 0; i < LARGEST; ++i) {
    x[i] = (step() % 100000) / 997.0;
    y[i] = x[i] + (step() % 100000) / 613.0;
}

// One function per export: (n, output) -> the call on the first n values.
let measures;
// Called before each case's timing (for --prepared: the function prepared for it).
let setCase = () => {};
if (mode === "--package" || mode === "--module" || mode === "--prepared") {
    const duostat = await import(pathToFileURL(join(folder, "index.js")).href);
    const functions = [duostat.library.kendall, duostat.library.pearson, duostat.library.spearman];
    const views = new Map(sizes.map((n) => [n, mode !== "--package"
        ? [duostat.array(x.subarray(0, n)), duostat.array(y.subarray(0, n))]
        : [x.subarray(0, n), y.subarray(0, n)]]));
    if (mode === "--prepared") {
        let call = null, xs = null, ys = null;
        setCase = (m, n, output) => {
            call = duostat.library.prepare(names[m].toLowerCase(), {period: n, output});
            [xs, ys] = views.get(n);
        };
        measures = functions.map(() => () => call(xs, ys));
    } else {
        measures = functions.map((f) => (n, output) => {
            const [xs, ys] = views.get(n);
            return f(xs, ys, {period: n, output});
        });
    }
} else {
    const {instance} = await WebAssembly.instantiate(readFileSync(join(folder, "duostat.wasm")), {
        env: {emscripten_notify_memory_growth() {}},
        wasi_snapshot_preview1: {proc_exit(code) { throw new Error(`duostat.wasm exited with status ${code}`); }},
    });
    const wasm = instance.exports;
    wasm._initialize();
    const xAddress = wasm.malloc(8 * LARGEST), yAddress = wasm.malloc(8 * LARGEST);
    new Float64Array(wasm.memory.buffer, xAddress, LARGEST).set(x);
    new Float64Array(wasm.memory.buffer, yAddress, LARGEST).set(y);
    measures = names.map((name) => {
        const f = wasm[name];
        return (n, output) => f(xAddress, 1, yAddress, 1, n, 0, n, output);
    });
}

// Each export gets a timing loop of its own, so that its call site sees
// one function only, as a host's indicator loop does.
const loop = () => new Function("measure", "n", "output", "batch", `
    let sum = 0;
    for (let c = 0; c < batch; ++c) sum += measure(n, output);
    return sum;`);

let sink = 0;
for (let m = 0; m < 3; ++m) {
    const timed = loop();
    for (const n of sizes) {
        for (let output = 0; output <= 2; output += 2) {
            setCase(m, n, output);
            let calls = 0, batch = 1, elapsed;
            const start = performance.now();
            do {
                sink += timed(measures[m], n, output, batch);
                calls += batch;
                batch *= 2;
                elapsed = (performance.now() - start) / 1e3;
            } while (elapsed < 0.25);
            console.log(`${names[m]} ${n} ${output} ${(1e9 * elapsed / calls).toFixed(1)}`);
        }
    }
}
process.exitCode = sink === 12345 ? 1 : 0;
