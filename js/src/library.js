// duostat for JavaScript: the library's three measures over two series, and
// whole series (rolling windows, matrices) through the engine built beside
// it, both from the WebAssembly build of the same sources as the native
// library and the DLL, so every value has the same bits as theirs.
//
// This file is the body shared by the package's ES module (index.js) and
// its classic script for pages (duostat.browser.js); the build places it in
// both after the module's bytes. It uses nothing but the language, the
// WebAssembly API and TextEncoder/TextDecoder, so it runs in Node 18 or
// later, in current browsers and in their workers.
//
// It keeps no list of its own: the measures, their outputs in both
// spellings, the policies, the statuses and the layout of the engine's
// structures come from the engine's table (DuostatEngineTableJson) when the
// module is ready, and the engine checks every argument it takes and says
// what is wrong (DuostatMessage, with the arguments named as this package
// names its options). The package checks only what the engine cannot see:
// the JavaScript types of the arguments, and series of equal lengths.

function duostatBytes(base64) {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
}

// The library and the engine over the bytes of duostat.wasm. The functions
// and the tables (OUTPUTS, ...) are there once `ready` has resolved; with
// `synchronous`, when this returns (CommonJS, which cannot wait).
function duostatLibrary(wasmBytes, synchronous = false) {
    const INT32_MAX = 2147483647;
    const INT32_MIN = -2147483648;
    const INT64_MAX = 2n ** 63n - 1n;
    const WINDOW_OPTIONS = Object.freeze(["period", "shift", "xForward", "yForward", "output", "missing", "rules"]);
    const LIBRARY_OPTIONS = Object.freeze(["period", "shift", "xForward", "yForward", "output"]);
    const ROLLING_OPTIONS = Object.freeze(["measure", "output", "minPeriods", "missing", "newestFirst", "rules", "mode"]);
    const GEOMETRY_OPTIONS = Object.freeze(["minPeriods", "missing", "newestFirst"]);
    const CORR_OPTIONS = Object.freeze(["method", "output", "minPeriods", "missing", "rules"]);
    const ROLLING_CORR_OPTIONS = Object.freeze(["method", "output", "minPeriods", "missing", "newestFirst", "other", "rules",
                                                  "mode"]);
    const NO_OPTIONS = Object.freeze({});
    // The place for series and results is kept between calls up to this
    // size (two series of two million points), so that a run of small calls
    // allocates once; a larger one goes back to the module's allocator after
    // its call, where the engine's own buffers of the next call can use it.
    const KEEP_BYTES = 32 * 1024 * 1024;
    // The most the module's memory grows to (its build's maximum): 2 GiB,
    // all that addresses of 31 bits reach.
    const MEMORY_LIMIT = 2 ** 31;

    // A name as the engine compares names: lower case, without "_" or "-"
    // ("FisherZ", "fisher_z" and "FISHER-Z" are one name).
    const normalise = (name) => name.toLowerCase().replace(/[_-]/g, "");

    let compiled = null;  // the compiled module, from which a fresh instance is made
    let wasm = null;   // the instance's exports
    let heap = null;   // views of its memory, renewed when the memory grows
    let words = null;
    let bytes = null;
    let facts = null;  // what the package takes from the engine's table (see readFacts)
    let fixed = 0;     // a small block of the module's memory for the arguments that are not series
    let arena = 0;     // the place for series and results, kept between calls ...
    let arenaBytes = 0;  // ... and its size
    let fresh = true;  // whether no call has run on this instance yet
    // Arrays of the module's memory (array()) and streams belong to one
    // instance of the module: `generation` counts the instances, and
    // `holders` the arrays and streams not yet freed, whose contents a fresh
    // instance would lose.
    let generation = 0;
    let holders = 0;
    const encoder = new TextEncoder(), decoder = new TextDecoder();
    // The errors that say the module's memory is short.
    const shortages = new WeakSet();

    const imports = {
        env: {emscripten_notify_memory_growth() {}},
        wasi_snapshot_preview1: {
            proc_exit(code) {
                throw new WebAssembly.RuntimeError(`duostat: the WebAssembly module stopped (status ${code})`);
            },
        },
    };

    // Takes `instance` as the module's: its exports, views, table and fixed block.
    function adopt(instance) {
        wasm = instance.exports;
        wasm._initialize();
        heap = null;
        views();
        if (facts === null) facts = readFacts(JSON.parse(textAt(wasm.DuostatEngineTableJson())));
        // Each measure's export of this instance.
        for (const measure of facts.measures) measure.exported = wasm[measure.exportName];
        fixed = wasm.malloc(facts.fixedBytes);
        ++generation;
        holders = 0;
        arena = 0;
        arenaBytes = 0;
        fresh = true;
        views();
    }

    // A WebAssembly memory grows but never shrinks, and the engine keeps
    // some buffers of its own between calls, so a call can fail for want of
    // memory that earlier calls hold. Such a call runs again on a fresh
    // instance of the module (the old one, and all of its memory, is left
    // to the garbage collector); so does a call after the module stopped
    // (a trap leaves the instance unusable). A call that fails on a fresh
    // instance fails with its own error.
    //
    // The wrappers take a fixed number of arguments (the most that any
    // function takes) rather than a rest parameter: on short series an
    // array made per call shows in the call's time.
    function guarded(call) {
        const run = (a, b, c, d, e) => {
            const first = fresh;
            fresh = false;
            let result;
            try {
                result = call(a, b, c, d, e);
            } catch (error) {
                trimArena();
                if (!(error instanceof WebAssembly.RuntimeError) && !shortages.has(error)) throw error;
                // A fresh instance would take the arrays and streams of this
                // one with it: while there are any, only a trap (after which
                // this instance is unusable) replaces it.
                if (holders > 0 && !(error instanceof WebAssembly.RuntimeError)) throw error;
                adopt(new WebAssembly.Instance(compiled, imports));
                if (first) throw error;
                return run(a, b, c, d, e);
            }
            trimArena();
            return result;
        };
        return (a, b, c, d, e) => {
            if (wasm === null) loaded();
            return run(a, b, c, d, e);
        };
    }

    // A large place for series goes back to the module's allocator after
    // its call.
    function trimArena() {
        if (arenaBytes > KEEP_BYTES) {
            wasm.free(arena);
            arena = 0;
            arenaBytes = 0;
        }
    }

    function shortage(message) {
        const error = new RangeError(message);
        shortages.add(error);
        return error;
    }

    // Fresh views when the memory has grown (a grown memory detaches the old
    // buffer, whose views then have no elements; asking the memory for its
    // buffer on every call is slow).
    function views() {
        if (heap === null || heap.length === 0) {
            heap = new Float64Array(wasm.memory.buffer);
            words = new Int32Array(wasm.memory.buffer);
            bytes = new Uint8Array(wasm.memory.buffer);
        }
    }

    // The NUL-terminated UTF-8 text at `address` (`length` bytes when known).
    function textAt(address, length = bytes.indexOf(0, address) - address) {
        return decoder.decode(bytes.subarray(address, address + length));
    }

    // The byte offset of each field that the package writes or reads, by the
    // name the table gives it (compared as names are, so "min_periods" is
    // minPeriods).
    function offsets(struct, names) {
        const byName = new Map(struct.fields.map((field) => [normalise(field.name), field]));
        const result = {size: struct.size};
        for (const name of names) {
            const field = byName.get(normalise(name));
            if (field === undefined) {
                throw new Error(`duostat: the engine's table has no field ${name} in ${JSON.stringify(struct)}`);
            }
            result[name] = field.offset;
        }
        return result;
    }

    const byNumber = (list) => [...list].sort((a, b) => a.number - b.number);
    const align = (offset) => Math.ceil(offset / 8) * 8;
    const freeze = (entries) => Object.freeze(Object.fromEntries(entries));

    // The engine's table as the package uses it: the tables it exports and
    // the numbers and offsets its calls need.
    function readFacts(table) {
        const measures = byNumber(table.measures);
        const numberOf = (list, name) => {
            const entry = list.find((one) => one.name === name);
            if (entry === undefined) throw new Error(`duostat: the engine's table has no ${name}`);
            return entry.number;
        };
        const outputsOf = (measure, library) => byNumber(measure.outputs).filter((output) => output.library === library);
        // {key: number} of a measure's library outputs or of the engine's statistics.
        const numbered = (measure, library) =>
            freeze(outputsOf(measure, library).map((output) => [output.key, output.number]));
        const plan = offsets(table.plan, ["measure", "missing", "period", "minPeriods", "newestFirst", "threads", "rules",
                                          "mode"]);
        const where = offsets(table.where, ["row", "column"]);
        const span = offsets(table.span, ["first", "last", "n", "complete", "usable", "computed"]);
        // The fixed block: the plan, where, one span, a result, and room for
        // a name and a message.
        const block = {plan: 0};
        block.where = align(plan.size);
        block.span = align(block.where + where.size);
        block.result = align(block.span + span.size);
        block.name = block.result + 8;
        block.nameBytes = 256;
        block.message = block.name + block.nameBytes;
        block.messageBytes = 1024;
        const entries = measures.map((measure) => ({
            name: measure.name,
            number: measure.number,
            exportName: measure.export,
            exported: null,  // the export of the current instance (set by adopt)
            // Every output's snake_case key by its number, the engine's statistics too.
            keys: new Map(measure.outputs.map((output) => [output.number, output.key])),
            // The library's outputs in number order: what the export takes.
            library: outputsOf(measure, true).map((output) => output.number),
            // isLibrary[number]: whether the output is the library's.
            isLibrary: outputsOf(measure, true).reduce((list, output) => { list[output.number] = true; return list; }, []),
            // Every output in the table's order, the library's and then the
            // engine's statistics: "all".
            all: byNumber(measure.outputs).map((output) => output.number),
        }));
        return {
            fixedBytes: block.message + block.messageBytes,
            block,
            plan,
            where,
            span,
            measures: entries,
            // A plain object: read on every call, where it is faster than a Map.
            byName: Object.fromEntries(entries.map((entry) => [entry.name, entry])),
            status: {
                ok: numberOf(table.statuses, "ok"),
                missingValue: numberOf(table.statuses, "missing_value"),
                noMemory: numberOf(table.statuses, "no_memory"),
                tooFew: numberOf(table.statuses, "too_few"),
            },
            camel: numberOf(table.namings, "camel"),
            // The defaults of the package's own functions: each window on its
            // complete pairs, and the statistic (the export's bits where that
            // is the statistic; NaN without spread; Pearson scaled where TINY
            // or the range of the sums would change it).
            omit: numberOf(table.missing, "omit"),
            statistic: numberOf(table.rules, "statistic"),
            tables: {
                OUTPUTS: freeze(measures.map((measure) => [measure.name, numbered(measure, true)])),
                ENGINE_STATISTICS: freeze(measures.filter((measure) => outputsOf(measure, false).length > 0)
                    .map((measure) => [measure.name, numbered(measure, false)])),
                LIBRARY_NAMES: freeze(measures.flatMap((measure) => measure.outputs.map((output) => [output.key, output.name]))),
                MEASURE_NAMES: freeze(measures.map((measure) => [measure.name, measure.export])),
                MISSING: Object.freeze(byNumber(table.missing).map((policy) => policy.name)),
                RULES: Object.freeze(byNumber(table.rules).map((rules) => rules.name)),
                GUARD_RESULTS: freeze(measures.map((measure) => [measure.name, measure.guard])),
            },
        };
    }

    // The address of at least `size` bytes of the module's memory (8-byte
    // aligned), kept for the next call and grown when needed.
    function reserve(size) {
        if (wasm === null) throw new Error("duostat: the WebAssembly module is still loading; await duostat.ready first");
        if (size > arenaBytes) {
            if (arena !== 0) wasm.free(arena);
            arenaBytes = Math.max(size, 8192);
            arena = wasm.malloc(arenaBytes);
            if (arena === 0) {
                arenaBytes = 0;
                throw shortage(`cannot find ${size} bytes of memory for the series and results ` +
                               `(the WebAssembly module holds at most ${MEMORY_LIMIT} bytes)`);
            }
        }
        views();
        return arena;
    }

    function loaded() {
        if (wasm === null) throw new Error("duostat: the WebAssembly module is still loading; await duostat.ready first");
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

    // ---- Arrays of the module's memory.
    //
    // array() gives a Float64Array whose elements live in the module's own
    // memory, so that a call given one reads it where it is instead of
    // copying it in (for short series the copy is most of a call's cost).
    // Every view of the same elements shares one cell: their address and
    // length, the instance they belong to, and whether they were freed.
    // When the memory grows, the buffer under every view detaches (the view
    // then has no elements); current() gives a view of the same elements
    // over the grown memory, and a call given a detached view still reads
    // them at the cell's address, which growth does not move.

    // Gives a cell's elements back to the module's allocator, once.
    function releaseArray(cell) {
        if (!cell.live) return;
        cell.live = false;
        if (cell.generation === generation) {
            wasm.free(cell.address);
            --holders;
        }
    }

    // The elements of an array that the program forgot without freeing go
    // back once no view of them is left.
    const forgottenArrays = typeof FinalizationRegistry === "function"
        ? new FinalizationRegistry((cell) => {
            if (--cell.views === 0) releaseArray(cell);
        })
        : null;

    class ModuleArray extends Float64Array {
        #cell;

        // What Float64Array's methods make (subarray, slice, map, ...) are
        // plain arrays: only array() hands out elements of the module's.
        static get [Symbol.species]() {
            return Float64Array;
        }

        constructor(cell) {
            super(wasm.memory.buffer, cell.address, cell.length);
            this.#cell = cell;
            ++cell.views;
            if (forgottenArrays !== null) forgottenArrays.register(this, cell);
        }

        // This array, or, when the memory's growth has detached it, a view
        // of the same elements over the grown memory.
        current() {
            const cell = ModuleArray.cell(this, "the array");
            return this.buffer.byteLength !== 0 ? this : new ModuleArray(cell);
        }

        // Gives the elements back to the module: neither this array nor any
        // other view of them can be used after it. Freeing twice does nothing.
        free() {
            releaseArray(this.#cell);
        }

        // The cell of `array` (an argument named `name`) for a call, refused
        // once freed or when its instance of the module was replaced.
        static cell(array, name) {
            const cell = array.#cell;
            if (!cell.live) {
                throw new TypeError(`${name} is an array of the module's memory (duostat.array) that was freed`);
            }
            if (cell.generation !== generation) {
                throw new Error(`${name} is an array of the module's memory (duostat.array) whose elements were lost ` +
                                "when the WebAssembly module stopped and was started afresh");
            }
            return cell;
        }
    }

    // `length` doubles (zero) of the module's memory, or a series' values
    // copied into them, as a Float64Array.
    function array(lengthOrValues) {
        loaded();
        const values = typeof lengthOrValues === "number" ? null : series(lengthOrValues, "values");
        const length = values === null ? integer(lengthOrValues, "length") : values.length;
        if (length < 0) throw new RangeError(`length must be 0 or more, not ${length}`);
        const address = 8 * length < MEMORY_LIMIT ? wasm.malloc(Math.max(8 * length, 8)) : 0;
        if (address === 0) {
            throw shortage(`cannot find ${8 * length} bytes of memory for the array ` +
                           `(the WebAssembly module holds at most ${MEMORY_LIMIT} bytes)`);
        }
        views();
        if (values === null) heap.fill(0, address >>> 3, (address >>> 3) + length);
        else heap.set(values, address >>> 3);
        ++holders;
        return new ModuleArray({address, length, generation, live: true, views: 0});
    }

    // A series for a call that takes several: the cell of an array of the
    // module's memory, or the values as doubles.
    const operand = (values, name) => (values instanceof ModuleArray ? ModuleArray.cell(values, name)
                                                                     : series(values, name));
    const inModule = (values) => !ArrayBuffer.isView(values);

    // Copies `values` into the module's memory at `address`.
    function copyIn(values, address) {
        const count = values.length, first = address >>> 3;
        if (count <= 64) {
            // Short series: a plain loop costs less than set()'s own overhead.
            const view = heap;
            for (let i = 0; i < count; ++i) view[first + i] = values[i];
        } else {
            heap.set(values, first);
        }
    }

    // Whether `key` is one of `names`.
    function listed(names, key) {
        for (let i = 0; i < names.length; ++i) if (names[i] === key) return true;
        return false;
    }

    // The same for the options of one window's calls, which run on every
    // bar of a host's loop: a switch over the names costs a third of a
    // Set's lookup, which on a short window shows in the call's time.
    function windowOption(key) {
        switch (key) {
        case "period": case "shift": case "xForward": case "yForward": case "output": case "missing": case "rules":
            return true;
        default:
            return false;
        }
    }
    function libraryOption(key) {
        switch (key) {
        case "period": case "shift": case "xForward": case "yForward": case "output":
            return true;
        default:
            return false;
        }
    }

    // The options object of the call named `prefix` + `where`; `known`
    // tells the names of `allowed` apart.
    function checkOptions(options, allowed, where, prefix = "", known = null) {
        if (wasm === null) loaded();
        if (options === undefined || options === null) return NO_OPTIONS;
        if (typeof options !== "object" || Array.isArray(options)) {
            throw new TypeError(`${prefix}${where}: options must be an object, not ${describe(options)}`);
        }
        for (const key in options) {
            if (known === null ? !listed(allowed, key) : !known(key)) {
                const hint = where === "rolling" && (key === "xForward" || key === "yForward")
                    ? " (rolling reads both series in time order; newestFirst: true takes the host's order)" : "";
                throw new TypeError(`${prefix}${where}: unknown option "${key}"${hint}; ` +
                                    `the options are ${allowed.join(", ")}`);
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

    // An integer for a 32-bit argument of the engine's. Beyond that range
    // the nearest end stands for it: no window holds more than INT32_MAX
    // pairs, so the meaning is kept, and the engine refuses it if it must.
    // (An int32 passes the first test, which is all that most calls need.)
    const int32 = (value, name) => ((value | 0) === value ? value
                                                         : Math.min(Math.max(integer(value, name), INT32_MIN), INT32_MAX));
    const int64 = (value, name) => {
        const big = BigInt(integer(value, name));
        return big > INT64_MAX ? INT64_MAX : big < -INT64_MAX - 1n ? -INT64_MAX - 1n : big;
    };

    // Reads an int64 field (below 2^53 in magnitude).
    const int64At = (address) => (words[address >>> 2] >>> 0) + words[(address >>> 2) + 1] * 4294967296;

    // The engine's words for `status` and the `where` it wrote, the options
    // named as this package names them; `name` is the address of the text a
    // Find call was given (0 for none).
    function engineWords(status, name = 0) {
        const {block} = facts;
        const message = fixed + block.message;
        const length = Number(wasm.DuostatMessage(status, fixed + block.where, facts.camel, name, message,
                                                  BigInt(block.messageBytes)));
        if (length < block.messageBytes) return textAt(message, length);
        const longer = wasm.malloc(length + 1);
        try {
            wasm.DuostatMessage(status, fixed + block.where, facts.camel, name, longer, BigInt(length + 1));
            views();
            return textAt(longer, length);
        } finally {
            wasm.free(longer);
        }
    }

    // A name looked up by the engine (DuostatFindMeasure, ...): its number,
    // or a RangeError in the engine's words. Names found are kept, so that a
    // name is sent to the engine once.
    const found = {measure: new Map(), missing: new Map(), rules: new Map(), mode: new Map(), output: []};
    function find(kind, name, measure = 0) {
        const names = kind !== "output" ? found[kind] : (found.output[measure] ??= new Map());
        const known = names.get(name);
        if (known !== undefined) return known;
        const {block} = facts;
        const text = encoder.encode(`${name}\0`);
        const address = text.length <= block.nameBytes ? fixed + block.name : wasm.malloc(text.length);
        try {
            views();
            bytes.set(text, address);
            const result = fixed + block.result, where = fixed + block.where;
            const status = kind === "output" ? wasm.DuostatFindOutput(measure, address, result, where)
                : kind === "measure" ? wasm.DuostatFindMeasure(address, result, where)
                : kind === "rules" ? wasm.DuostatFindRules(address, result, where)
                : kind === "mode" ? wasm.DuostatFindMode(address, result, where)
                : wasm.DuostatFindMissing(address, result, where);
            if (status !== facts.status.ok) throw new RangeError(engineWords(status, address));
            const number = words[result >>> 2];
            names.set(name, number);
            return number;
        } finally {
            if (address !== fixed + block.name) wasm.free(address);
        }
    }

    // The engine's status as the JavaScript error it means; `missingCell`
    // names the series of a missing value from its column.
    function check(status, missingCell) {
        if (status === facts.status.ok) return;
        const where = fixed + facts.block.where;
        if (status === facts.status.missingValue) {
            const row = int64At(where + facts.where.row), column = words[(where + facts.where.column) >>> 2];
            throw new RangeError(`${missingCell(column)}[${row}] is a missing value (null, undefined or NaN), ` +
                                 "and missing is \"raise\"");
        }
        if (status === facts.status.noMemory) throw shortage("the WebAssembly module cannot find memory for this run");
        throw new RangeError(engineWords(status));
    }

    const pairCell = (column) => (column === 0 ? "x" : "y");

    // A measure by name (default pearson): its entry of the table.
    function measureOf(measure, option) {
        if (measure === undefined) return facts.measures[0];
        if (typeof measure !== "string") throw new TypeError(`${option} must be a name, not ${describe(measure)}`);
        const number = find("measure", measure);
        return facts.measures.find((entry) => entry.number === number);
    }

    function missingNumber(missing) {
        if (missing === undefined) return facts.omit;
        if (typeof missing !== "string") throw new TypeError(`missing must be a name, not ${describe(missing)}`);
        return find("missing", missing);
    }

    function rulesNumber(rules) {
        if (rules === undefined) return facts.statistic;
        if (typeof rules !== "string") throw new TypeError(`rules must be a name, not ${describe(rules)}`);
        return find("rules", rules);
    }

    // How a rolling run computes: "library" (default) or "running".
    function modeNumber(mode) {
        if (mode === undefined) return 0;
        if (typeof mode !== "string") throw new TypeError(`mode must be a name, not ${describe(mode)}`);
        return find("mode", mode);
    }

    // An output of `measure` by name (either spelling, any case) or number;
    // the engine refuses a number that is none of the measure's.
    function outputNumber(measure, output) {
        if (output === undefined) return measure.library[0];
        if ((output | 0) === output) return output;
        if (typeof output === "string") return find("output", output, measure.number);
        if (typeof output !== "number") throw new TypeError(`output must be a name or a number, not ${describe(output)}`);
        return int32(output, "output");
    }

    // Rolling outputs: one (a name or number), "all", or an array of them
    // (each asked for once). Returns the numbers and whether the caller
    // asked for several.
    function outputNumbers(measure, output) {
        if (typeof output === "string" && normalise(output) === "all") return {numbers: measure.all, several: true};
        if (Array.isArray(output)) {
            return {numbers: [...new Set(output.map((one) => outputNumber(measure, one)))], several: true};
        }
        return {numbers: [outputNumber(measure, output)], several: false};
    }

    function flag(value) {
        return value === undefined || value ? 1 : 0;
    }

    function sameLength(xLength, yLength, xName = "x", yName = "y") {
        if (xLength !== yLength) {
            throw new RangeError(`${xName} and ${yName} must have the same length, not ${xLength} and ${yLength}`);
        }
    }

    function rollingPeriod(period, where = "rolling") {
        if (period === undefined || period === null) throw new TypeError(`${where} needs a period`);
        return int32(period, "period");
    }

    const minimumPeriods = (minPeriods, fallback) =>
        (minPeriods === undefined || minPeriods === null ? fallback : int32(minPeriods, "minPeriods"));

    // Where the last placePair put a call's series, and their length.
    let xAt = 0, yAt = 0, pairLength = 0;
    const nothing = () => 0;

    // Both series of a call in the module's memory: an array of the
    // module's memory where it is, anything else converted and copied into
    // the arena. Sets xAt, yAt and pairLength, and returns the address of
    // extra(length) free bytes.
    function placePair(x, y, extra) {
        if (x instanceof ModuleArray && y instanceof ModuleArray) {
            // Both where they are: nothing to copy (the common case of a
            // host's loop over arrays of the module's memory).
            const xCell = ModuleArray.cell(x, "x"), yCell = ModuleArray.cell(y, "y");
            sameLength(xCell.length, yCell.length);
            xAt = xCell.address;
            yAt = yCell.address;
            pairLength = xCell.length;
            const size = extra(pairLength);
            if (size > 0) return reserve(size);
            views();
            return 0;
        }
        const xCell = x instanceof ModuleArray ? ModuleArray.cell(x, "x") : null;
        const yCell = y instanceof ModuleArray ? ModuleArray.cell(y, "y") : null;
        const xs = xCell === null ? series(x, "x") : null, ys = yCell === null ? series(y, "y") : null;
        const length = xCell === null ? xs.length : xCell.length;
        sameLength(length, yCell === null ? ys.length : yCell.length);
        const size = 8 * length * ((xCell === null ? 1 : 0) + (yCell === null ? 1 : 0)) + extra(length);
        let free = 0;
        if (size > 0) {
            free = reserve(size);
        } else {
            views();
        }
        if (xCell === null) {
            copyIn(xs, free);
            xAt = free;
            free += 8 * length;
        } else {
            xAt = xCell.address;
        }
        if (yCell === null) {
            copyIn(ys, free);
            yAt = free;
            free += 8 * length;
        } else {
            yAt = yCell.address;
        }
        pairLength = length;
        return free;
    }

    // The engine's plan (DuostatPlan) in the fixed block, at the offsets of
    // the engine's table; the fields the package does not set (the progress
    // callback) are zero.
    function writePlan(measure, missing, period, minPeriods, newestFirst, rules, mode = 0) {
        const {plan} = facts, at = fixed + facts.block.plan;
        bytes.fill(0, at, at + plan.size);
        words[(at + plan.measure) >>> 2] = measure;
        words[(at + plan.missing) >>> 2] = missing;
        words[(at + plan.period) >>> 2] = period;
        words[(at + plan.minPeriods) >>> 2] = minPeriods;
        words[(at + plan.newestFirst) >>> 2] = newestFirst ? 1 : 0;
        words[(at + plan.threads) >>> 2] = 1;  // this build runs on the calling thread
        words[(at + plan.rules) >>> 2] = rules;
        words[(at + plan.mode) >>> 2] = mode;
        return at;
    }

    // One window through the engine, with the export's arguments and the
    // tools' conventions for short windows and missing values, under the
    // rules asked for: fewer than two usable pairs throw.
    function window(name, x, y, options) {
        options = checkOptions(options, WINDOW_OPTIONS, name, "", windowOption);
        const measure = facts.byName[name];
        const number = outputNumber(measure, options.output);
        const missing = missingNumber(options.missing);
        const rules = rulesNumber(options.rules);
        const shift = options.shift === undefined ? 0n : int64(options.shift, "shift");
        let period = -1n;  // every pair after shift
        if (options.period !== undefined && options.period !== null) {
            period = int64(options.period, "period");
            // The engine reads a negative period as every pair after shift,
            // which the package says by leaving it out.
            if (period < 0n) {
                throw new RangeError(`period must be 2 or more, or left out for every pair after shift, not ${period}`);
            }
        }
        placePair(x, y, nothing);
        const length = pairLength;
        const {block} = facts;
        // The plan names the measure, the policy and the rules; the window's
        // call reads nothing else of it.
        const plan = writePlan(measure.number, missing, 2, 2, false, rules);
        const status = wasm.DuostatWindowByPlan(plan, number, xAt, flag(options.xForward), yAt,
                                                flag(options.yForward), BigInt(length), shift, period,
                                                fixed + block.result, fixed + block.where);
        views();  // the engine may have grown the memory
        if (status === facts.status.tooFew) throw new RangeError(`${name}: ${engineWords(status)} in the window`);
        check(status, pairCell);
        return heap[(fixed + block.result) >>> 3];
    }

    // The export itself, as a host calls it: guard results, NaN counted by
    // each measure's own rule. The library clamps what it is given rather
    // than refusing it, so the package refuses an output that is not the
    // export's and a negative shift itself.
    function exportCall(name, x, y, options) {
        // checkOptions' test, written out here where it runs on every bar
        // of a host's loop (a tenth of a short window's call); checkOptions
        // itself says what is wrong.
        if (options === undefined || options === null) {
            options = NO_OPTIONS;
        } else {
            if (typeof options !== "object" || Array.isArray(options)) {
                checkOptions(options, LIBRARY_OPTIONS, name, "library.", libraryOption);
            }
            for (const key in options) {
                if (!libraryOption(key)) checkOptions(options, LIBRARY_OPTIONS, name, "library.", libraryOption);
            }
        }
        const measure = facts.byName[name];
        const number = libraryOutput(measure, name, options.output);
        let shift = libraryShift(options.shift);
        placePair(x, y, nothing);
        const length = pairLength;
        if (length > INT32_MAX) throw new RangeError(`the series hold ${length} values, more than the library can take`);
        // The window never holds more than length - shift pairs, and every
        // period below 2 is too short, so clamping keeps the meaning.
        const period = options.period === undefined || options.period === null ? length : int32(options.period, "period");
        // A shift at or past the end leaves no window: the guard result.
        shift = Math.min(shift, INT32_MAX);
        return measure.exported(xAt, flag(options.xForward), yAt, flag(options.yForward), length, shift,
                                        period, number);
    }

    // The export's output `output` of `measure`, refused when the library
    // has no such output.
    function libraryOutput(measure, name, output) {
        const number = outputNumber(measure, output);
        if (measure.isLibrary[number] !== true) {
            const list = measure.library.map((one) => `${measure.keys.get(one)} (${one})`).join(", ");
            throw new RangeError(measure.keys.has(number)
                ? `output ${number} is a statistic of the engine's, not an output of the library's ` +
                  `${measure.exportName}; ask ${name}() or rolling() for it`
                : `${measure.exportName} has no output ${number}; its outputs are ${list}`);
        }
        return number;
    }

    function libraryShift(given) {
        const shift = given === undefined ? 0 : (given | 0) === given ? given : integer(given, "shift");
        if (shift < 0) throw new RangeError(`shift must be 0 or more, not ${shift}`);
        return shift;
    }

    // library.prepare: the export with its options checked once, for a
    // host's loop that calls it on every bar with the same options. On two
    // arrays of the module's memory of one length the call goes straight
    // to the export (nothing that can fail for want of memory runs, so no
    // guard is needed); anything else takes the general call.
    function prepare(name, options) {
        loaded();
        if (typeof name !== "string" || !Object.hasOwn(facts.byName, name)) {
            throw new RangeError(`library.prepare: the measure must be one of ${Object.keys(facts.byName).join(", ")}, ` +
                                 `not ${typeof name === "string" ? name : describe(name)}`);
        }
        const saved = Object.freeze({...checkOptions(options, LIBRARY_OPTIONS, "prepare", "library.", libraryOption)});
        const measure = facts.byName[name];
        const number = libraryOutput(measure, name, saved.output);
        const shift = Math.min(libraryShift(saved.shift), INT32_MAX);
        const period = saved.period === undefined || saved.period === null ? -1 : int32(saved.period, "period");
        const xForward = flag(saved.xForward), yForward = flag(saved.yForward);
        const general = library[name];
        return (x, y) => {
            if (x instanceof ModuleArray && y instanceof ModuleArray) {
                const xCell = ModuleArray.cell(x, "x"), yCell = ModuleArray.cell(y, "y"), length = xCell.length;
                if (length === yCell.length) {
                    return measure.exported(xCell.address, xForward, yCell.address, yForward, length, shift,
                                            period < 0 ? length : period, number);
                }
            }
            return general(x, y, saved);
        };
    }

    // Copies `count` doubles out of the module's memory.
    const copyOut = (address, count) => heap.slice(address >>> 3, (address >>> 3) + count);

    function keyed(measure, numbers, arrays) {
        const result = {};
        numbers.forEach((number, j) => { result[measure.keys.get(number)] = arrays[j]; });
        return result;
    }

    // A rolling run's series placed in the module's memory (x and y their
    // addresses), `extra(count)` bytes free at `free`, and its plan for
    // `measure` with the options' policy, minPeriods and order.
    function placeRun(x, y, period, options, measure, extra) {
        const missing = missingNumber(options.missing);
        period = rollingPeriod(period);
        const minPeriods = minimumPeriods(options.minPeriods, period);
        const free = placePair(x, y, extra);
        const plan = writePlan(measure, missing, period, minPeriods, options.newestFirst === true,
                               rulesNumber(options.rules), modeNumber(options.mode));
        return {plan, x: xAt, y: yAt, count: pairLength, free};
    }

    // The window ending at each row (time order) or starting at each element
    // (newestFirst), every output asked for from one pass.
    function rolling(x, y, period, options) {
        options = checkOptions(options, ROLLING_OPTIONS, "rolling");
        const measure = measureOf(options.measure, "measure");
        const {numbers, several} = outputNumbers(measure, options.output);
        const k = numbers.length;
        const {plan, x: xs, y: ys, count, free} = placeRun(x, y, period, options, measure.number,
                                                           (n) => 8 * k * n + 4 * k);
        const results = free, outputs = results + 8 * k * count;
        words.set(numbers, outputs >>> 2);
        const status = wasm.DuostatRolling(plan, xs, ys, BigInt(count), outputs, k, results,
                                           fixed + facts.block.where);
        views();  // the engine may have grown the memory
        check(status, pairCell);
        const arrays = numbers.map((_, j) => copyOut(results + 8 * j * count, count));
        return several ? keyed(measure, numbers, arrays) : arrays[0];
    }

    // The geometry of a rolling run (which rows a window covers, how many
    // pairs it counts) does not depend on the measure.
    const geometry = (x, y, period, options, where, extra) =>
        placeRun(x, y, period, checkOptions(options, GEOMETRY_OPTIONS, where), facts.measures[0].number, extra);

    // The window of a rolling run at one position: the rows it covers, its
    // pairs, those that minPeriods counts and whether the position gets a
    // value.
    function rollingSpan(x, y, period, position, options) {
        const {plan, x: xs, y: ys, count} = geometry(x, y, period, options, "rollingSpan", nothing);
        const at = fixed + facts.block.span, {span} = facts;
        const status = wasm.DuostatRollingSpan(plan, xs, ys, BigInt(count),
                                               int64(position, "position"), at, fixed + facts.block.where);
        views();
        check(status, pairCell);
        return {
            first: int64At(at + span.first),
            last: int64At(at + span.last),
            n: int64At(at + span.n),
            complete: int64At(at + span.complete),
            usable: int64At(at + span.usable),
            computed: words[(at + span.computed) >>> 2] !== 0,
        };
    }

    // For every position at once: the pairs that minPeriods counts and
    // whether it gets a value.
    function rollingUsable(x, y, period, options) {
        const {plan, x: xs, y: ys, count, free} = geometry(x, y, period, options, "rollingUsable", (n) => 9 * n);
        const usableAt = free, computedAt = usableAt + 8 * count;
        const status = wasm.DuostatRollingUsable(plan, xs, ys, BigInt(count), usableAt,
                                                 computedAt, fixed + facts.block.where);
        views();
        check(status, pairCell);
        // Each count is at most the period, below 2^31: its low word.
        const usable = new Int32Array(count), first = usableAt >>> 2;
        for (let i = 0; i < count; ++i) usable[i] = words[first + 2 * i];
        return {usable, computed: bytes.slice(computedAt, computedAt + count)};
    }

    // The columns of one length, each as doubles or the cell of an array
    // of the module's memory, with a name for each in errors.
    function columnsOf(columns, where) {
        if (!Array.isArray(columns)) throw new TypeError(`${where}: columns must be an array of series, not ${describe(columns)}`);
        const converted = columns.map((column, c) => operand(column, `columns[${c}]`));
        for (let c = 1; c < converted.length; ++c) {
            sameLength(converted[0].length, converted[c].length, "columns[0]", `columns[${c}]`);
        }
        return converted;
    }

    // The table of the columns' addresses, followed by those columns that
    // are not in the module's memory yet, copied one after another; returns
    // the table's address and the free space after the copies.
    function placeColumns(columns, rows, extra) {
        const k = columns.length;
        const tableBytes = 8 * Math.ceil(k / 2);
        const copies = columns.filter((column) => !inModule(column)).length;
        const address = reserve(tableBytes + 8 * copies * rows + extra);
        let free = address + tableBytes;
        columns.forEach((column, c) => {
            if (inModule(column)) {
                words[(address >>> 2) + c] = column.address;
            } else {
                words[(address >>> 2) + c] = free;
                heap.set(column, free >>> 3);
                free += 8 * rows;
            }
        });
        return {table: address, free};
    }

    const columnCell = (column) => (column < 0 ? "other" : `columns[${column}]`);

    // The matrix of every pair of columns, each the whole of both.
    function corr(columns, options) {
        options = checkOptions(options, CORR_OPTIONS, "corr");
        const measure = measureOf(options.method, "method");
        const number = outputNumber(measure, options.output);
        const missing = missingNumber(options.missing);
        const minPeriods = minimumPeriods(options.minPeriods, 1);
        const converted = columnsOf(columns, "corr");
        const k = converted.length;
        const rows = k === 0 ? 0 : converted[0].length;
        const {table, free} = placeColumns(converted, rows, 8 * k * k);
        // The matrix takes the whole of each column: no period.
        const plan = writePlan(measure.number, missing, INT32_MAX, minPeriods, false, rulesNumber(options.rules));
        const status = wasm.DuostatMatrix(plan, number, table, BigInt(rows), k, 0, free, fixed + facts.block.where);
        views();  // the engine may have grown the memory
        check(status, columnCell);
        return converted.map((_, a) => copyOut(free + 8 * a * k, k));
    }

    // Rolling values of every pair of columns (result[a][b], the same array
    // as result[b][a]), or of `other` against each column (result[c]).
    function rollingCorr(columns, period, options) {
        options = checkOptions(options, ROLLING_CORR_OPTIONS, "rollingCorr");
        const measure = measureOf(options.method, "method");
        const number = outputNumber(measure, options.output);
        const missing = missingNumber(options.missing);
        period = rollingPeriod(period);
        const minPeriods = minimumPeriods(options.minPeriods, period);
        const converted = columnsOf(columns, "rollingCorr");
        const against = options.other !== undefined;
        if (against) {
            const other = operand(options.other, "other");
            if (converted.length > 0) sameLength(other.length, converted[0].length, "other", "columns[0]");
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
        const plan = writePlan(measure.number, missing, period, minPeriods, options.newestFirst === true,
                               rulesNumber(options.rules), modeNumber(options.mode));
        const status = wasm.DuostatRollingPairs(plan, number, table, BigInt(rows), k, pairsAt, BigInt(pairCount),
                                                results, offsetsAt, 1n, fixed + facts.block.where);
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

    // ---- Streams: a rolling run given its rows as they come.
    //
    // Each row pushed is answered with the value of the window ending at it,
    // the bits rolling() gives at that row of the whole series pushed so
    // far, at the cost of one step of the run; the engine keeps only the
    // rows the next window needs. The engine's stream lives in the module's
    // memory with a small block of its own for one row and its results.

    const STREAM_OPTIONS = Object.freeze(["period", "measure", "output", "minPeriods", "missing", "rules"]);
    // Where a snapshot keeps the measure and the outputs (after a magic, a
    // version and int32 fields: little-endian).
    const SNAPSHOT_MEASURE = 8, SNAPSHOT_OUTPUTS = 32;

    // Frees a stream's engine state and block, once.
    function releaseStream(cell) {
        if (!cell.live) return;
        cell.live = false;
        if (cell.generation === generation) {
            wasm.DuostatStreamFree(cell.handle);
            wasm.free(cell.block);
            --holders;
        }
    }

    const forgottenStreams = typeof FinalizationRegistry === "function"
        ? new FinalizationRegistry(releaseStream) : null;

    // The address of the DuostatStream* that a Create, Copy or Load wrote
    // into the fixed block.
    const streamOut = () => fixed + facts.block.result;

    class Stream {
        #cell;
        #measure;
        #numbers;
        #several;

        constructor(options, adopted = undefined) {
            loaded();
            if (adopted !== undefined && adopted.token === streamToken) {
                this.#start(adopted.handle, adopted.measure, adopted.numbers, adopted.several);
                return;
            }
            if (options === undefined || options === null) throw new TypeError("new Stream needs its options, a period at least");
            options = checkOptions(options, STREAM_OPTIONS, "Stream");
            const measure = measureOf(options.measure, "measure");
            const {numbers, several} = outputNumbers(measure, options.output);
            const missing = missingNumber(options.missing);
            const period = rollingPeriod(options.period, "Stream");
            const minPeriods = minimumPeriods(options.minPeriods, period);
            const rules = rulesNumber(options.rules);
            const outputs = reserve(4 * numbers.length);
            words.set(numbers, outputs >>> 2);
            const plan = writePlan(measure.number, missing, period, minPeriods, false, rules);
            const status = wasm.DuostatStreamCreate(plan, outputs, numbers.length, streamOut(), fixed + facts.block.where);
            views();
            check(status, pairCell);
            this.#start(words[streamOut() >>> 2], measure, numbers, several);
        }

        // Takes over the engine's stream `handle`, with a block for one row
        // (x, y) and its results.
        #start(handle, measure, numbers, several) {
            const block = wasm.malloc(16 + 8 * numbers.length);
            if (block === 0) {
                wasm.DuostatStreamFree(handle);
                throw shortage("the WebAssembly module cannot find memory for a stream");
            }
            views();
            ++holders;
            this.#cell = {handle, block, generation, live: true};
            this.#measure = measure;
            this.#numbers = numbers;
            this.#several = several;
            if (forgottenStreams !== null) forgottenStreams.register(this, this.#cell, this.#cell);
        }

        #live() {
            const cell = this.#cell;
            if (!cell.live) throw new TypeError("this stream was freed");
            if (cell.generation !== generation) {
                throw new Error("this stream was lost when the WebAssembly module stopped and was started afresh");
            }
            return cell;
        }

        #refusal(status) {
            const where = fixed + facts.block.where;
            if (status === facts.status.missingValue) {
                const row = int64At(where + facts.where.row), column = words[(where + facts.where.column) >>> 2];
                return new RangeError(`the value of ${pairCell(column)} at row ${row} of the stream is missing ` +
                                      "(null, undefined or NaN), and missing is \"raise\"; the rows before it were taken");
            }
            if (status === facts.status.noMemory) return shortage("the WebAssembly module cannot find memory for this push");
            return new RangeError(engineWords(status));
        }

        // Appends the row (x, y) and returns the value of the window ending
        // at it: a number, or an object by output name for several outputs.
        // null and undefined are missing values, as NaN is.
        push(x, y) {
            const cell = this.#live();
            const numbers = this.#numbers, block = cell.block;
            views();
            const first = block >>> 3;
            heap[first] = rowValue(x, "x");
            heap[first + 1] = rowValue(y, "y");
            const status = wasm.DuostatStreamPush(cell.handle, block, block + 8, 1n, block + 16, fixed + facts.block.where);
            views();  // the engine may have grown the memory
            if (status !== facts.status.ok) throw this.#refusal(status);
            if (!this.#several) return heap[first + 2];
            const result = {}, keys = this.#measure.keys;
            for (let j = 0; j < numbers.length; ++j) result[keys.get(numbers[j])] = heap[first + 2 + j];
            return result;
        }

        // Appends the rows of xs and ys (series of one length) in order, and
        // returns what rolling() returns for them as the end of the whole
        // series: a Float64Array, or an object of them by output name.
        extend(xs, ys) {
            const cell = this.#live();
            const numbers = this.#numbers, k = numbers.length;
            const results = placePair(xs, ys, (n) => 8 * k * n);
            const count = pairLength;
            const status = wasm.DuostatStreamPush(cell.handle, xAt, yAt, BigInt(count), results, fixed + facts.block.where);
            views();
            if (status !== facts.status.ok) throw this.#refusal(status);
            const arrays = numbers.map((_, j) => copyOut(results + 8 * j * count, count));
            return this.#several ? keyed(this.#measure, numbers, arrays) : arrays[0];
        }

        // The rows pushed since the stream was made or reset.
        get rows() {
            return Number(wasm.DuostatStreamRows(this.#live().handle));
        }

        // The names of its outputs, in the order of its results.
        get outputs() {
            return this.#numbers.map((number) => this.#measure.keys.get(number));
        }

        // Empties the stream: as new, with the same options.
        reset() {
            wasm.DuostatStreamReset(this.#live().handle);
        }

        // An independent stream that goes on exactly as this one would.
        copy() {
            const cell = this.#live();
            const status = wasm.DuostatStreamCopy(cell.handle, streamOut(), fixed + facts.block.where);
            views();
            if (status !== facts.status.ok) throw this.#refusal(status);
            return new Stream(null, {token: streamToken, handle: words[streamOut() >>> 2], measure: this.#measure,
                                     numbers: this.#numbers, several: this.#several});
        }

        // The stream's state as bytes: its options, the rows pushed and the
        // rows its next window needs. Stream.restore reads them back.
        snapshot() {
            const cell = this.#live();
            const size = Number(wasm.DuostatStreamSave(cell.handle, 0, 0n));
            const at = reserve(size);
            wasm.DuostatStreamSave(cell.handle, at, BigInt(size));
            views();
            return bytes.slice(at, at + size);
        }

        // The stream a snapshot saved, going on with the same bits. Any
        // bytes may be given: all but a whole, valid snapshot are refused.
        // `several` says whether push returns an object (by default when
        // the stream has more than one output).
        static restore(snapshot, several = undefined) {
            loaded();
            let data;
            if (snapshot instanceof Uint8Array) data = snapshot;
            else if (snapshot instanceof ArrayBuffer) data = new Uint8Array(snapshot);
            else if (ArrayBuffer.isView(snapshot)) data = new Uint8Array(snapshot.buffer, snapshot.byteOffset, snapshot.byteLength);
            else throw new TypeError(`a snapshot is bytes (a Uint8Array or an ArrayBuffer), not ${describe(snapshot)}`);
            const at = reserve(Math.max(data.length, 8));
            bytes.set(data, at);
            const status = wasm.DuostatStreamLoad(at, BigInt(data.length), streamOut(), fixed + facts.block.where);
            views();
            if (status !== facts.status.ok) {
                if (status === facts.status.noMemory) throw shortage("the WebAssembly module cannot find memory for a stream");
                throw new RangeError(`not a stream's snapshot: ${engineWords(status)}`);
            }
            const handle = words[streamOut() >>> 2];
            const fields = new DataView(data.buffer, data.byteOffset, data.byteLength);
            const number = fields.getInt32(SNAPSHOT_MEASURE, true), count = fields.getInt32(SNAPSHOT_OUTPUTS, true);
            const numbers = [];
            for (let j = 0; j < count; ++j) numbers.push(fields.getInt32(SNAPSHOT_OUTPUTS + 4 + 4 * j, true));
            const measure = facts.measures.find((entry) => entry.number === number);
            return new Stream(null, {token: streamToken, handle, measure, numbers,
                                     several: several === undefined ? count > 1 : several === true});
        }

        // Frees the stream's memory in the module; it cannot be used after.
        // Freeing twice does nothing. (A stream the program forgets is freed
        // when it is collected.)
        free() {
            if (forgottenStreams !== null) forgottenStreams.unregister(this.#cell);
            releaseStream(this.#cell);
        }
    }
    // Only the package makes a Stream from an engine stream it already has.
    const streamToken = Symbol("stream");

    // One value of a pushed row as a double.
    function rowValue(value, name) {
        if (typeof value === "number") return value;
        if (value === null || value === undefined) return NaN;
        throw new TypeError(`${name} must be a number, not ${describe(value)}`);
    }

    const library = Object.freeze({
        pearson: guarded((x, y, options) => exportCall("pearson", x, y, options)),
        kendall: guarded((x, y, options) => exportCall("kendall", x, y, options)),
        spearman: guarded((x, y, options) => exportCall("spearman", x, y, options)),
        prepare,
    });

    // The module, compiled and instantiated (after every definition above,
    // which the synchronous start uses).
    const api = {};
    let ready;
    if (synchronous) {
        compiled = new WebAssembly.Module(wasmBytes);
        adopt(new WebAssembly.Instance(compiled, imports));
        Object.assign(api, facts.tables);
        ready = Promise.resolve();
    } else {
        ready = WebAssembly.compile(wasmBytes).then((module) => {
            compiled = module;
            return WebAssembly.instantiate(module, imports);
        }).then((instance) => {
            adopt(instance);
            Object.assign(api, facts.tables);
        });
    }

    return Object.assign(api, {
        ready,
        pearson: guarded((x, y, options) => window("pearson", x, y, options)),
        kendall: guarded((x, y, options) => window("kendall", x, y, options)),
        spearman: guarded((x, y, options) => window("spearman", x, y, options)),
        rolling: guarded(rolling),
        rollingSpan: guarded(rollingSpan),
        rollingUsable: guarded(rollingUsable),
        corr: guarded(corr),
        rollingCorr: guarded(rollingCorr),
        array,
        Stream,
        library,
    });
}
