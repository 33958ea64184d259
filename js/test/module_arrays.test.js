// Arrays of the module's memory (duostat.array): every call reads them where
// they are and gives the bits it gives on the same values copied in; they
// outlive the memory's growth; a freed one is refused.
import {test} from "node:test";
import assert from "node:assert/strict";

import * as duostat from "../index.js";

// Ties, a missing value, an infinity and a run without spread, so that
// every call takes its special paths as well as its plain one.
const X = [3, 1, 4, 1, 5, 9, NaN, 6, 5, 3, 5, 8, 9, 7, 9, 3, 3, 3, 8, 4, 6, 2, Infinity, 4, 4, 4, 4, 1];
const Y = [2, 7, 1, 8, 2, 8, 1, 8, 2, 4, 5, 9, 0, 4, 5, 2, 6, 5, 3, 6, 0, 2, 8, 7, 7, 7, 7, 3];

// The same bits: the raw doubles of both, every NaN as one (WebAssembly
// leaves the sign of a NaN that arithmetic makes to the engine's tier).
function sameBits(actual, wanted, label) {
    const bits = (values) => Array.from(new BigUint64Array(Float64Array.from(values, (v) => (Number.isNaN(v) ? NaN : v)).buffer));
    assert.deepEqual(bits(actual), bits(wanted), label);
}

const MEASURES = ["pearson", "kendall", "spearman"];

test("each call on arrays of the module's memory gives the bits of the same values copied in", () => {
    const x = duostat.array(X), y = duostat.array(Y);
    try {
        assert.ok(x instanceof Float64Array);
        sameBits(x, X, "array(values) holds the values");
        const cases = [];
        for (const measure of MEASURES) {
            for (const options of [{}, {period: 9, shift: 3}, {period: 7, xForward: false, missing: "propagate"},
                                   {rules: "library", missing: "library"}]) {
                cases.push([`${measure} ${JSON.stringify(options)}`, (a, b) => [duostat[measure](a, b, options)]]);
            }
            for (const output of Object.values(duostat.OUTPUTS[measure])) {
                cases.push([`library.${measure} output ${output}`, (a, b) =>
                    [duostat.library[measure](a, b, {period: 12, shift: 2, yForward: false, output})]]);
            }
            cases.push([`rolling ${measure}`, (a, b) =>
                Object.values(duostat.rolling(a, b, 6, {measure, output: "all", minPeriods: 3}))]);
        }
        cases.push(["rollingSpan", (a, b) => Object.values(duostat.rollingSpan(a, b, 5, 8)).map(Number)]);
        cases.push(["rollingUsable", (a, b) => [...duostat.rollingUsable(a, b, 5).usable]]);
        cases.push(["corr", (a, b) => duostat.corr([a, b, X], {method: "kendall"}).flatMap((row) => [...row])]);
        cases.push(["rollingCorr", (a, b) => duostat.rollingCorr([a, X], 5, {other: b}).flatMap((row) => [...row])]);
        for (const [label, call] of cases) {
            const copied = call(X, Y);
            sameBits(call(x, y), copied, `${label}: both in the module`);
            sameBits(call(x, Y), copied, `${label}: x in the module`);
            sameBits(call(X, y), copied, `${label}: y in the module`);
        }
        // The calls read the elements as they are now, not as they were made.
        x[6] = 2;
        y[6] = 2;
        const filled = X.map((v, i) => (i === 6 ? 2 : v)), other = Y.map((v, i) => (i === 6 ? 2 : v));
        sameBits([duostat.spearman(x, y)], [duostat.spearman(filled, other)], "after a write");
        // A view made from one by Float64Array's own methods is a plain
        // array, which the calls copy.
        assert.equal(x.subarray(2).constructor, Float64Array);
        assert.equal(x.slice(2).constructor, Float64Array);
        sameBits([duostat.pearson(x.subarray(2), y.subarray(2))], [duostat.pearson(filled.slice(2), other.slice(2))]);
        assert.throws(() => duostat.pearson(x, duostat.array(3)), /x and y must have the same length, not 28 and 3/);
    } finally {
        x.free();
        y.free();
    }
});

test("library.prepare gives the export's bits, on arrays of the module's memory and on any other series", () => {
    const x = duostat.array(X), y = duostat.array(Y);
    try {
        for (const measure of MEASURES) {
            for (const output of Object.values(duostat.OUTPUTS[measure])) {
                for (const options of [{output}, {output, period: 9, shift: 4, xForward: false},
                                       {output, period: 2 ** 40, shift: 2 ** 40}, {output, period: 1}]) {
                    const given = {...options};
                    const prepared = duostat.library.prepare(measure, given);
                    given.period = 3;  // the options were taken when it was prepared
                    const wanted = duostat.library[measure](X, Y, options);
                    const label = `${measure} ${JSON.stringify(options)}`;
                    sameBits([prepared(x, y), prepared(X, Y), prepared(x, Y), prepared(x.subarray(0, 12), y.subarray(0, 12))],
                             [wanted, wanted, wanted, duostat.library[measure](X.slice(0, 12), Y.slice(0, 12), options)], label);
                }
            }
        }
        const short = duostat.array(3);
        const prepared = duostat.library.prepare("kendall", {period: 5});
        assert.throws(() => prepared(x, short), /x and y must have the same length, not 28 and 3/);
        short.free();
        assert.throws(() => prepared(x, short), /y is an array of the module's memory \(duostat.array\) that was freed/);
        assert.throws(() => duostat.library.prepare("cosine"), /the measure must be one of pearson, kendall, spearman, not cosine/);
        assert.throws(() => duostat.library.prepare("pearson", {missing: "omit"}), /library.prepare: unknown option "missing"/);
        assert.throws(() => duostat.library.prepare("pearson", {output: "p_value"}), /p_value|no output/);
    } finally {
        x.free();
        y.free();
    }
});

test("an array of the module's memory outlives the memory's growth", () => {
    const x = duostat.array(X), y = duostat.array(Y);
    const before = duostat.rolling(x, y, 5, {measure: "kendall"});
    // More than the memory holds now: it grows, and the buffer under every
    // view made before detaches.
    const large = duostat.array(64 * 1024 * 1024 / 8);
    try {
        assert.equal(x.length, 0, "the growth detached the view");
        // A call given the detached view reads its elements where they are.
        sameBits(duostat.rolling(x, y, 5, {measure: "kendall"}), before, "through the detached views");
        const fresh = x.current();
        assert.notEqual(fresh, x);
        sameBits(fresh, X, "current() views the same elements");
        assert.equal(large.current(), large, "a view that is not detached is its own current view");
        fresh[0] = 7;
        assert.equal(duostat.kendall(x, y, {period: 4}), duostat.kendall([7, 1, 4, 1], Y.slice(0, 4)));
        // Every view of the elements shares their freeing.
        fresh.free();
        assert.throws(() => duostat.pearson(x, y), /x is an array of the module's memory \(duostat.array\) that was freed/);
    } finally {
        large.free();
        y.free();
    }
});

test("freed arrays and bad lengths are refused with what is wrong", () => {
    const x = duostat.array(4), y = duostat.array([1, 2, 3, 4]);
    sameBits(x, [0, 0, 0, 0], "array(length) is zeros");
    x.set([4, 3, 1, 2]);
    y.free();
    y.free();  // twice: nothing more happens
    const freed = /y is an array of the module's memory \(duostat.array\) that was freed/;
    for (const call of [() => duostat.pearson(x, y), () => duostat.library.kendall(x, y), () => duostat.rolling(x, y, 3),
                        () => new duostat.Stream({period: 3}).extend(x, y)]) {
        assert.throws(call, (error) => error instanceof TypeError && freed.test(error.message));
    }
    assert.throws(() => duostat.corr([x, y]), /columns\[1\] is an array of the module's memory \(duostat.array\) that was freed/);
    assert.throws(() => y.current(), /freed/);
    assert.throws(() => duostat.array(-1), /length must be 0 or more, not -1/);
    assert.throws(() => duostat.array(1.5), /length must be an integer, not 1.5/);
    assert.throws(() => duostat.array(2 ** 29), /cannot find 4294967296 bytes of memory for the array/);
    assert.throws(() => duostat.array("12"), /values must be an array of numbers or a typed array, not string/);
    assert.equal(duostat.array(0).length, 0);
    x.free();
});
