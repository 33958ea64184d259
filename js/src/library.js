// duostat for JavaScript: the library's three measures over two series, a
// host of the WebAssembly build of the same sources as the native library
// and the DLL, so every call gives the same bits as theirs.
//
// This file is the body shared by the package's ES module (index.js) and
// its classic script for pages (duostat.browser.js); the build places it in
// both after the module's bytes. It uses nothing but the language and the
// WebAssembly API, so it runs in Node 18 or later and in current browsers.

// The outputs of each measure by the names that `output` accepts: those of
// the Python module, and the library's own names as the C header, the
// command-line program and its CSV columns spell them.
const DUOSTAT_OUTPUTS = Object.freeze({
    pearson: Object.freeze({coefficient: 0, fisher_z: 1, significance: 2}),
    kendall: Object.freeze({coefficient: 0, fisher_z: 1, significance: 2, normal_score: 3}),
    spearman: Object.freeze({
        coefficient: 0,
        fisher_z: 1,
        significance: 2,
        squared_rank_diff_sum: 3,
        expected_squared_rank_diff_sum: 4,
        squared_rank_diff_z: 5,
    }),
});

const DUOSTAT_LIBRARY_NAMES = Object.freeze({
    coefficient: "Coefficient",
    fisher_z: "FisherZ",
    significance: "Significance",
    normal_score: "NormalScore",
    squared_rank_diff_sum: "SquaredRankDiffSum",
    expected_squared_rank_diff_sum: "ExpectedSquaredRankDiffSum",
    squared_rank_diff_z: "SquaredRankDiffZ",
});

// What each measure returns for a window with too few values.
const DUOSTAT_GUARD_RESULTS = Object.freeze({pearson: -1.0, kendall: -1.0, spearman: 0.0});

const DUOSTAT_EXPORTS = Object.freeze({pearson: "Pearson", kendall: "Kendall", spearman: "Spearman"});

function duostatBytes(base64) {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
}

// The library over the bytes of duostat.wasm. The functions may be called
// once `ready` has resolved.
function duostatLibrary(wasmBytes) {
    const INT32_MAX = 2147483647;
    const INT32_MIN = -2147483648;
    const CALL_OPTIONS = new Set(["period", "shift", "xForward", "yForward", "output"]);
    const ROLLING_OPTIONS = new Set(["measure", "xForward", "yForward", "output"]);
    const NO_OPTIONS = Object.freeze({});

    // Per measure: its outputs by every name that selects them, and the
    // largest output number.
    const OUTPUT_NUMBERS = {};
    const LAST_OUTPUT = {};
    for (const measure of Object.keys(DUOSTAT_OUTPUTS)) {
        const names = new Map();
        for (const [key, number] of Object.entries(DUOSTAT_OUTPUTS[measure])) {
            names.set(key, number);
            names.set(DUOSTAT_LIBRARY_NAMES[key], number);
        }
        OUTPUT_NUMBERS[measure] = names;
        LAST_OUTPUT[measure] = Math.max(...names.values());
    }

    let wasm = null;     // the instance's exports
    const functions = {pearson: null, kendall: null, spearman: null};
    let heap = null;     // a view of its memory, renewed when the memory grows
    let scratch = 0;     // the two series' place in that memory ...
    let capacity = 0;    // ... and how many doubles it holds

    const ready = WebAssembly.instantiate(wasmBytes, {
        env: {emscripten_notify_memory_growth() {}},
    }).then((result) => {
        wasm = result.instance.exports;
        wasm._initialize();
        for (const measure of Object.keys(DUOSTAT_EXPORTS)) functions[measure] = wasm[DUOSTAT_EXPORTS[measure]];
    });

    function describe(value) {
        if (value === null) return "null";
        if (Array.isArray(value)) return "an array";
        if (typeof value === "object") return (value.constructor && value.constructor.name) || "an object";
        return typeof value;
    }

    // The series as doubles: a Float64Array as it is, another typed array or
    // an array of numbers converted; anything else is not a series.
    function series(values, name) {
        if (values instanceof Float64Array) return values;
        if (ArrayBuffer.isView(values) && !(values instanceof DataView)) {
            if (values instanceof BigInt64Array || values instanceof BigUint64Array) {
                throw new TypeError(`${name} must hold numbers, not BigInts`);
            }
            return Float64Array.from(values);
        }
        if (Array.isArray(values)) {
            for (let i = 0; i < values.length; ++i) {
                if (typeof values[i] !== "number") {
                    throw new TypeError(`${name}[${i}] is ${describe(values[i])}, not a number`);
                }
            }
            return values;
        }
        throw new TypeError(`${name} must be an array of numbers or a Float64Array, not ${describe(values)}`);
    }

    function checkOptions(options, allowed, where) {
        if (options === undefined || options === null) return NO_OPTIONS;
        if (typeof options !== "object" || Array.isArray(options)) {
            throw new TypeError(`${where}: options must be an object, not ${describe(options)}`);
        }
        for (const key in options) {
            if (!allowed.has(key)) {
                throw new TypeError(`${where}: unknown option "${key}"; the options are ${[...allowed].join(", ")}`);
            }
        }
        return options;
    }

    function integer(value, name) {
        if (typeof value !== "number" || !Number.isInteger(value)) {
            throw new TypeError(`${name} must be an integer, not ${typeof value === "number" ? value : describe(value)}`);
        }
        return value;
    }

    function outputNumber(measure, output) {
        if (output === undefined) return 0;
        if (typeof output === "number" && output >= 0 && output <= LAST_OUTPUT[measure] && Number.isInteger(output)) {
            return output;
        }
        const outputs = DUOSTAT_OUTPUTS[measure];
        const names = Object.keys(outputs);
        if (typeof output === "string") {
            const number = OUTPUT_NUMBERS[measure].get(output);
            if (number !== undefined) return number;
            const owners = Object.keys(DUOSTAT_OUTPUTS).filter((other) => OUTPUT_NUMBERS[other].has(output));
            if (owners.length > 0) {
                throw new RangeError(`${measure} has no output "${output}" (that is an output of ` +
                                     `${owners.join(" and ")}); its outputs are ${names.join(", ")}`);
            }
            throw new RangeError(`unknown output "${output}"; ${measure}'s outputs are ${names.join(", ")}`);
        }
        if (typeof output !== "number") {
            throw new TypeError(`output must be a name or a number, not ${describe(output)}`);
        }
        const number = integer(output, "output");
        if (!names.some((key) => outputs[key] === number)) {
            throw new RangeError(`${measure} has no output ${number}; its outputs are ` +
                                 names.map((key) => `${outputs[key]} ${key}`).join(", "));
        }
        return number;
    }

    function measureName(measure) {
        if (typeof measure !== "string") throw new TypeError(`measure must be a name, not ${describe(measure)}`);
        if (!Object.prototype.hasOwnProperty.call(DUOSTAT_EXPORTS, measure)) {
            throw new RangeError(`unknown measure "${measure}"; the measures are ${Object.keys(DUOSTAT_EXPORTS).join(", ")}`);
        }
        return measure;
    }

    function clampPeriod(period, length) {
        if (period === undefined || period === null) return length;
        // The window never holds more than length - shift pairs, and every
        // period below 2 is too short, so clamping keeps the meaning.
        return Math.min(Math.max(integer(period, "period"), INT32_MIN), INT32_MAX);
    }

    function flag(value) {
        return value === undefined || value ? 1 : 0;
    }

    // Both series in the instance's memory; returns the address of x (y
    // follows it). The place is kept between calls and grown when needed.
    function place(xs, ys) {
        if (wasm === null) throw new Error("duostat: the WebAssembly module is still loading; await duostat.ready first");
        const count = xs.length;
        if (count > INT32_MAX) throw new RangeError(`the series hold ${count} values, more than the library can take`);
        if (capacity < 2 * count || scratch === 0) {
            if (scratch !== 0) wasm.free(scratch);
            capacity = Math.max(2 * count, 512);
            scratch = wasm.malloc(capacity * 8);
            if (scratch === 0) {
                capacity = 0;
                throw new RangeError(`cannot find memory for two series of ${count} values`);
            }
        }
        // A grown memory detaches the old buffer, whose view then has no
        // elements (asking the memory for its buffer on every call is slow).
        if (heap === null || heap.length === 0) heap = new Float64Array(wasm.memory.buffer);
        // Integer indices (an address over 8 as a division would be a
        // double, which makes every store below a slow one).
        const view = heap, first = scratch >>> 3, second = first + count;
        if (count <= 64) {
            // Short series: a plain loop costs less than set()'s own overhead.
            for (let i = 0; i < count; ++i) {
                view[first + i] = xs[i];
                view[second + i] = ys[i];
            }
        } else {
            view.set(xs, first);
            view.set(ys, second);
        }
        return scratch;
    }

    function sameLength(xs, ys) {
        if (xs.length !== ys.length) {
            throw new RangeError(`x and y must have the same length, not ${xs.length} and ${ys.length}`);
        }
    }

    function call(measure, x, y, options) {
        options = checkOptions(options, CALL_OPTIONS, measure);
        const number = outputNumber(measure, options.output);
        let shift = options.shift === undefined ? 0 : integer(options.shift, "shift");
        if (shift < 0) throw new RangeError(`shift must be 0 or more, not ${shift}`);
        const xs = series(x, "x"), ys = series(y, "y");
        sameLength(xs, ys);
        const length = xs.length;
        const period = clampPeriod(options.period, length);
        // A shift at or past the end leaves no window: the guard result, as
        // the library gives it for length - shift <= 1.
        shift = Math.min(shift, INT32_MAX);
        const address = place(xs, ys);
        return functions[measure](address, flag(options.xForward), address + 8 * length,
                                  flag(options.yForward), length, shift, period, number);
    }

    // One call per shift 0, 1, ..., length - 1 with the same period, flags
    // and output, as a host indicator makes at every bar.
    function rolling(x, y, period, options) {
        options = checkOptions(options, ROLLING_OPTIONS, "rolling");
        const measure = measureName(options.measure === undefined ? "pearson" : options.measure);
        const number = outputNumber(measure, options.output);
        const xs = series(x, "x"), ys = series(y, "y");
        sameLength(xs, ys);
        const length = xs.length;
        if (period === undefined) throw new TypeError("rolling needs a period");
        const windowSize = clampPeriod(period, length);
        const address = place(xs, ys);
        const xForward = flag(options.xForward), yForward = flag(options.yForward);
        const measureFunction = wasm[DUOSTAT_EXPORTS[measure]];
        const values = new Float64Array(length);
        for (let shift = 0; shift < length; ++shift) {
            values[shift] = measureFunction(address, xForward, address + 8 * length, yForward, length, shift,
                                            windowSize, number);
        }
        return values;
    }

    return {
        ready,
        OUTPUTS: DUOSTAT_OUTPUTS,
        GUARD_RESULTS: DUOSTAT_GUARD_RESULTS,
        pearson: (x, y, options) => call("pearson", x, y, options),
        kendall: (x, y, options) => call("kendall", x, y, options),
        spearman: (x, y, options) => call("spearman", x, y, options),
        rolling,
    };
}
