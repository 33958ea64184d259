// The package's call against the native library's, side by side: rounds
// of bench/call_timing.c (the native library), then call_timing.mjs on
// Float64Arrays (the package copies both series in on every call), on
// arrays of the module's memory (duostat.array: nothing copied) and through
// library.prepare on them, taken in turn; each case's fastest round of
// each. Prints a Markdown table with the ratios to the native call.
//
// Usage: node call_ratio.mjs <package folder> <duostat_call_timing> <libduostat.so> [rounds]
// (scripts/bench.sh builds both; pin it to one core with taskset.)
import {execFileSync} from "node:child_process";
import {fileURLToPath} from "node:url";

const [folder, timing, library, roundsText = "3"] = process.argv.slice(2);
if (!library) {
    console.error("usage: node call_ratio.mjs <package folder> <duostat_call_timing> <libduostat.so> [rounds]");
    process.exit(2);
}
const script = fileURLToPath(new URL("call_timing.mjs", import.meta.url));
const runs = {
    native: () => execFileSync(timing, [library], {encoding: "utf8"}),
    package: () => execFileSync(process.execPath, [script, folder, "--package"], {encoding: "utf8"}),
    module: () => execFileSync(process.execPath, [script, folder, "--module"], {encoding: "utf8"}),
    prepared: () => execFileSync(process.execPath, [script, folder, "--prepared"], {encoding: "utf8"}),
};

// best[kind]["<export> <n> <output>"] = the fastest nanoseconds per call.
const best = {native: new Map(), package: new Map(), module: new Map(), prepared: new Map()};
const order = [];
for (let round = 0; round < Number(roundsText); ++round) {
    for (const [kind, run] of Object.entries(runs)) {
        for (const line of run().trim().split("\n")) {
            const [name, n, output, ns] = line.trim().split(/\s+/);
            const key = `${name} ${n} ${output}`;
            if (kind === "native" && round === 0) order.push(key);
            const known = best[kind].get(key);
            best[kind].set(key, known === undefined ? Number(ns) : Math.min(known, Number(ns)));
        }
    }
}

console.log("| export | n | output | native ns | copying ns | ratio | module array ns | ratio | prepared ns | ratio |");
console.log("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|");
for (const key of order) {
    const native = best.native.get(key);
    const [name, n, output] = key.split(" ");
    const cells = ["package", "module", "prepared"].map((kind) => {
        const ns = best[kind].get(key);
        return `${ns.toFixed(0)} | ${(ns / native).toFixed(2)}`;
    });
    console.log(`| ${name} | ${n} | ${output} | ${native.toFixed(0)} | ${cells.join(" | ")} |`);
}
