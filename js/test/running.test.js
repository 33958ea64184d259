// Pearson's running mode (mode: "running") against library mode: within
// 1e-12 on ordinary data, NaN where library mode gives NaN, through rolling
// and rollingCorr; the other measures refuse it in the engine's words.
import {test} from "node:test";
import assert from "node:assert/strict";

import {rolling, rollingCorr} from "../index.js";

// A seeded series of sums of uniforms, roughly normal.
function series(seed, count) {
    let state = seed;
    const next = () => {
        state = (state * 1103515245 + 12345) % 2147483648;
        return state / 2147483648;
    };
    return Array.from({length: count}, () => next() + next() + next() - 1.5);
}

function assertClose(running, library, where) {
    assert.equal(running.length, library.length);
    let compared = 0;
    for (let i = 0; i < running.length; ++i) {
        assert.equal(Number.isNaN(running[i]), Number.isNaN(library[i]), `${where} at ${i}`);
        if (Number.isNaN(running[i])) continue;
        assert.ok(Math.abs(running[i] - library[i]) <= 1e-12 * Math.max(1, Math.abs(library[i])),
                  `${where} at ${i}: ${running[i]} and ${library[i]}`);
        ++compared;
    }
    return compared;
}

test("running mode agrees with library mode", () => {
    const x = series(1, 1500), noise = series(2, 1500);
    const y = x.map((v, i) => 0.6 * v + noise[i]);
    y[700] = NaN;
    for (const missing of ["propagate", "omit"]) {
        for (const period of [20, 400]) {
            const running = rolling(x, y, period, {output: "all", missing, minPeriods: 5, mode: "running"});
            const library = rolling(x, y, period, {output: "all", missing, minPeriods: 5});
            for (const key of Object.keys(library)) {
                assert.ok(assertClose(running[key], library[key], `${missing} ${period} ${key}`) > 1000);
            }
        }
    }
    const columns = [x, y, series(3, 1500)];
    const running = rollingCorr(columns, 30, {mode: "running"});
    const library = rollingCorr(columns, 30);
    for (let a = 0; a < 3; ++a) {
        for (let b = 0; b < 3; ++b) assert.ok(assertClose(running[a][b], library[a][b], `pair ${a} ${b}`) > 1000);
    }
});

test("running mode is Pearson's alone, in the engine's words", () => {
    const x = series(4, 50), y = series(5, 50);
    assert.throws(() => rolling(x, y, 10, {measure: "kendall", mode: "running"}),
                  {name: "RangeError", message: /mode running is pearson's alone; kendall computes every window afresh/});
    assert.throws(() => rollingCorr([x, y], 10, {method: "spearman", mode: "running"}),
                  {name: "RangeError", message: /mode running is pearson's alone; spearman/});
    assert.throws(() => rolling(x, y, 10, {mode: "fast"}),
                  {name: "RangeError", message: /unknown mode 'fast'; the modes are library, running/});
    assert.throws(() => rolling(x, y, 10, {mode: 1}), {name: "TypeError"});
});
