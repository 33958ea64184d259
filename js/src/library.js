// duostat for JavaScript: the library's three measures over two series, and
// whole series (rolling windows, matrices) through the engine built beside
// it, both from the WebAssembly build of the same sources as the native
// library and the DLL, so every value has the same bits as theirs.
//
// This file is the body shared by the package's ES module (index.js) and
// its classic script for pages (duostat.browser.js); the build places it in
// both after the module's bytes. It uses nothing but the language and the
// WebAssembly API, so it runs in Node 18 or later, in current browsers and
// in their workers.

// The outputs of each measure by their snake_case names, with the number
// the library takes.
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

// Kendall's statistics of the engine's own, not outputs of the library's
// export: S over its tie-corrected standard deviation, its two-sided normal
// probability, and the exact permutation probability (fewer than 50 pairs
// without ties; NaN otherwise). Asked for by name or number; not part of
// "all", which is the library's outputs.
const DUOSTAT_ENGINE_STATISTICS = Object.freeze({
    kendall: Object.freeze({tie_corrected_z: 100, tie_corrected_significance: 101, exact_significance: 102}),
});

// The library's own name of each output, as the C header, the command-line
// program and its CSV columns spell it.
const DUOSTAT_LIBRARY_NAMES = Object.freeze({
    coefficient: "Coefficient",
    fisher_z: "FisherZ",
    significance: "Significance",
    normal_score: "NormalScore",
    squared_rank_diff_sum: "SquaredRankDiffSum",
    expected_squared_rank_diff_sum: "ExpectedSquaredRankDiffSum",
    squared_rank_diff_z: "SquaredRankDiffZ",
});

// The library's names of the measures, which are also its exports' names.
const DUOSTAT_MEASURE_NAMES = Object.freeze({pearson: "Pearson", kendall: "Kendall", spearman: "Spearman"});

// What each export returns for a window with too few values (the `library`
// functions only: the others never give it).
const DUOSTAT_GUARD_RESULTS = Object.freeze({pearson: -1.0, kendall: -1.0, spearman: 0.0});

// The missing-value policies, in the engine's numbering.
const DUOSTAT_MISSING = Object.freeze(["propagate", "omit", "raise", "library"]);

function duostatBytes(base64) {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
}

// The library and the engine over the bytes of duostat.wasm. The functions
// may be called once `ready` has resolved.
function duostatLibrary(wasmBytes) {
    const INT32_MAX = 2147483647;
    const INT32_MIN = -2147483648;
    const WINDOW_OPTIONS = new Set(["period", "shift", "xForward", "yForward", "output", "missing"]);
    const LIBRARY_OPTIONS = new Set(["period", "shift", "xForward", "yForward", "output"]);
    const ROLLING_OPTIONS = new Set(["measure", "output", "minPeriods", "missing", "newestFirst"]);
    const CORR_OPTIONS = new Set(["method", "output", "minPeriods", "missing"]);
    const ROLLING_CORR_OPTIONS = new Set(["method", "output", "minPeriods", "missing", "newestFirst", "other"]);
    const MEASURE_NUMBERS = {pearson: 0, kendall: 1, spearman: 2};  // DuostatEngineMeasure
    const NO_OPTIONS = Object.freeze({});

    // The engine's statuses (DuostatEngineStatus).
    const OK = 0, MISSING_VALUE = 1, NO_MEMORY = 3, TOO_FEW = 4;

    // An output name as every tool compares it: lower case, without "_" or
    // "-", so that "FisherZ", "fisher_z" and "FISHER-Z" are one name.
    const normalise = (name) => name.toLowerCase().replace(/[_-]/g, "");

    // Per measure: its outputs by every normalised name, and their numbers.
    const OUTPUT_NUMBERS = {};
    const NUMBERS = {};
    for (const measure of Object.keys(DUOSTAT_OUTPUTS)) {
        const names = new Map();
        for (const [key, number] of Object.entries(DUOSTAT_OUTPUTS[measure])) names.set(normalise(key), number);
        NUMBERS[measure] = Object.values(DUOSTAT_OUTPUTS[measure]);
        for (const [key, number] of Object.entries(DUOSTAT_ENGINE_STATISTICS[measure] ?? {})) {
            names.set(normalise(key), number);
        }
        OUTPUT_NUMBERS[measure] = names;
    }

    let wasm = null;   // the instance's exports
    let heap = null;   // views of its memory, renewed when the memory grows
    let words = null;
    let fixed = 0;     // a small block of the module's memory for the arguments that are not series
    let arena = 0;     // the place for series and results, kept between calls ...
    let arenaBytes = 0;  // ... and its size

    const ready = WebAssembly.instantiate(wasmBytes, {
        env: {emscripten_notify_memory_growth() {}},
        wasi_snapshot_preview1: {
            proc_exit(code) {
                throw new WebAssembly.RuntimeError(`duostat: the WebAssembly module stopped (status ${code})`);
            },
        },
    }).then((result) => {
        wasm = result.instance.exports;
        wasm._initialize();
        fixed = wasm.malloc(256);
        views();
    });

    // Fresh views when the memory has grown (a grown memory detaches the old
    // buffer, whose views then have no elements; asking the memory for its
    // buffer on every call is slow).
    function views() {
        if (heap === null || heap.length === 0) {
            heap = new Float64Array(wasm.memory.buffer);
            words = new Int32Array(wasm.memory.buffer);
        }
    }

    // The address of at least `bytes` bytes of the module's memory (8-byte
    // aligned), kept for the next call and grown when needed.
    function reserve(bytes) {
        if (wasm === null) throw new Error("duostat: the WebAssembly module is still loading; await duostat.ready first");
        if (bytes > arenaBytes) {
            if (arena !== 0) wasm.free(arena);
            arenaBytes = Math.max(bytes, 8192);
            arena = wasm.malloc(arenaBytes);
            if (arena === 0) {
                arenaBytes = 0;
                throw new RangeError(`cannot find ${bytes} bytes of memory for the series and results`);
            }
        }
        views();
        return arena;
    }

    function describe(value) {
        if (value === null) return "null";
        if (Array.isArray(value)) return "an array";
        if (typeof value === "object") return (value.constructor && value.constructor.name) || "an object";
        return typeof value;
    }

    // A series as doubles: a Float64Array as it is, another typed array or an
    // array converted. In an array, null and undefined (holes too) are
    // missing values, read as NaN, as NaN is; anything else but a number is
    // not a series.
    function series(values, name) {
        if (values instanceof Float64Array) return values;
        if (ArrayBuffer.isView(values) && !(values instanceof DataView)) {
            if (values instanceof BigInt64Array || values instanceof BigUint64Array) {
                throw new TypeError(`${name} must hold numbers, not BigInts`);
            }
            return Float64Array.from(values);
        }
        if (Array.isArray(values)) {
            const doubles = new Float64Array(values.length);
            for (let i = 0; i < values.length; ++i) {
                const value = values[i];
                if (typeof value === "number") {
                    doubles[i] = value;
                } else if (value === null || value === undefined) {
                    doubles[i] = NaN;
                } else {
                    throw new TypeError(`${name}[${i}] is ${describe(value)}, not a number`);
                }
            }
            return doubles;
        }
        throw new TypeError(`${name} must be an array of numbers or a typed array, not ${describe(values)}`);
    }

    function checkOptions(options, allowed, where) {
        if (options === undefined || options === null) return NO_OPTIONS;
        if (typeof options !== "object" || Array.isArray(options)) {
            throw new TypeError(`${where}: options must be an object, not ${describe(options)}`);
        }
        for (const key in options) {
            if (!allowed.has(key)) {
                const hint = where === "rolling" && (key === "xForward" || key === "yForward")
                    ? " (rolling reads both series in time order; newestFirst: true takes the host's order)" : "";
                throw new TypeError(`${where}: unknown option "${key}"${hint}; the options are ${[...allowed].join(", ")}`);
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

    function outputList(measure) {
        return Object.keys(DUOSTAT_OUTPUTS[measure]).map((key) => `${DUOSTAT_OUTPUTS[measure][key]} ${key}`).join(", ");
    }

    // An output of `measure` by name (either spelling, any case) or number.
    function outputNumber(measure, output) {
        if (output === undefined) return 0;
        if (typeof output === "string") {
            const key = normalise(output);
            const number = OUTPUT_NUMBERS[measure].get(key);
            if (number !== undefined) return number;
            const owners = Object.keys(DUOSTAT_OUTPUTS).filter((other) => OUTPUT_NUMBERS[other].has(key));
            if (owners.length > 0) {
                throw new RangeError(`${measure} has no output "${output}" (that is an output of ` +
                                     `${owners.join(" and ")}); its outputs are ${outputList(measure)}`);
            }
            throw new RangeError(`unknown output "${output}"; ${measure}'s outputs are ${outputList(measure)}`);
        }
        if (typeof output !== "number") throw new TypeError(`output must be a name or a number, not ${describe(output)}`);
        const number = integer(output, "output");
        if (!NUMBERS[measure].includes(number) &&
            !Object.values(DUOSTAT_ENGINE_STATISTICS[measure] ?? {}).includes(number)) {
            throw new RangeError(`${measure} has no output ${number}; its outputs are ${outputList(measure)}`);
        }
        return number;
    }

    // Rolling outputs: one (a name or number), "all", or an array of them.
    // Returns the numbers and whether the caller asked for several.
    function outputNumbers(measure, output) {
        if (typeof output === "string" && normalise(output) === "all") return {numbers: NUMBERS[measure], several: true};
        if (Array.isArray(output)) {
            if (output.length === 0) throw new RangeError("output: an empty list of outputs");
            const numbers = [...new Set(output.map((one) => outputNumber(measure, one)))];
            return {numbers, several: true};
        }
        return {numbers: [outputNumber(measure, output)], several: false};
    }

    function measureName(measure, option) {
        if (measure === undefined) return "pearson";
        if (typeof measure !== "string") throw new TypeError(`${option} must be a name, not ${describe(measure)}`);
        const key = measure.toLowerCase();
        if (!Object.prototype.hasOwnProperty.call(MEASURE_NUMBERS, key)) {
            throw new RangeError(`unknown ${option} "${measure}"; the measures are ${Object.keys(MEASURE_NUMBERS).join(", ")}`);
        }
        return key;
    }

    function missingNumber(missing) {
        if (missing === undefined) return 0;
        if (typeof missing !== "string") throw new TypeError(`missing must be a name, not ${describe(missing)}`);
        const number = DUOSTAT_MISSING.indexOf(missing.toLowerCase());
        if (number < 0) {
            throw new RangeError(`unknown missing-value policy "${missing}"; the policies are ${DUOSTAT_MISSING.join(", ")}`);
        }
        return number;
    }

    function flag(value) {
        return value === undefined || value ? 1 : 0;
    }

    function sameLength(xs, ys, xName = "x", yName = "y") {
        if (xs.length !== ys.length) {
            throw new RangeError(`${xName} and ${yName} must have the same length, not ${xs.length} and ${ys.length}`);
        }
    }

    function rollingPeriod(period) {
        if (period === undefined || period === null) throw new TypeError("rolling needs a period");
        integer(period, "period");
        if (period < 2 || period > INT32_MAX) throw new RangeError(`period must be 2 or more, not ${period}`);
        return period;
    }

    function minimumPeriods(minPeriods, fallback, period) {
        if (minPeriods === undefined || minPeriods === null) return fallback;
        integer(minPeriods, "minPeriods");
        if (minPeriods < 1 || minPeriods > period) {
            throw new RangeError(`minPeriods must be 1 to ${period === INT32_MAX ? "2147483647" : `the period (${period})`}, ` +
                                 `not ${minPeriods}`);
        }
        return minPeriods;
    }

    // Both series placed in the module's memory, x at the returned address
    // and y after it, `extra` more bytes free after them.
    function place(xs, ys, extra) {
        const count = xs.length;
        const address = reserve(16 * count + extra);
        const view = heap, first = address >>> 3, second = first + count;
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
        return address;
    }

    // The engine's plan (DuostatPlan) in the fixed block, and the address of
    // the block's parts: plan at +0 (32 bytes), where at +32 (40 bytes), one
    // result at +72, the outputs' numbers at +80 (at most 44 of them).
    const SPEC = 0, WHERE = 32, RESULT = 72, OUTPUTS_AT = 80;
    function writePlan(measure, missing, period, minPeriods, newestFirst) {
        const at = (fixed + SPEC) >>> 2;
        words[at] = measure;
        words[at + 1] = missing;
        words[at + 2] = period;
        words[at + 3] = minPeriods;
        words[at + 4] = newestFirst ? 1 : 0;
        words[at + 5] = 1;  // threads: this build runs on the calling thread
        words[at + 6] = 0;  // no progress callback
        words[at + 7] = 0;
        return fixed + SPEC;
    }

    function whereRow() {
        const at = (fixed + WHERE) >>> 2;
        return {row: (words[at] >>> 0) + words[at + 1] * 4294967296, column: words[at + 2]};
    }

    // The engine's status as the JavaScript error it means.
    function check(status, missingCell) {
        if (status === OK) return;
        if (status === MISSING_VALUE) {
            const {row, column} = whereRow();
            throw new RangeError(`${missingCell(column)}[${row}] is a missing value (null, undefined or NaN), ` +
                                 "and missing is \"raise\"");
        }
        if (status === NO_MEMORY) throw new RangeError("the WebAssembly module cannot find memory for this run");
        throw new RangeError(`the engine refused the arguments (status ${status})`);
    }

    const pairCell = (column) => (column === 0 ? "x" : "y");

    // One window through the engine, with the export's arguments and the
    // tools' rules: fewer than two usable pairs throw.
    function window(measure, x, y, options) {
        options = checkOptions(options, WINDOW_OPTIONS, measure);
        const number = outputNumber(measure, options.output);
        const missing = missingNumber(options.missing);
        const shift = options.shift === undefined ? 0 : integer(options.shift, "shift");
        if (shift < 0) throw new RangeError(`shift must be 0 or more, not ${shift}`);
        let period = -1;  // every pair after shift
        if (options.period !== undefined && options.period !== null) {
            period = integer(options.period, "period");
            if (period < 2) throw new RangeError(`period must be 2 or more (or left out for every pair after shift), not ${period}`);
        }
        const xs = series(x, "x"), ys = series(y, "y");
        sameLength(xs, ys);
        const length = xs.length;
        const available = Math.max(0, length - shift);
        const n = period < 0 ? available : Math.min(period, available);
        if (n < 2) {
            throw new RangeError(`the window holds ${n} pair${n === 1 ? "" : "s"} (${length} values, shift ${shift}): ` +
                                 `${measure} needs at least 2`);
        }
        const address = place(xs, ys, 0);
        const status = wasm.DuostatWindow(MEASURE_NUMBERS[measure], number, missing, address, flag(options.xForward),
                                          address + 8 * length, flag(options.yForward), BigInt(length), BigInt(shift),
                                          BigInt(period), fixed + RESULT, fixed + WHERE);
        views();  // the engine may have grown the memory
        if (status === TOO_FEW) {
            throw new RangeError(`the window's ${n} pairs hold fewer than 2 complete ones: ${measure} needs at least 2`);
        }
        check(status, pairCell);
        return heap[(fixed + RESULT) >>> 3];
    }

    // The export itself, as a host calls it: guard results, NaN counted by
    // each measure's own rule.
    function exportCall(measure, x, y, options) {
        options = checkOptions(options, LIBRARY_OPTIONS, `library.${measure}`);
        const number = outputNumber(measure, options.output);
        if (!NUMBERS[measure].includes(number)) {
            throw new RangeError(`output ${number} is a statistic of the engine's, not an output of the library's ` +
                                 `${DUOSTAT_MEASURE_NAMES[measure]}; ask kendall() or rolling() for it`);
        }
        let shift = options.shift === undefined ? 0 : integer(options.shift, "shift");
        if (shift < 0) throw new RangeError(`shift must be 0 or more, not ${shift}`);
        const xs = series(x, "x"), ys = series(y, "y");
        sameLength(xs, ys);
        const length = xs.length;
        if (length > INT32_MAX) throw new RangeError(`the series hold ${length} values, more than the library can take`);
        // The window never holds more than length - shift pairs, and every
        // period below 2 is too short, so clamping keeps the meaning.
        const period = options.period === undefined || options.period === null ? length
            : Math.min(Math.max(integer(options.period, "period"), INT32_MIN), INT32_MAX);
        // A shift at or past the end leaves no window: the guard result.
        shift = Math.min(shift, INT32_MAX);
        const address = place(xs, ys, 0);
        return wasm[DUOSTAT_MEASURE_NAMES[measure]](address, flag(options.xForward), address + 8 * length,
                                                   flag(options.yForward), length, shift, period, number);
    }

    // Copies `count` doubles out of the module's memory.
    const copyOut = (address, count) => heap.slice(address >>> 3, (address >>> 3) + count);

    function keyed(measure, numbers, arrays) {
        const names = Object.keys(DUOSTAT_OUTPUTS[measure]);
        const result = {};
        numbers.forEach((number, j) => { result[names[number]] = arrays[j]; });
        return result;
    }

    // The window ending at each row (time order) or starting at each element
    // (newestFirst), every output asked for from one pass.
    function rolling(x, y, period, options) {
        options = checkOptions(options, ROLLING_OPTIONS, "rolling");
        const measure = measureName(options.measure, "measure");
        const {numbers, several} = outputNumbers(measure, options.output);
        const missing = missingNumber(options.missing);
        rollingPeriod(period);
        const minPeriods = minimumPeriods(options.minPeriods, period, period);
        const xs = series(x, "x"), ys = series(y, "y");
        sameLength(xs, ys);
        const count = xs.length;
        const address = place(xs, ys, 8 * numbers.length * count);
        const results = address + 16 * count;
        numbers.forEach((number, j) => { words[((fixed + OUTPUTS_AT) >>> 2) + j] = number; });
        const plan = writePlan(MEASURE_NUMBERS[measure], missing, period, minPeriods, options.newestFirst === true);
        const status = wasm.DuostatRolling(plan, address, address + 8 * count, BigInt(count), fixed + OUTPUTS_AT,
                                           numbers.length, results, fixed + WHERE);
        views();  // the engine may have grown the memory
        check(status, pairCell);
        const arrays = numbers.map((_, j) => copyOut(results + 8 * j * count, count));
        return several ? keyed(measure, numbers, arrays) : arrays[0];
    }

    // The columns as doubles of one length, with a name for each in errors.
    function columnsOf(columns, where) {
        if (!Array.isArray(columns)) throw new TypeError(`${where}: columns must be an array of series, not ${describe(columns)}`);
        const converted = columns.map((column, c) => series(column, `columns[${c}]`));
        for (let c = 1; c < converted.length; ++c) {
            sameLength(converted[0], converted[c], "columns[0]", `columns[${c}]`);
        }
        return converted;
    }

    // The columns placed one after another, with the table of their
    // addresses before them; returns the table's address and the free space
    // after the columns.
    function placeColumns(columns, rows, extra) {
        const k = columns.length;
        const tableBytes = 8 * Math.ceil(k / 2);
        const address = reserve(tableBytes + 8 * k * rows + extra);
        const first = address + tableBytes;
        columns.forEach((column, c) => {
            words[(address >>> 2) + c] = first + 8 * c * rows;
            heap.set(column, (first >>> 3) + c * rows);
        });
        return {table: address, free: first + 8 * k * rows};
    }

    const columnCell = (column) => (column < 0 ? "other" : `columns[${column}]`);

    // The matrix of every pair of columns, each the whole of both.
    function corr(columns, options) {
        options = checkOptions(options, CORR_OPTIONS, "corr");
        const measure = measureName(options.method, "method");
        const number = outputNumber(measure, options.output);
        const missing = missingNumber(options.missing);
        const minPeriods = minimumPeriods(options.minPeriods, 1, INT32_MAX);
        const converted = columnsOf(columns, "corr");
        const k = converted.length;
        const rows = k === 0 ? 0 : converted[0].length;
        const {table, free} = placeColumns(converted, rows, 8 * k * k);
        const plan = writePlan(MEASURE_NUMBERS[measure], missing, 2, minPeriods, false);
        const status = wasm.DuostatMatrix(plan, number, table, BigInt(rows), k, 0, free, fixed + WHERE);
        views();  // the engine may have grown the memory
        check(status, columnCell);
        return converted.map((_, a) => copyOut(free + 8 * a * k, k));
    }

    // Rolling values of every pair of columns (result[a][b], the same array
    // as result[b][a]), or of `other` against each column (result[c]).
    function rollingCorr(columns, period, options) {
        options = checkOptions(options, ROLLING_CORR_OPTIONS, "rollingCorr");
        const measure = measureName(options.method, "method");
        const number = outputNumber(measure, options.output);
        const missing = missingNumber(options.missing);
        rollingPeriod(period);
        const minPeriods = minimumPeriods(options.minPeriods, period, period);
        const converted = columnsOf(columns, "rollingCorr");
        const against = options.other !== undefined;
        if (against) {
            const other = series(options.other, "other");
            if (converted.length > 0) sameLength(other, converted[0], "other", "columns[0]");
            converted.push(other);
        }
        const k = converted.length;
        const rows = k === 0 ? 0 : converted[0].length;
        const pairs = [];
        if (against) {
            for (let c = 0; c < k - 1; ++c) pairs.push(k - 1, c);
        } else {
            for (let a = 0; a < k; ++a) for (let b = a; b < k; ++b) pairs.push(a, b);
        }
        const pairCount = pairs.length / 2;
        // After the columns: the pairs (int32), their offsets (int64), the results.
        const pairBytes = 8 * Math.ceil(pairs.length / 2), offsetBytes = 16 * pairCount;
        const {table, free} = placeColumns(converted, rows, pairBytes + offsetBytes + 8 * pairCount * rows);
        const pairsAt = free, offsetsAt = free + pairBytes, results = offsetsAt + offsetBytes;
        words.set(pairs, pairsAt >>> 2);
        for (let p = 0; p < pairCount; ++p) {
            const at = (offsetsAt >>> 2) + 4 * p;
            const offset = p * rows;  // in doubles from `results`; below 2^53
            words[at] = offset % 4294967296;
            words[at + 1] = Math.floor(offset / 4294967296);
            words[at + 2] = -1;       // no second place: -1 as an int64
            words[at + 3] = -1;
        }
        const plan = writePlan(MEASURE_NUMBERS[measure], missing, period, minPeriods, options.newestFirst === true);
        const status = wasm.DuostatRollingPairs(plan, number, table, BigInt(rows), k, pairsAt, BigInt(pairCount),
                                                results, offsetsAt, 1n, fixed + WHERE);
        views();  // the engine may have grown the memory
        check(status, (column) => (against && column === k - 1 ? "other" : `columns[${column}]`));
        const values = [];
        for (let p = 0; p < pairCount; ++p) values.push(copyOut(results + 8 * p * rows, rows));
        if (against) return values;
        const matrix = converted.map(() => new Array(k));
        let p = 0;
        for (let a = 0; a < k; ++a) {
            for (let b = a; b < k; ++b, ++p) matrix[a][b] = matrix[b][a] = values[p];
        }
        return matrix;
    }

    return {
        ready,
        OUTPUTS: DUOSTAT_OUTPUTS,
        ENGINE_STATISTICS: DUOSTAT_ENGINE_STATISTICS,
        LIBRARY_NAMES: DUOSTAT_LIBRARY_NAMES,
        MEASURE_NAMES: DUOSTAT_MEASURE_NAMES,
        MISSING: DUOSTAT_MISSING,
        GUARD_RESULTS: DUOSTAT_GUARD_RESULTS,
        pearson: (x, y, options) => window("pearson", x, y, options),
        kendall: (x, y, options) => window("kendall", x, y, options),
        spearman: (x, y, options) => window("spearman", x, y, options),
        rolling,
        corr,
        rollingCorr,
        library: Object.freeze({
            pearson: (x, y, options) => exportCall("pearson", x, y, options),
            kendall: (x, y, options) => exportCall("kendall", x, y, options),
            spearman: (x, y, options) => exportCall("spearman", x, y, options),
        }),
    };
}
