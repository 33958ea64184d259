// The tools' conventions (time order, short windows, missing values, names)
// against windows that the test builds itself and hands to the library's
// exports (`library`), which take a window as the host gives it: the pairs in
// window order, newest first, read forward from element 0.
import {test} from "node:test";
import assert from "node:assert/strict";

import {ENGINE_STATISTICS, OUTPUTS, corr, kendall, library, pearson, rolling, rollingCorr, rollingSpan, rollingUsable,
        spearman} from "../index.js";

const MEASURES = {pearson, kendall, spearman};

// The export's value of a window given as its pairs in window order, in an
// array padded with NaN to the six values below which the export answers
// its guard result (the padding lies outside the window, so it is never read).
function exportOf(measure, pairs, output) {
    const x = pairs.map((p) => p[0]), y = pairs.map((p) => p[1]);
    while (x.length < 6) {
        x.push(NaN);
        y.push(NaN);
    }
    return library[measure](x, y, {period: pairs.length, output});
}

const isMissing = (v) => v === null || v === undefined || Number.isNaN(v);

// Every output of each measure, in the engine table's order: "all".
const EVERY = Object.fromEntries(Object.keys(OUTPUTS).map((measure) =>
    [measure, [...Object.keys(OUTPUTS[measure]), ...Object.keys(ENGINE_STATISTICS[measure] ?? {})]]));

const isEngineStatistic = (measure, output) =>
    Object.entries(ENGINE_STATISTICS[measure] ?? {}).some(([key, number]) => output === key || output === number);

// The pairs a window computes on by the policy: propagate and raise (none,
// null, for a window holding a missing value), omit (the complete pairs),
// library (every pair, a missing value handed over as NaN).
function usedPairs(pairs, missing) {
    const used = pairs.map(([a, b]) => [isMissing(a) ? NaN : a, isMissing(b) ? NaN : b]);
    const holds = used.some(([a, b]) => Number.isNaN(a) || Number.isNaN(b));
    if (holds && (missing === "propagate" || missing === "raise")) return null;
    return missing === "omit" ? used.filter(([a, b]) => !Number.isNaN(a) && !Number.isNaN(b)) : used;
}

// Whether a series takes more than one value.
const spread = (values) => values.some((v) => !Object.is(v, values[0]));

// The value a tool gives for a window of pairs by the policy and the rules:
// NaN when fewer than `needed` usable pairs remain; under "statistic" NaN
// when x or y takes a single value; else the export's value. The engine's
// own statistics are the per-window call's on the pairs in window order.
function expected(measure, output, pairs, missing, needed, rules = "statistic") {
    const used = usedPairs(pairs, missing);
    if (used === null || used.length < Math.max(needed, 2)) return NaN;
    if (isEngineStatistic(measure, output)) {
        return MEASURES[measure](used.map((p) => p[0]), used.map((p) => p[1]), {output, missing: "library", rules});
    }
    if (rules === "statistic" && !(spread(used.map((p) => p[0])) && spread(used.map((p) => p[1])))) return NaN;
    return exportOf(measure, used, output);
}

// The window at position i: in time order rows i, i - 1, ... (at most
// `period`), newest first elements i, i + 1, ...
function windowAt(x, y, i, period, newestFirst) {
    const pairs = [];
    for (let k = 0; k < period; ++k) {
        const row = newestFirst ? i + k : i - k;
        if (row < 0 || row >= x.length) break;
        pairs.push([x[row], y[row]]);
    }
    return pairs;
}

function sameValues(actual, wanted, label) {
    assert.equal(actual.length, wanted.length, label);
    for (let i = 0; i < wanted.length; ++i) {
        assert.ok(Object.is(actual[i], wanted[i]) || (Number.isNaN(actual[i]) && Number.isNaN(wanted[i])),
                  `${label} at ${i}: ${actual[i]}, wanted ${wanted[i]}`);
    }
}

// 24 rows with ties, a run of equal values, infinities and missing values
// (null, undefined, NaN) in both series, one row missing in both.
const X = [3, 1, 4, 1, 5, 9, null, 6, 5, 3, 5, 8, 9, 7, 9, 3, NaN, 3, 8, 4, 6, 2, Infinity, 4];
const Y = [2, 7, 1, 8, 2, 8, 1, 8, undefined, 4, 5, 9, 0, 4, 5, 2, NaN, 5, 3, 6, 0, 2, 8, 7];
// The same without missing values, for policies that would only give NaN.
const XC = X.map((v, i) => (isMissing(v) ? i / 3 : v));
const YC = Y.map((v, i) => (isMissing(v) ? 10 - i / 5 : v));
// Runs of one value in x, then in y, then in both, with a missing value
// inside a run: windows without spread, whole or after omitting.
const XS = [5, 5, 5, 5, 5, 1, 2, 3, 4, 4, null, 4, 4, 6, 7, 7, 7, 7, 2, 8];
const YS = [1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 2, 2, 2, 2, 3, 1];

test("rolling in time order and newest first, short windows, every policy and both rules, against windows built here", () => {
    const cases = [
        // measure, outputs, period, minPeriods, missing (default omit), rules (default statistic), newestFirst, series
        ["pearson", "all", 5, undefined, "propagate", undefined, false, [X, Y]],
        ["kendall", "all", 7, 1, "propagate", undefined, false, [X, Y]],
        ["spearman", "all", 6, 2, undefined, undefined, false, [X, Y]],
        ["kendall", "coefficient", 4, 3, "omit", "library", true, [X, Y]],
        ["spearman", "significance", 9, undefined, "library", "library", false, [X, Y]],
        ["pearson", "FisherZ", 3, 2, "library", "library", true, [X, Y]],
        ["spearman", "squared_rank_diff_z", 2, undefined, "propagate", undefined, true, [XC, YC]],
        ["kendall", "normal_score", 24, 5, "omit", undefined, false, [X, Y]],
        ["pearson", "significance", 30, 2, "raise", undefined, false, [XC, YC]],
        ["spearman", "all", 5, 1, "propagate", undefined, false, [XC, YC]],
        ["pearson", "all", 4, 2, undefined, undefined, false, [XS, YS]],
        ["kendall", "all", 5, undefined, undefined, undefined, true, [XS, YS]],
        ["spearman", "all", 4, 3, "omit", undefined, false, [XS, YS]],
        ["pearson", "all", 4, 2, undefined, "library", false, [XS, YS]],
        ["spearman", "coefficient", 3, undefined, "propagate", "library", false, [XS, YS]],
    ];
    for (const [measure, output, period, minPeriods, missing, rules, newestFirst, [x, y]] of cases) {
        const label = `${measure} ${output} period ${period} minPeriods ${minPeriods} ${missing} ${rules}` +
                      `${newestFirst ? " newest first" : ""}`;
        const result = rolling(x, y, period, {measure, output, minPeriods, missing, rules, newestFirst});
        const names = output === "all" ? EVERY[measure] : [output];
        if (output === "all") assert.deepEqual(Object.keys(result), names, label);
        for (const name of names) {
            const values = output === "all" ? result[name] : result;
            assert.ok(values instanceof Float64Array, label);
            const wanted = x.map((_, i) => expected(measure, name, windowAt(x, y, i, period, newestFirst),
                                                    missing ?? "omit", minPeriods ?? period, rules));
            sameValues(values, wanted, `${label} ${name}`);
        }
    }
    // The rules decide: a window of one x value is no correlation for the
    // export, and none at all for the statistic.
    const [x, y] = [[5, 5, 5, 5, 5, 5], [1, 2, 3, 4, 5, 6]];
    assert.equal(rolling(x, y, 6, {rules: "library"})[5], 0);
    assert.ok(Number.isNaN(rolling(x, y, 6)[5]));
});

test("the first rows use the rows they have only when minPeriods allows, and never give a guard result", () => {
    const x = [1, 2, 3, 4, 5, 6, 7, 8], y = [1, 3, 2, 5, 4, 7, 6, 8];
    for (const measure of Object.keys(MEASURES)) {
        const full = rolling(x, y, 4, {measure});
        sameValues(full.subarray(0, 3), [NaN, NaN, NaN], `${measure}: minPeriods defaults to the period`);
        const early = rolling(x, y, 4, {measure, minPeriods: 1});
        // Position 0 holds one pair: too few for any measure, whatever minPeriods says.
        assert.ok(Number.isNaN(early[0]), measure);
        // Two concordant pairs: a value near 1, not the guard result.
        assert.equal(early[1], exportOf(measure, [[2, 3], [1, 1]], 0), measure);
        assert.ok(early[1] > 0.99, `${measure}: ${early[1]}`);
        sameValues(early.subarray(3), full.subarray(3), `${measure}: full windows do not depend on minPeriods`);
    }
});

test("raise stops at the first missing position, x before y on one row", () => {
    const cases = [
        [[1, 2, 3, null, 5, 6, 7], [1, 2, 3, 4, 5, NaN, 7], /x\[3\]/],
        [[1, 2, 3, 4, 5, 6, 7], [1, 2, undefined, 4, 5, 6, 7], /y\[2\]/],
        [[1, NaN, 3, 4, 5, 6, 7], [1, NaN, 3, 4, 5, 6, 7], /x\[1\]/],
    ];
    for (const [x, y, message] of cases) {
        for (const measure of Object.keys(MEASURES)) {
            assert.throws(() => rolling(x, y, 3, {measure, missing: "raise"}), RangeError);
            assert.throws(() => rolling(x, y, 3, {measure, missing: "raise", newestFirst: true}), message);
            assert.throws(() => MEASURES[measure](x, y, {missing: "raise"}), message);
        }
    }
    // A window that holds no missing value is computed.
    assert.equal(pearson([1, 2, 3, 4, null], [2, 1, 4, 3, 9], {period: 4, missing: "raise"}),
                 exportOf("pearson", [[1, 2], [2, 1], [3, 4], [4, 3]], 0));
});

test("per-window functions take the export's arguments with the tools' rules for short windows and missing values", () => {
    const cases = [
        // options, series
        [{}, [XC, YC]],
        [{period: 5, shift: 2}, [X, Y]],
        [{period: 5, shift: 2, missing: "omit"}, [X, Y]],
        [{period: 8, shift: 3, xForward: false, missing: "omit"}, [X, Y]],
        [{shift: 1, xForward: false, yForward: false, missing: "library"}, [X, Y]],
        [{period: 2, shift: 20, yForward: false}, [X, Y]],
        [{period: 4, shift: 0, missing: "raise"}, [X, Y]],
        [{period: 3}, [[1, 2, 3], [3, 1, 2]]],
        [{missing: "omit"}, [[1, null, 3, 4, 5], [3, 1, NaN, 2, 9]]],
        [{}, [XS, YS]],
        [{period: 4, shift: 1, xForward: false}, [XS, YS]],
        [{period: 4, shift: 1, xForward: false, rules: "library"}, [XS, YS]],
        [{period: 5, shift: 8, missing: "propagate", rules: "library"}, [XS, YS]],
    ];
    for (const [options, [x, y]] of cases) {
        const length = x.length, shift = options.shift ?? 0;
        const n = Math.min(options.period ?? length, length - shift);
        const pairs = [];
        for (let k = 0; k < n; ++k) {
            const xRow = options.xForward === false ? length - 1 - shift - k : shift + k;
            const yRow = options.yForward === false ? length - 1 - shift - k : shift + k;
            pairs.push([x[xRow], y[yRow]]);
        }
        const missing = options.missing ?? "omit";
        const used = usedPairs(pairs, missing);
        for (const measure of Object.keys(MEASURES)) {
            for (const output of Object.keys(OUTPUTS[measure])) {
                const label = `${measure} ${output} ${JSON.stringify(options)}`;
                if (used !== null && used.length < 2) {
                    assert.throws(() => MEASURES[measure](x, y, {...options, output}), RangeError, label);
                    continue;
                }
                const wanted = expected(measure, output, pairs, missing, 2, options.rules);
                sameValues([MEASURES[measure](x, y, {...options, output})], [wanted], label);
            }
        }
    }
});

test("a window of fewer than two usable pairs, an empty series or a period below 2 is a RangeError", () => {
    const x = [1, 2, 3, 4, 5, 6], y = [6, 1, 5, 2, 4, 3];
    const calls = [
        () => pearson([], []),
        () => kendall([7], [8]),
        () => spearman(x, y, {shift: 5}),
        () => pearson(x, y, {shift: 9}),
        () => kendall(x, y, {period: 1}),
        () => spearman(x, y, {period: 0}),
        () => pearson(x, y, {period: -5}),
        () => kendall([1, null, 3], [1, 2, NaN], {missing: "omit"}),
        () => rolling(x, y, 1),
        () => rolling(x, y, 0),
        () => rolling(x, y, -5),
        () => rolling(x, y, 3, {minPeriods: 0}),
        () => rolling(x, y, 3, {minPeriods: 4}),
        () => rolling(x, y, 3, {missing: "skip"}),
        () => rolling(x, y, 3, {output: []}),
        () => corr([x, y.slice(1)]),
        () => rollingCorr([x, y], 1),
    ];
    for (const call of calls) assert.throws(call, RangeError, call.toString());
    assert.throws(() => rolling(x, y, 3, {xForward: false}), /time order; newestFirst: true takes the host's order/);
    assert.throws(() => rolling(x, y, 3, {missing: 1}), TypeError);
    assert.throws(() => rolling(x, y, 3, {minPeriods: 1.5}), TypeError);
    assert.throws(() => pearson(x, ["1", 2, 3, 4, 5, 6]), TypeError);
    assert.equal(rolling([], [], 3).length, 0);
});

test("rollingSpan and rollingUsable give the rows of each window and the pairs minPeriods counts", () => {
    const x = [1, null, 3, 4, 5, 6, NaN, 8], y = [2, 1, 4, 3, null, 5, 7, 6];
    const cases = [
        {period: 3},
        {period: 3, missing: "propagate"},
        {period: 3, minPeriods: 1, missing: "omit"},
        {period: 4, minPeriods: 2, missing: "omit", newestFirst: true},
        {period: 5, minPeriods: 2, missing: "library"},
    ];
    for (const {period, ...options} of cases) {
        const {minPeriods = period, missing = "omit", newestFirst = false} = options;
        const all = rollingUsable(x, y, period, options);
        const values = rolling(x, y, period, options);
        for (let i = 0; i < x.length; ++i) {
            const label = `${JSON.stringify({period, ...options})} at ${i}`;
            const first = newestFirst ? i : Math.max(0, i - period + 1);
            const last = newestFirst ? Math.min(x.length - 1, i + period - 1) : i;
            let complete = 0;
            for (let r = first; r <= last; ++r) complete += Number.isFinite(x[r] ?? NaN) && Number.isFinite(y[r] ?? NaN);
            const n = last - first + 1, usable = missing === "omit" ? complete : n;
            const computed = usable >= Math.max(minPeriods, 2) && (missing !== "propagate" || complete === n);
            assert.deepEqual(rollingSpan(x, y, period, i, options), {first, last, n, complete, usable, computed}, label);
            assert.equal(all.usable[i], usable, label);
            assert.equal(all.computed[i], computed ? 1 : 0, label);
            // A position without a value is NaN in the run itself.
            if (!computed) assert.ok(Number.isNaN(values[i]), label);
        }
    }
});

test("the engine's words for what it refuses, the options named as the package names them", () => {
    const x = [1, 2, 3, 4, 5, 6], y = [6, 1, 5, 2, 4, 3];
    const cases = [
        [() => rolling(x, y, 5, {minPeriods: 9}), "minPeriods must be between 1 and the period (5), not 9"],
        [() => rollingCorr([x, y], 4, {minPeriods: 0}), "minPeriods must be between 1 and the period (4), not 0"],
        [() => rolling(x, y, 1), "period must be 2 or more, not 1"],
        [() => corr([x, y], {minPeriods: -1}), "minPeriods must be 0 or more, not -1"],
        [() => spearman(x, y, {shift: -1}), "shift must be 0 or more, not -1"],
        [() => rolling(x, y, 3, {measure: "tau"}), "unknown measure 'tau'; the measures are pearson, kendall, spearman"],
        [() => corr([x, y], {missing: "skip"}), /^unknown missing.* 'skip'; the policies are propagate, omit, raise, library$/],
        [() => pearson(x, y, {output: "NormalScore"}),
         "pearson has no output 'NormalScore' (an output of kendall); its outputs are coefficient, fisher_z, significance"],
        [() => rolling(x, y, 3, {output: 3}),
         "pearson has no output 3 (an output of kendall); its outputs are coefficient (0), fisher_z (1), significance (2)"],
        [() => rolling(x, y, 3, {output: []}), "outputs must name 1 output or more, not 0"],
        [() => rollingSpan(x, y, 3, 6), "position must be 5 or less, not 6"],
        [() => kendall(x, y, {shift: 5}), "kendall: fewer than 2 pairs in the window"],
    ];
    for (const [call, message] of cases) assert.throws(call, {name: "RangeError", message}, call.toString());
});

test("output names in either spelling and any case, numbers, and rolling's \"all\" and lists", () => {
    const x = [1, 5, 2, 8, 3, 9, 4], y = [2, 4, 1, 7, 7, 8, 3];
    const spellings = [
        ["pearson", ["fisher_z", "FisherZ", "FISHER_Z", "fisherz", "Fisher-Z", 1]],
        ["kendall", ["normal_score", "NormalScore", "NORMALSCORE", 3]],
        ["spearman", ["expected_squared_rank_diff_sum", "ExpectedSquaredRankDiffSum", "expectedsquaredrankdiffsum", 4]],
        ["spearman", ["coefficient", "Coefficient", "COEFFICIENT", 0]],
    ];
    for (const [measure, names] of spellings) {
        const wanted = exportOf(measure, x.map((v, i) => [v, y[i]]), names[0]);
        for (const name of names) assert.equal(MEASURES[measure](x, y, {output: name}), wanted, `${measure} ${name}`);
        sameValues(rolling(x, y, 4, {measure, output: names[1]}), rolling(x, y, 4, {measure, output: names[0]}),
                   `${measure} rolling ${names[1]}`);
    }
    const some = rolling(x, y, 4, {measure: "spearman", output: ["Significance", "coefficient", 2]});
    assert.deepEqual(Object.keys(some), ["significance", "coefficient"]);
    sameValues(some.coefficient, rolling(x, y, 4, {measure: "spearman"}), "a list of outputs");
    assert.deepEqual(Object.keys(rolling(x, y, 4, {measure: "Kendall", output: "ALL"})), EVERY.kendall);
    assert.throws(() => pearson(x, y, {output: "NormalScore"}), /\(an output of kendall\)/);
    assert.throws(() => kendall(x, y, {output: "fisher"}), /unknown output 'fisher'/);
    assert.throws(() => corr([x, y], {output: "all"}), RangeError);
});

test("corr: every pair of columns is the per-window call on the whole of both", () => {
    const a = [3, 1, 4, 1, 5, 9, 2, 6, 5, 3], b = [2, 7, 1, 8, 2, 8, 1, 8, 2, 8];
    const c = [1, 2, null, 4, 5, 6, 7, NaN, 9, 10], d = [5, 5, 5, 5, 5, 5, 5, 5, 5, 5];
    const cases = [
        [{}, [a, b, d]],
        [{method: "kendall", output: "significance"}, [a, b, c]],
        [{method: "spearman", missing: "omit"}, [a, c, b, d]],
        [{method: "pearson", output: "fisher_z", missing: "library"}, [c, a]],
        [{method: "kendall", missing: "omit", minPeriods: 9}, [a, c]],
        [{method: "kendall", rules: "library"}, [a, b, d]],
        [{method: "spearman", missing: "propagate"}, [a, c, d]],
    ];
    for (const [options, columns] of cases) {
        const matrix = corr(columns, options);
        assert.equal(matrix.length, columns.length);
        const {method = "pearson", minPeriods = 1, output = "coefficient", missing = "omit", rules} = options;
        for (let i = 0; i < columns.length; ++i) {
            assert.ok(matrix[i] instanceof Float64Array);
            for (let j = 0; j < columns.length; ++j) {
                const label = `${JSON.stringify(options)} [${i}][${j}]`;
                const pairs = columns[i].map((v, r) => [v, columns[j][r]]);
                const wanted = expected(method, output, pairs, missing, minPeriods, rules);
                // The statistic's diagonal is that of r = 1 exactly, for a
                // column with spread.
                if (i === j && rules !== "library") {
                    if (output === "coefficient") sameValues([matrix[i][j]], [Number.isNaN(wanted) ? NaN : 1], label);
                    continue;
                }
                sameValues([matrix[i][j]], [wanted], label);
            }
        }
    }
    assert.throws(() => corr([a, c], {missing: "raise"}), /columns\[1\]\[2\]/);
    assert.deepEqual(corr([]), []);
});

test("rollingCorr: each pair's rolling values, every pair or one series against each column", () => {
    const a = [3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8], b = [2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5];
    const c = [1, 2, null, 4, 5, 6, 7, NaN, 9, 10, 2, 2];
    const options = {method: "spearman", minPeriods: 3, missing: "omit"};
    const matrix = rollingCorr([a, b, c], 5, options);
    const columns = [a, b, c];
    for (let i = 0; i < 3; ++i) {
        for (let j = 0; j < 3; ++j) {
            sameValues(matrix[i][j], rolling(columns[i], columns[j], 5, {measure: "spearman", minPeriods: 3,
                                                                          missing: "omit"}), `[${i}][${j}]`);
        }
    }
    assert.equal(matrix[0][2], matrix[2][0], "one array for both orders of a pair");
    const against = rollingCorr([a, c], 4, {method: "kendall", other: b, newestFirst: true});
    assert.equal(against.length, 2);
    sameValues(against[1], rolling(b, c, 4, {measure: "kendall", newestFirst: true}), "other against a column");
    assert.throws(() => rollingCorr([a, b], 4, {other: c, missing: "raise"}), /other\[2\]/);
});

// Kendall's exact significance against all 720 orderings of six ranks: the
// share of orderings whose S lies at least as far from 0 as the observed
// one (S is symmetric about 0, so that is the two-sided probability).
test("Kendall's engine statistics by name and number, and not through the export", () => {
    const x = [1, 2, 3, 4, 5, 6], y = [2, 1, 4, 3, 6, 5];
    const s = (ys) => {
        let total = 0;
        for (let i = 0; i < 6; ++i) for (let k = i + 1; k < 6; ++k) total += Math.sign((x[i] - x[k]) * (ys[i] - ys[k]));
        return total;
    };
    const observed = Math.abs(s(y));
    let count = 0, orderings = 0;
    const permute = (rest, chosen) => {
        if (rest.length === 0) {
            orderings += 1;
            if (Math.abs(s(chosen)) >= observed) count += 1;
            return;
        }
        rest.forEach((v, i) => permute([...rest.slice(0, i), ...rest.slice(i + 1)], [...chosen, v]));
    };
    permute([1, 2, 3, 4, 5, 6], []);
    const exact = kendall(x, y, {output: "exact_significance"});
    assert.ok(Math.abs(exact - count / orderings) <= 1e-15, `${exact} against ${count}/${orderings}`);
    assert.equal(kendall(x, y, {output: "ExactSignificance"}), exact);
    assert.equal(kendall(x, y, {output: 102}), exact);
    // Without ties the tie-corrected variance is n(n - 1)(2n + 5)/18.
    assert.ok(Math.abs(kendall(x, y, {output: "tie_corrected_z"}) - s(y) / Math.sqrt(6 * 5 * 17 / 18)) <= 1e-15);
    assert.equal(rolling(x, y, 6, {measure: "kendall", output: "exact_significance"})[5], exact);
    assert.throws(() => library.kendall(x, y, {output: 100}), RangeError);
    assert.throws(() => pearson(x, y, {output: "exact_significance"}), RangeError);
    assert.equal(rolling(x, y, 6, {measure: "kendall", output: "all"}).exact_significance[5], exact);
});
