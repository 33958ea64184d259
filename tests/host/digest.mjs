// The digest of digest.c, computed through the npm package (the WebAssembly
// build under Node): the same windows, the same calls, the same lines, so
// that its output can be compared with the native library's byte for byte:
// the package's `library` functions, which are the exports as a host calls them.
//
// Usage: node digest.mjs <the package's index.js>
import {pathToFileURL} from "node:url";

const duostat = await import(pathToFileURL(process.argv[2]).href);

let state = 2463534242;
function next() {
    state = (state ^ (state << 13)) >>> 0;
    state = (state ^ (state >>> 17)) >>> 0;
    state = (state ^ (state << 5)) >>> 0;
    return state;
}

// digest.c's Fill: values formed by one correctly rounded division of small
// integers, or small integers scaled by 1e-300.
function fill(values, count, kind) {
    for (let i = 0; i < count; ++i) {
        switch (kind) {
        case 0: values[i] = ((next() % 20001) - 10000) / 7.0; break;
        case 1: values[i] = next() % 5; break;
        case 2: values[i] = i / 3.0 + (next() % 3) / 1e3; break;
        default: values[i] = ((next() % 2001) - 1000) * 1e-300; break;
        }
    }
}

const names = ["Kendall", "Pearson", "Spearman"];
const functions = [duostat.library.kendall, duostat.library.pearson, duostat.library.spearman];
const lastOutputs = [3, 2, 5];
const sizes = [6, 7, 10, 33, 100, 257, 1000, 4096];
const x = new Float64Array(4096), y = new Float64Array(4096);
const result = new Float64Array(1);
const bits = new BigUint64Array(result.buffer);
const lines = [];

for (let m = 0; m < 3; ++m) {
    for (let s = 0; s < sizes.length; ++s) {
        for (let kind = 0; kind < 4; ++kind) {
            const length = sizes[s];
            fill(x, length, kind);
            fill(y, length, (kind + s) % 4);
            if (s === 3 && kind === 1) x[5] = NaN;
            if (s === 4 && kind === 2) y[9] = Infinity;
            if (s === 7 && kind === 0) y[4000] = NaN;
            const xs = x.subarray(0, length), ys = y.subarray(0, length);
            for (let flags = 0; flags < 4; ++flags) {
                for (let shift = 0; shift <= 2; shift += 2) {
                    for (let output = 0; output <= lastOutputs[m]; ++output) {
                        result[0] = functions[m](xs, ys, {
                            xForward: (flags & 1) !== 0,
                            yForward: (flags & 2) !== 0,
                            shift,
                            period: length,
                            output,
                        });
                        lines.push(`${names[m]} n=${length} kind=${kind} flags=${flags} shift=${shift} ` +
                                   `output=${output} ${bits[0].toString(16).padStart(16, "0")}`);
                    }
                }
            }
        }
    }
}
process.stdout.write(lines.join("\n") + "\n");
