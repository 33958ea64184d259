// The package's functions against values of the library's own definition,
// and the rules of its JavaScript surface: options, series, errors; the
// exports themselves (`library`) with their guard results and NaN rules.
import {test} from "node:test";
import assert from "node:assert/strict";

import {GUARD_RESULTS, OUTPUTS, kendall, library, pearson, rolling, spearman, version} from "../index.js";

const X = [1, 2, 3, 4, 5, 6];
const Y = [1, 3, 2, 5, 4, 6];
const TRANSFORM_OF_ONE = 23.37242452022043;

test("each measure gives the library's values for its outputs, by name and by number", () => {
    const cases = [
        [pearson, X, Y, {}, [0.8857142857142857, 1.4016801904532672, 0.018845481049561883]],
        [pearson, X, Y, {period: 3}, [0.5, 0.5493061443340549, 0.6666666666666954]],
        [pearson, X, [4, 7, 10, 13, 16, 19], {}, [1.0, TRANSFORM_OF_ONE, 1.4999999999999302e-40]],
        [pearson, X, [0.4, 0.5, 0.6, 0.7, 0.8, 0.9], {}, [1.0000000000000002, NaN, NaN]],
        [kendall, X, Y, {}, [0.7333333333333333, 0.9359010884507957, 0.038777505958475234, 2.066540160580993]],
        [kendall, [1, 2, 2, 4, 5, 6], [1, 3, 2, 5, 5, 6], {},
         [0.9285714285714286, 1.6479184330021648, 0.008877838594778316, 2.6167229306058033]],
        [spearman, X, X, {}, [1, TRANSFORM_OF_ONE, 0.0, 0, 35, -Math.sqrt(5)]],
        [spearman, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], [1, 3, 2, 5, 4, 7, 6, 9, 8, 10], {shift: 2, period: 5},
         [0.8, undefined, undefined, 4, 20, -1.6]],
    ];
    for (const [measure, x, y, options, expected] of cases) {
        const name = measureOf(measure);
        const names = Object.keys(OUTPUTS[name]);
        expected.forEach((value, number) => {
            if (value === undefined) return;
            const label = `${name} ${JSON.stringify(options)} output ${number}`;
            assert.equal(measure(x, y, {...options, output: number}), value, label);
            assert.equal(measure(x, y, {...options, output: names[number]}), value, `${label} by name`);
            assert.equal(library[name](x, y, {...options, output: number}), value, `${label}, the export`);
        });
    }
});

function measureOf(measure) {
    return measure === pearson ? "pearson" : measure === kendall ? "kendall" : "spearman";
}

test("the library's own output names select the same outputs as the snake_case ones", () => {
    assert.equal(pearson(X, Y, {output: "FisherZ"}), pearson(X, Y, {output: "fisher_z"}));
    assert.equal(kendall(X, Y, {output: "NormalScore"}), 2.066540160580993);
    assert.equal(spearman(X, Y, {output: "SquaredRankDiffZ"}), spearman(X, Y, {output: 5}));
    assert.equal(spearman(X, Y, {output: "ExpectedSquaredRankDiffSum"}), 35);
});

test("each series has its own direction, and reversing both with both flags gives the same bits", () => {
    assert.equal(pearson(X, Y, {yForward: false}), -0.8857142857142857);
    assert.equal(kendall(X, Y, {yForward: false}), -0.7333333333333333);
    assert.equal(kendall(X, X, {yForward: false}), -0.9999999999999999);
    const x = [3.5, -1, 2.25, 8, 0.125, 7, 7, -4, 9.5];
    const y = [1, 2, 2, 3, -5, 8, 1.5, 0, 6];
    const xr = [...x].reverse(), yr = [...y].reverse();
    for (const [measure, last] of [[pearson, 2], [kendall, 3], [spearman, 5]]) {
        for (let output = 0; output <= last; ++output) {
            const options = {shift: 1, period: 6, output};
            assert.equal(measure(xr, yr, {...options, xForward: false, yForward: false}), measure(x, y, options));
        }
        // x read backward pairs x[length - 1 - shift - k] with y[shift + k];
        // the padding after the three pairs lies outside the window.
        const pad = [NaN, NaN, NaN];
        assert.equal(measure(x, y, {xForward: false, shift: 2, period: 3, output: 1}),
                     measure([x[6], x[5], x[4], ...pad], [y[2], y[3], y[4], ...pad], {period: 3, output: 1}));
    }
});

test("a Float64Array, another typed array and an array of numbers give the same bits", () => {
    const x = [0.1, 0.7, -3, 2.5, 1e-300, 4, 9, -0.5];
    const y = [2, 1, 0.3, 8, 8, -2, 5, 1 / 3];
    for (const measure of [pearson, kendall, spearman]) {
        const expected = measure(x, y, {output: 2});
        assert.equal(measure(Float64Array.from(x), Float64Array.from(y), {output: 2}), expected);
        assert.equal(measure(Float64Array.from(x), y, {output: 2}), expected);
    }
    const ints = [3, 1, 4, 1, 5, 9, 2, 6];
    assert.equal(kendall(Int32Array.from(ints), Uint8Array.from(ints)), kendall(ints, ints));
});

test("the caller's series are left as they were", () => {
    const x = Float64Array.from([5, 3, 9, 1, 7, 2, 8]);
    const y = [4, 4, 1, 9, 2, 2, 6];
    const before = [Array.from(x), [...y]];
    for (const measure of [pearson, kendall, spearman]) measure(x, y, {output: 2});
    rolling(x, y, 4, {measure: "spearman"});
    assert.deepEqual([Array.from(x), y], before);
});

test("the exports pass NaN and infinite values to the library as they are, and so do the library's rules and policy", () => {
    const asLibrary = {missing: "library", rules: "library"};
    for (const call of [library.pearson, (x, y, o) => pearson(x, y, {...o, ...asLibrary})]) {
        assert.ok(Number.isNaN(call([1, NaN, 3, 4, 5, 6], X)));
        assert.ok(Number.isNaN(call([1, Infinity, 3, 4, 5, 6], X, {output: 2})));
    }
    for (const call of [library.kendall, (x, y, o) => kendall(x, y, {...o, ...asLibrary})]) {
        assert.equal(call([1, NaN, 3, 4, 5, 6], X), 0.3333333333333333);
        assert.equal(call([1, null, 3, 4, 5, 6], X), 0.3333333333333333);
        assert.equal(call([Infinity, Infinity, 3, 4, 5, 6], X), -0.19999999999999998);
        assert.ok(Number.isNaN(call([2, 2, 2, 2, 2, 2], X)));
    }
    // The default policy omits the pair with a missing value; propagate
    // gives NaN for the window.
    assert.equal(kendall([1, NaN, 3, 4, 5, 6], X), kendall([1, 3, 4, 5, 6], X.filter((_, i) => i !== 1)));
    assert.ok(Number.isNaN(kendall([1, NaN, 3, 4, 5, 6], X, {missing: "propagate"})));
    assert.equal(kendall([Infinity, Infinity, 3, 4, 5, 6], X), -0.19999999999999998);
});

test("the exports give the guard result for a window that is too short; the per-window functions throw", () => {
    assert.deepEqual(GUARD_RESULTS, {pearson: -1, kendall: -1, spearman: 0});
    const short = [1, 2, 3, 4, 5];
    const cases = [
        [X, Y, {shift: 5}],                   // n = 1
        [X, Y, {shift: 6}],                   // no window at all
        [X, Y, {shift: 2 ** 40}],             // far past the end
        [X, Y, {period: 1}],
        [X, Y, {period: 0}],
        [X, Y, {period: -(2 ** 40)}],
        [[], [], {}],
    ];
    for (const [x, y, options] of cases) {
        for (const [measure, guard] of [["pearson", -1], ["kendall", -1], ["spearman", 0]]) {
            assert.equal(library[measure](x, y, {...options, output: 2}), guard, JSON.stringify(options));
            assert.throws(() => ({pearson, kendall, spearman})[measure](x, y, {...options, output: 2}), RangeError,
                          JSON.stringify(options));
        }
    }
    // Five values: the export's guard; the per-window function computes the
    // window as the library does inside a longer array.
    assert.equal(library.pearson(short, short), -1);
    assert.equal(pearson(short, short), library.pearson([...short, 0], [...short, 0], {period: 5}));
    assert.equal(spearman(short, short), 1);
    // length 6 with shift 4 leaves two pairs: a result, not the guard.
    assert.equal(library.pearson(X, [1, 1, 1, 1, 2, 7], {shift: 4, period: 9}), 1);
    assert.equal(pearson(X, [1, 1, 1, 1, 2, 7], {shift: 4, period: 9}), 1);
    assert.equal(spearman(X, [6, 5, 4, 3, 2, 1], {shift: 4, output: 5}), 1);
});

test("contract breaks throw: RangeError for what no window can be taken from, TypeError for what is not a series", () => {
    const ranges = [
        () => pearson(X, [1, 2, 3]),
        () => kendall(new Float64Array(7), new Float64Array(6)),
        () => spearman(X, Y, {shift: -1}),
        () => pearson(X, Y, {output: 3}),
        () => pearson(X, Y, {output: "normal_score"}),
        () => kendall(X, Y, {output: "squared_rank_diff_z"}),
        () => spearman(X, Y, {output: -1}),
        () => spearman(X, Y, {output: "fisher z"}),
        () => rolling(X, Y, 3, {measure: "tau"}),
        () => rolling(X, Y, 3, {measure: "pearson", output: "normal_score"}),
        () => rolling(X, [1], 3),
        () => library.kendall(X, [1, 2]),
        () => library.spearman(X, Y, {output: 6}),
    ];
    for (const call of ranges) assert.throws(call, RangeError, call.toString());
    const types = [
        () => pearson("123456", Y),
        () => pearson(X, null),
        () => kendall(X),
        () => spearman({length: 6}, Y),
        () => pearson([1, 2, "3", 4, 5, 6], Y),
        () => pearson([1, 2, {}, 4, 5, 6], Y),
        () => library.pearson([1, 2, true, 4, 5, 6], Y),
        () => pearson(new BigInt64Array(6), new BigInt64Array(6)),
        () => pearson(X, Y, {period: 2.5}),
        () => pearson(X, Y, {shift: "1"}),
        () => pearson(X, Y, {output: true}),
        () => pearson(X, Y, {output: 1.5}),
        () => pearson(X, Y, {x_forward: false}),
        () => pearson(X, Y, 3),
        () => library.pearson(X, Y, {missing: "omit"}),
        () => rolling(X, Y),
        () => rolling(X, Y, 3, {period: 3}),
        () => rolling(X, Y, 3, {xForward: false}),
        () => rolling(X, Y, 2.5),
    ];
    for (const call of types) assert.throws(call, TypeError, call.toString());
    assert.throws(() => kendall(X, Y, {output: "squared_rank_diff_z"}), /\(an output of spearman\)/);
});

test("rolling newest first gives at every element the export's window from there, NaN where it is short", () => {
    const x = [], y = [];
    for (let i = 0; i < 40; ++i) {
        x.push(Math.sin(i) * 10 + i / 7);
        y.push(((i * 37) % 11) / 3 + (i % 4 === 0 ? 0 : i / 9));
    }
    const cases = [
        ["pearson", "fisher_z"],
        ["kendall", 3],
        ["spearman", "squared_rank_diff_z"],
        ["spearman", "coefficient"],
    ];
    for (const [measure, output] of cases) {
        const values = rolling(Float64Array.from(x), y, 9, {measure, output, newestFirst: true});
        assert.ok(values instanceof Float64Array);
        assert.equal(values.length, x.length);
        for (let shift = 0; shift < x.length; ++shift) {
            const wanted = shift + 9 <= x.length ? library[measure](x, y, {period: 9, shift, output}) : NaN;
            assert.ok(Object.is(values[shift], wanted), `${measure} shift ${shift}: ${values[shift]}, ${wanted}`);
        }
        // Time order: the window ending at each row, the export reading both
        // series backward from there.
        const forward = rolling(x, y, 9, {measure, output});
        for (let row = 8; row < x.length; ++row) {
            const wanted = library[measure](x.slice(0, row + 1), y.slice(0, row + 1),
                                            {period: 9, output, xForward: false, yForward: false});
            assert.ok(Object.is(forward[row], wanted), `${measure} row ${row}`);
        }
    }
});

test("series far longer than the first place in the module's memory", () => {
    const n = 300000;
    const x = new Float64Array(n), y = new Float64Array(n);
    for (let i = 0; i < n; ++i) {
        x[i] = i % 1000;
        y[i] = (i * 7919) % 1000;
    }
    assert.equal(spearman(x, x), 1);
    assert.equal(pearson(x, Float64Array.from(x, (v) => 3 * v + 1)), 1);
    assert.ok(Math.abs(kendall(x, y)) < 0.05);
    // After the memory grew, small calls still see their own values.
    assert.equal(pearson(X, Y), 0.8857142857142857);
});

test("the version is the project's", () => {
    assert.match(version, /^\d+\.\d+\.\d+$/);
});
