// The cost of one push of a Stream through the package under Node, against
// one step of the package's rolling run over the same series (its time per
// row) and against recomputing the newest window with the per-window call,
// for each measure at periods 20, 500 and 10,000: a live feed's three
// choices side by side. Prints one line per case:
// <measure> <period> <push ns> <rolling ns per row> <window ns>.
//
// Usage: node stream_push.mjs <package folder>
import {join} from "node:path";
import {pathToFileURL} from "node:url";

const [folder] = process.argv.slice(2);
const duostat = await import(pathToFileURL(join(folder, "index.js")).href);

const ROWS = 40000;
let state = 88172645;
const uniform = () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return ((state >>> 0) + 0.5) / 4294967296;
};
const x = new Float64Array(ROWS), y = new Float64Array(ROWS);
for (let i = 0, a = 0, b = 0; i < ROWS; ++i) {
    a += uniform() - 0.5;
    b += 0.3 * (uniform() - 0.5) + 0.1 * a;
    x[i] = Math.round(a * 1000) / 1000;
    y[i] = Math.round(b * 1000) / 1000;
}

// The fastest of three rounds of `run` (which does `count` things), in ns each.
function best(run, count) {
    let fastest = Infinity;
    for (let round = 0; round < 3; ++round) {
        const start = performance.now();
        run();
        fastest = Math.min(fastest, (performance.now() - start) * 1e6 / count);
    }
    return fastest;
}

let sink = 0;
for (const measure of ["pearson", "kendall", "spearman"]) {
    for (const period of [20, 500, 10000]) {
        const pushes = ROWS - period;
        const push = best(() => {
            const stream = new duostat.Stream({period, measure});
            stream.extend(x.subarray(0, period), y.subarray(0, period));
            for (let i = period; i < ROWS; ++i) sink += stream.push(x[i], y[i]);
            stream.free();
        }, pushes);
        const rolled = best(() => { sink += duostat.rolling(x, y, period, {measure})[ROWS - 1]; }, ROWS);
        // The newest window recomputed at each of some rows, on arrays of
        // the module's memory (nothing copied).
        const xs = duostat.array(x), ys = duostat.array(y);
        const windows = Math.min(pushes, Math.max(200, 2e6 / period) | 0);
        const window = best(() => {
            for (let i = 0; i < windows; ++i) {
                sink += duostat.library[measure](xs, ys, {period, shift: ROWS - 1 - (period + i), xForward: false, yForward: false});
            }
        }, windows);
        xs.free();
        ys.free();
        console.log(`${measure} ${period} ${push.toFixed(0)} ${rolled.toFixed(0)} ${window.toFixed(0)}`);
    }
}
process.exitCode = sink === 12345 ? 1 : 0;
