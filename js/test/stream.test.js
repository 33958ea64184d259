// Streams: rows pushed one at a time or in chunks give rolling's bits over
// the whole series; a snapshot restored goes on with the same bits; what a
// stream cannot take is refused.
import {test} from "node:test";
import assert from "node:assert/strict";

import {OUTPUTS, ENGINE_STATISTICS, Stream, rolling} from "../index.js";

// A random walk pair with ties, missing values, an infinity, a stretch
// without spread and a tiny scale, so that every policy and rule has
// something to do.
function walk(n, seed) {
    let state = seed;
    const next = () => {
        state = (state * 1103515245 + 12345) % 2147483648;
        return state / 2147483648;
    };
    const x = [], y = [];
    let a = 0, b = 0;
    for (let i = 0; i < n; ++i) {
        a += Math.round((next() - 0.5) * 8) / 4;
        b += a / 16 + Math.round((next() - 0.5) * 8) / 4;
        x.push(i >= 30 && i < 38 ? 2 : a);
        y.push(b * (i >= 60 && i < 70 ? 1e-300 : 1));
    }
    x[11] = NaN;
    y[17] = null;
    x[45] = Infinity;
    return {x, y};
}

const {x: X, y: Y} = walk(90, 7);
// The same series without missing values, for "raise".
const XC = X.map((v) => (v === null || Number.isNaN(v) ? 1 : v)), YC = Y.map((v) => (v === null ? 1 : v));

// The same value, every NaN as one (WebAssembly leaves the sign of a NaN
// that arithmetic makes to the engine's tier).
function sameBits(actual, wanted, label) {
    const bits = (values) => Array.from(new BigUint64Array(Float64Array.from(values, (v) => (Number.isNaN(v) ? NaN : v)).buffer));
    assert.deepEqual(bits(actual), bits(wanted), label);
}

// A stream's answers for xs, ys: the rows one by one, then again in chunks
// of the sizes given, as {output: values}.
function streamed(options, xs, ys, chunks = null) {
    const stream = new Stream(options);
    try {
        const names = stream.outputs, several = typeof options.output === "object" || options.output === "all";
        const columns = Object.fromEntries(names.map((name) => [name, []]));
        if (chunks === null) {
            for (let i = 0; i < xs.length; ++i) {
                const value = stream.push(xs[i], ys[i]);
                for (const name of names) columns[name].push(several ? value[name] : value);
            }
        } else {
            for (let at = 0, c = 0; at < xs.length; at += chunks[c++ % chunks.length]) {
                const end = Math.min(xs.length, at + chunks[c % chunks.length]);
                const values = stream.extend(xs.slice(at, end), ys.slice(at, end));
                for (const name of names) columns[name].push(...(several ? values[name] : values));
            }
        }
        assert.equal(stream.rows, xs.length);
        return columns;
    } finally {
        stream.free();
    }
}

// rolling's answers as {output: values}.
function rolled(options, xs, ys) {
    const {period, ...rest} = options;
    const values = rolling(xs, ys, period, rest);
    const several = typeof options.output === "object" || options.output === "all";
    return several ? values : {[new Stream(options).outputs[0]]: values};
}

test("rows pushed one by one or in chunks give rolling's bits over the whole series", () => {
    const cases = [];
    for (const measure of Object.keys(OUTPUTS)) {
        cases.push({period: 5, measure});
        cases.push({period: 12, measure, output: "all", minPeriods: 4});
        cases.push({period: 7, measure, missing: "propagate", rules: "library"});
        cases.push({period: 6, measure, missing: "library", rules: "library", output: ["significance", "coefficient"]});
        cases.push({period: 200, measure, minPeriods: 3});  // longer than the series
    }
    cases.push({period: 8, measure: "kendall", output: Object.keys(ENGINE_STATISTICS.kendall)});
    cases.push({period: 2, measure: "spearman", minPeriods: 1});
    for (const options of cases) {
        const wanted = rolled(options, X, Y);
        for (const chunks of [null, [1], [3, 17, 2], [90]]) {
            const got = streamed(options, X, Y, chunks);
            assert.deepEqual(Object.keys(got), Object.keys(wanted));
            for (const name of Object.keys(wanted)) {
                sameBits(got[name], wanted[name], `${JSON.stringify(options)} ${name}, chunks ${chunks}`);
            }
        }
    }
    const raise = {period: 9, measure: "spearman", missing: "raise", output: "all"};
    const wanted = rolled(raise, XC, YC), got = streamed(raise, XC, YC, [4, 1]);
    for (const name of Object.keys(wanted)) sameBits(got[name], wanted[name], `raise ${name}`);
});

test("a snapshot or a copy goes on with the same bits", () => {
    for (const options of [{period: 10, measure: "kendall", output: "all"}, {period: 6, measure: "spearman"},
                           {period: 40, measure: "pearson", missing: "propagate", output: ["coefficient"]}]) {
        const whole = new Stream(options);
        const wanted = whole.extend(X, Y);
        const several = typeof options.output === "object" || options.output === "all";
        for (const cut of [0, 1, 23, 89]) {
            const first = new Stream(options);
            first.extend(X.slice(0, cut), Y.slice(0, cut));
            const bytes = first.snapshot();
            assert.ok(bytes instanceof Uint8Array);
            const restored = Stream.restore(bytes, several), copied = first.copy();
            first.push(1, 2);  // neither the snapshot nor the copy follows the original
            assert.equal(restored.rows, cut);
            assert.deepEqual(restored.outputs, whole.outputs);
            for (const [label, stream] of [["restored", restored], ["copy", copied],
                                           ["restored from an ArrayBuffer", Stream.restore(bytes.slice().buffer, several)]]) {
                const rest = stream.extend(X.slice(cut), Y.slice(cut));
                const names = whole.outputs;
                for (const name of names) {
                    const tail = several ? wanted[name].slice(cut) : wanted.slice(cut);
                    sameBits(several ? rest[name] : rest, tail, `${JSON.stringify(options)} ${label} at ${cut} ${name}`);
                }
                stream.free();
            }
            first.free();
        }
        whole.free();
    }
    // A single output asked for as a list stays a list after the snapshot
    // only when told so.
    const listed = new Stream({period: 3, output: ["coefficient"]});
    listed.extend([1, 2, 3], [1, 3, 2]);
    assert.equal(typeof Stream.restore(listed.snapshot()).push(4, 4), "number");
    assert.deepEqual(Object.keys(Stream.restore(listed.snapshot(), true).push(4, 4)), ["coefficient"]);
});

test("reset starts over, and what a stream cannot take is refused", () => {
    const stream = new Stream({period: 4, measure: "kendall"});
    const first = stream.extend([1, 2, 3, 4, 5], [2, 1, 4, 3, 5]);
    stream.reset();
    assert.equal(stream.rows, 0);
    sameBits(stream.extend([1, 2, 3, 4, 5], [2, 1, 4, 3, 5]), first, "after reset");
    assert.throws(() => stream.push("1", 2), /x must be a number, not string/);
    assert.throws(() => stream.extend([1, 2], [1]), /x and y must have the same length, not 2 and 1/);
    stream.free();
    stream.free();
    for (const call of [() => stream.push(1, 2), () => stream.snapshot(), () => stream.rows, () => stream.copy()]) {
        assert.throws(call, /this stream was freed/);
    }

    const raising = new Stream({period: 3, missing: "raise"});
    assert.throws(() => raising.extend([1, 2, 3, NaN, 5], [1, 2, 3, 4, 5]),
                  /the value of x at row 3 of the stream is missing .*the rows before it were taken/);
    assert.equal(raising.rows, 3);
    assert.throws(() => raising.push(1, null), /the value of y at row 3 of the stream/);
    assert.equal(raising.rows, 3);
    raising.free();

    const refusals = [
        [undefined, /new Stream needs its options, a period at least/],
        [{measure: "kendall"}, /Stream needs a period/],
        [{period: 1}, /period must be 2 or more, not 1/],
        [{period: 5, minPeriods: 6}, /minPeriods must be between 1 and the period \(5\), not 6/],
        [{period: 5, newestFirst: true}, /Stream: unknown option "newestFirst"/],
        [{period: 5, measure: "cosine"}, /cosine/],
        [{period: 5, output: "p_value"}, /p_value/],
    ];
    for (const [options, message] of refusals) assert.throws(() => new Stream(options), message);

    const valid = new Stream({period: 5});
    valid.extend([1, 2, 3], [3, 1, 2]);
    const bytes = valid.snapshot();
    valid.free();
    for (const bad of [new Uint8Array(0), bytes.slice(0, bytes.length - 1),
                       bytes.map((byte, i) => (i === 20 ? byte ^ 1 : byte))]) {
        assert.throws(() => Stream.restore(bad), /not a stream's snapshot/);
    }
    assert.throws(() => Stream.restore("bytes"), /a snapshot is bytes \(a Uint8Array or an ArrayBuffer\), not string/);
});
