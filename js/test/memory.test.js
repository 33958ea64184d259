// The module's memory, which grows and never shrinks, against the order of
// calls: a call that succeeds on a fresh module succeeds after any other.
// Its own file, so that its instance (up to 2 GiB) lives in a process of
// its own under node --test.
import {test} from "node:test";
import assert from "node:assert/strict";

import * as duostat from "../index.js";

const N = 4e7;

function wave(n, step) {
    const values = new Float64Array(n);
    for (let i = 0; i < n; ++i) values[i] = Math.sin(i * step) + (i % 7) * 0.01;
    return values;
}

test("large calls in any order: each succeeds after the others, with the bits it has alone", () => {
    const x = wave(N, 0.001), y = wave(N, 0.0017);
    const head = 1000;
    const alone = duostat.rolling(x.subarray(0, head), y.subarray(0, head), 20);
    // A window of the whole series first leaves the engine's copy of both
    // behind it, which rolling's series and result then do not fit beside.
    const r = duostat.pearson(x, y);
    assert.ok(r > -1 && r < 1, `pearson gave ${r}`);
    const rolled = duostat.rolling(x, y, 20);
    assert.equal(rolled.length, N);
    assert.deepEqual(Array.from(rolled.subarray(0, head)), Array.from(alone));
    assert.equal(duostat.pearson(x, y), r);
    assert.equal(duostat.spearman(x.subarray(0, 1e5), y.subarray(0, 1e5)),
                 duostat.spearman(Array.from(x.subarray(0, 1e5)), Array.from(y.subarray(0, 1e5))));
});

test("a call too large for the module fails with the limit, and the module goes on", () => {
    const small = duostat.kendall([1, 2, 3, 4, 5], [1, 3, 2, 5, 4]);
    // Held arrays of the module's memory keep the instance (a fresh one
    // would lose them): the call fails on it, and they stay usable.
    const held = duostat.array([1, 2, 3, 4, 5]), other = duostat.array([1, 3, 2, 5, 4]);
    const n = 4.5e7, x = wave(n, 0.003);
    // The series and every output of Kendall's need more than 2 GiB.
    const outputs = Object.keys(duostat.OUTPUTS.kendall).length;
    assert.ok(16 * n + 8 * outputs * n > 2 ** 31, `${outputs} outputs fit`);
    assert.throws(() => duostat.rolling(x, x, 5, {measure: "kendall", output: "all"}),
                  (error) => error instanceof RangeError && /cannot find \d+ bytes.*at most 2147483648 bytes/.test(error.message));
    assert.equal(duostat.kendall([1, 2, 3, 4, 5], [1, 3, 2, 5, 4]), small);
    assert.equal(duostat.kendall(held.current(), other.current()), small);
    held.free();
    other.free();
    // Without them, the same call fails again after a fresh instance.
    assert.throws(() => duostat.rolling(x, x, 5, {measure: "kendall", output: "all"}), /cannot find \d+ bytes/);
    assert.equal(duostat.kendall([1, 2, 3, 4, 5], [1, 3, 2, 5, 4]), small);
});
