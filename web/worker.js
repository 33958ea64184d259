// The page's worker: reads the file, computes every value through the
// package (duostat.browser.js) and reduces what the charts show to one
// least, greatest and mean value per pixel column, so that the page's own
// thread only draws and stays free for input.
//
// The page starts it from the source text of three functions, the package's
// duostatInstall, numbers.js's duostatNumbers (the page prints with it too)
// and duostatPageWorker below, as a Blob: a worker script cannot be loaded
// from disk (file://), a Blob can, and the same works when the page is
// served over HTTP.
//
// Messages from the page (each with an `id`; a newer job stops an older one
// between two chunks of its work, "cancel" stops it at once there):
//   {type: "load", id, file | text, name}   -> "loaded" | "error"
//   {type: "compute", id, settings}         -> "table", "result", "heatmap", "heatmap-p" | "error" | "cancelled"
//   {type: "view", id, from, to, width}     -> "view"
//   {type: "csv", id}                       -> "csv"
//   {type: "cancel"}
//   {type: "live-start", measure, period, every} -> "live" (many), "live-error"
//   {type: "live-stop"}                         -> "live-stopped"
// and "progress" messages {id, phase, done, total} while a job runs.
function duostatPageWorker(scope) {
    "use strict";
    const duostat = scope.duostat;
    const {csvField} = duostatNumbers();

    // ---- Numbers and missing values as the page reads them.

    const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
    const INFINITE = /^([+-]?)(inf|infinity)$/i;
    const MISSING_WORDS = new Set(["na", "nan", "n/a", "null"]);

    // A field as a double: NaN for a missing value (a blank field, NA, NaN,
    // N/A or null in any case), undefined for text that is not a number.
    // Decimal text is read correctly rounded, as strtod reads it; with
    // decimal commas, "1,5" is 1.5.
    function parseNumber(text, decimalComma) {
        if (text.length <= 4 && (text === "" || MISSING_WORDS.has(text.toLowerCase()))) return NaN;
        if (decimalComma && text.includes(",")) {
            if (text.includes(".")) return undefined;
            text = text.replace(",", ".");
        }
        if (DECIMAL.test(text)) return Number(text);
        const infinite = INFINITE.exec(text);
        if (!infinite) return undefined;
        return infinite[1] === "-" ? -Infinity : Infinity;
    }

    // ---- Fields of a line.

    function splitQuoted(text, separator, line) {
        const fields = [];
        let i = 0;
        for (;;) {
            while (text[i] === " " || (text[i] === "\t" && separator !== "\t")) ++i;
            let field = "";
            if (text[i] === "\"") {
                ++i;
                for (;;) {
                    if (i >= text.length) throw new Error(`line ${line}: a quoted field is never closed`);
                    if (text[i] === "\"") {
                        if (text[i + 1] === "\"") {
                            field += "\"";
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field += text[i++];
                }
                while (text[i] === " " || (text[i] === "\t" && separator !== "\t")) ++i;
                if (i < text.length && text[i] !== separator) {
                    throw new Error(`line ${line}: text after the closing quote of a field`);
                }
            } else {
                const end = text.indexOf(separator, i);
                field = (end < 0 ? text.slice(i) : text.slice(i, end)).trim();
                i = end < 0 ? text.length : end;
            }
            fields.push(field);
            if (i >= text.length) return fields;
            ++i;  // the separator
        }
    }

    function fieldsOf(text, separator, line) {
        if (separator === null) return text.trim().split(/[ \t]+/);
        if (!text.includes("\"")) {
            const fields = text.split(separator);
            for (let f = 0; f < fields.length; ++f) fields[f] = fields[f].trim();
            return fields;
        }
        return splitQuoted(text, separator, line);
    }

    // ---- The loaded table: kept here, never sent whole to the page.

    let table = null;

    // Gives the event loop a turn (messages from the page are read then)
    // without the delay that nested timers get.
    function turn() {
        return new Promise((resolve) => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve();
            channel.port2.postMessage(0);
        });
    }

    let current = 0;        // the job that runs; older ones stop at their next turn
    let cancelled = false;
    class Cancelled extends Error {}

    let lastProgress = 0;
    function progress(id, phase, done, total) {
        const now = performance.now();
        if (now - lastProgress < 40 && done < total) return;
        lastProgress = now;
        scope.postMessage({type: "progress", id, phase, done, total});
    }

    async function checkpoint(id) {
        await turn();
        if (cancelled || id !== current) throw new Cancelled();
    }

    // The rows of a CSV, TSV, semicolon or white-space separated text, with
    // an optional header row (a first row without any number); blank lines
    // and lines starting with # are skipped. Each column is read as numbers
    // (its first field that is neither a number nor missing is kept for the
    // message if it is chosen); the lines stay for the labels.
    async function parseText(text, name, id) {
        const all = text.split(/\r\n|\n|\r/);
        const lines = [], lineNumbers = [];
        for (let i = 0; i < all.length; ++i) {
            const raw = all[i];
            const first = raw.trimStart();
            if (first === "" || first[0] === "#") continue;
            lines.push(raw);
            lineNumbers.push(i + 1);
        }
        if (lines.length === 0) throw new Error(text === "" ? "the file is empty" : "no rows: only blank lines and comments");
        const head = lines[0];
        const separator = head.includes("\t") ? "\t" : head.includes(";") ? ";" : head.includes(",") ? "," : null;
        const decimalComma = separator === ";";
        const headFields = fieldsOf(head, separator, lineNumbers[0]);
        const header = headFields.every((field) => parseNumber(field, decimalComma) === undefined);
        const first = header ? 1 : 0;
        const rows = lines.length - first;
        if (rows === 0) throw new Error("no rows of data after the header");
        const width = headFields.length;
        const values = [], bad = [];
        for (let c = 0; c < width; ++c) {
            values.push(new Float64Array(rows));
            bad.push(null);
        }
        const missing = new Float64Array(width);
        const CHUNK = 20000;
        for (let start = 0; start < rows; start += CHUNK) {
            const end = Math.min(rows, start + CHUNK);
            for (let r = start; r < end; ++r) {
                const line = lineNumbers[first + r];
                const fields = fieldsOf(lines[first + r], separator, line);
                if (fields.length > width) {
                    throw new Error(`line ${line}: ${fields.length} fields, more than the ${width} of ` +
                                    `${header ? "the header" : "the first row"}`);
                }
                for (let c = 0; c < width; ++c) {
                    const field = c < fields.length ? fields[c] : "";
                    let value = parseNumber(field, decimalComma);
                    if (value === undefined) {
                        if (bad[c] === null) bad[c] = {line, text: field};
                        value = NaN;
                    } else if (value !== value) {
                        missing[c] += 1;
                    }
                    values[c][r] = value;
                }
            }
            progress(id, "reading", end, rows);
            if (end < rows) await checkpoint(id);
        }
        const names = headFields.map((field, c) => (header && field ? field : `column ${c + 1}`));
        const columns = names.map((columnName, c) => ({
            name: columnName,
            numeric: bad[c] === null && missing[c] < rows,
            missing: missing[c],
            bad: bad[c],
        }));
        table = {name, names, columns, values, lines: lines.slice(first), lineNumbers: lineNumbers.slice(first),
                 separator, decimalComma, header, rows, run: null};
        return {
            type: "loaded",
            id,
            name,
            rows,
            columns,
            header,
            delimiter: separator === "\t" ? "tab" : separator === ";" ? "semicolon" : separator === "," ? "comma" : "white space",
            decimalComma,
        };
    }

    // The label column's text of a row (or the row's number).
    function label(run, row) {
        if (run.label === null) return String(row);
        const fields = fieldsOf(table.lines[row], table.separator, table.lineNumbers[row]);
        return fields[run.label] ?? "";
    }

    function columnLabel(c) {
        return `${c + 1} ("${table.names[c]}")`;
    }

    // A column chosen for a series: its numbers, or an error naming its
    // first field that is not one.
    function seriesOf(c) {
        const column = table.columns[c];
        if (column.bad !== null) {
            throw new Error(`line ${column.bad.line}: column ${columnLabel(c)}: "${column.bad.text}" is not a number` +
                            (table.decimalComma ? " (the file has semicolons: its decimal mark is read as a comma)" : ""));
        }
        return table.values[c];
    }

    // The first missing cell of the chosen columns, by row, for "raise".
    function firstMissing(columns) {
        for (let r = 0; r < table.rows; ++r) {
            for (const c of columns) {
                const v = table.values[c][r];
                if (v !== v) {
                    const fields = fieldsOf(table.lines[r], table.separator, table.lineNumbers[r]);
                    const text = c < fields.length ? fields[c] : "";
                    return `line ${table.lineNumbers[r]}: column ${columnLabel(c)}: a missing value ` +
                           `(${text === "" ? "a blank field" : `"${text}"`}), and missing is "raise"`;
                }
            }
        }
        return null;
    }

    // The policy the package is asked for: under "raise" the worker itself
    // has named the first missing cell by its line before anything is
    // computed, so the values are those of "propagate".
    const policy = (settings) => (settings.missing === "raise" ? "propagate" : settings.missing);

    // Whether a measure has an output: one of the library's or one of the
    // engine's statistics.
    const hasOutput = (measure, output) =>
        output in duostat.OUTPUTS[measure] || output in (duostat.ENGINE_STATISTICS[measure] ?? {});

    // The outputs that are probabilities, drawn on a fixed scale.
    const isProbability = (output) => /significance$|^p_value$/.test(output);

    // Why positions of a run have no value, from the run's geometry and the
    // cells: `reason[i]` is 0 for a value, MIN_PERIODS where the window holds
    // fewer than max(minPeriods, 2) rows, MISSING where its missing values
    // leave it without one (propagate), or with too few complete pairs
    // (omit), and NO_SPREAD where, under the statistic's rules, x or y takes
    // a single value among the pairs it computes on.
    const MIN_PERIODS = 1, MISSING = 2, NO_SPREAD = 3;
    function reasons(x, y, settings, windows) {
        const n = x.length, {period, newestFirst} = settings;
        const need = Math.max(settings.minPeriods, 2);
        const omit = policy(settings) === "omit";
        const same = (u, v) => u === v || (u !== u && v !== v);
        const used = (r) => !omit || (x[r] === x[r] && y[r] === y[r]);
        // firstUsed[r]: the first row from r on that a window computes on;
        // changed[r]: the last such row up to r whose value differs from the
        // one before it, for x and for y (-1 for none).
        const firstUsed = new Int32Array(n + 1).fill(n);
        for (let r = n - 1; r >= 0; --r) firstUsed[r] = used(r) ? r : firstUsed[r + 1];
        const changes = (s) => {
            const changed = new Int32Array(n);
            let last = -1, previous = -1;
            for (let r = 0; r < n; ++r) {
                if (used(r)) {
                    if (previous >= 0 && !same(s[r], s[previous])) last = r;
                    previous = r;
                }
                changed[r] = last;
            }
            return changed;
        };
        const changedX = changes(x), changedY = changes(y);
        const reason = new Uint8Array(n);
        for (let i = 0; i < n; ++i) {
            const rows = Math.min(period, newestFirst ? n - i : i + 1);
            const a = newestFirst ? i : i - rows + 1, b = newestFirst ? i + rows - 1 : i;
            if (windows.computed[i] === 0) {
                reason[i] = rows < need ? MIN_PERIODS : MISSING;
            } else if (settings.rules === "statistic" &&
                       (changedX[b] <= firstUsed[a] || changedY[b] <= firstUsed[a])) {
                reason[i] = NO_SPREAD;
            }
        }
        return reason;
    }

    // The line beside the charts that says why windows have no value.
    function whyText(reason, settings) {
        const counts = [0, 0, 0, 0];
        for (const r of reason) counts[r] += 1;
        const none = counts[MIN_PERIODS] + counts[MISSING] + counts[NO_SPREAD];
        if (none === 0) return "";
        const count = (k) => k.toLocaleString("en");
        const parts = [];
        if (counts[MISSING] > 0) {
            parts.push(`${count(counts[MISSING])} for missing values (${settings.missing === "omit"
                ? `fewer than ${Math.max(settings.minPeriods, 2)} complete pairs` : "a missing value in the window"})`);
        }
        if (counts[MIN_PERIODS] > 0) {
            parts.push(`${count(counts[MIN_PERIODS])} for min periods (fewer than ${Math.max(settings.minPeriods, 2)} rows)`);
        }
        if (counts[NO_SPREAD] > 0) parts.push(`${count(counts[NO_SPREAD])} where x or y takes a single value`);
        const total = reason.length;
        return `${count(total - none)} of ${count(total)} windows have a value; ${count(none)} have none: ` +
               `${parts.join(", ")}.`;
    }

    // One window through the per-window functions: in time order the one
    // ending at row `at`, newest first the one starting at element `at`. The
    // rows it covers and its complete pairs are the engine's answer for that
    // position of the rolling run.
    function windowTable(run, settings, x, y) {
        const length = x.length;
        const at = settings.at === null ? (settings.newestFirst ? 0 : length - 1) : settings.at;
        const missing = policy(settings);
        let span;
        try {
            span = duostat.rollingSpan(x, y, settings.period, at,
                                       {minPeriods: settings.minPeriods, missing, newestFirst: settings.newestFirst});
        } catch (error) {
            if (!(error instanceof RangeError)) throw error;
            throw new Error(`the window at row ${at}: ${error.message}`);
        }
        const forward = settings.newestFirst;
        const shift = forward ? at : length - 1 - at;
        const options = {period: settings.period, shift, xForward: forward, yForward: forward, missing,
                         rules: settings.rules};
        const cells = [];
        for (const measure of settings.measures) {
            for (const output of settings.outputs) {
                if (!hasOutput(measure, output)) continue;
                try {
                    cells.push({measure, output, value: duostat[measure](x, y, {...options, output})});
                } catch (error) {
                    if (!(error instanceof RangeError)) throw error;
                    cells.push({measure, output, value: null, note: error.message});
                }
            }
        }
        return {at, first: span.first, last: span.last, n: span.n, complete: span.complete,
                firstLabel: label(run, span.first), lastLabel: label(run, span.last), shift, cells};
    }

    // Rolling values of one measure, every chosen output, in chunks of rows
    // (each with the period - 1 rows before it, so that every window is
    // whole), with a turn between chunks.
    async function rollingValues(settings, measure, outputs, x, y, id, counted) {
        const n = x.length;
        const results = {};
        for (const output of outputs) results[output] = new Float64Array(n);
        const options = {measure, output: outputs, minPeriods: settings.minPeriods,
                         missing: policy(settings), rules: settings.rules,
                         newestFirst: settings.newestFirst};
        const reach = settings.period - 1;
        const CHUNK = 131072;
        for (let start = 0; start < n; start += CHUNK) {
            const end = Math.min(n, start + CHUNK);
            // Time order: a window reaches back; newest first, forward.
            const from = settings.newestFirst ? start : Math.max(0, start - reach);
            const to = settings.newestFirst ? Math.min(n, end + reach) : end;
            const part = duostat.rolling(x.subarray(from, to), y.subarray(from, to), settings.period, options);
            for (const output of outputs) results[output].set(part[output].subarray(start - from, end - from), start);
            progress(id, "computing", counted + end, settings.measures.length * n);
            await checkpoint(id);
        }
        return results;
    }

    async function compute(message) {
        const {id, settings} = message;
        const x = seriesOf(settings.x), y = seriesOf(settings.y);
        if (settings.label !== null && settings.label >= table.names.length) settings.label = null;
        // The run replaces the one charted only once it is complete.
        const run = {settings, label: settings.label, panels: [], view: null};
        if (settings.missing === "raise") {
            const problem = firstMissing([settings.x, settings.y]);
            if (problem !== null) throw new Error(problem);
        }
        // Which positions get a value from fewer pairs than the period (the
        // charts shade them): the pairs each window counts, as the engine
        // counts them for minPeriods. Asked first, so that a period or a
        // minPeriods that the engine refuses is reported in its words.
        run.windows = duostat.rollingUsable(x, y, settings.period,
                                            {minPeriods: settings.minPeriods, newestFirst: settings.newestFirst,
                                             missing: policy(settings)});
        run.reason = reasons(x, y, settings, run.windows);
        run.why = whyText(run.reason, settings);
        scope.postMessage({type: "table", id, table: windowTable(run, settings, x, y)});
        const n = x.length;
        const panels = [];
        for (let m = 0; m < settings.measures.length; ++m) {
            const measure = settings.measures[m];
            const outputs = settings.outputs.filter((output) => hasOutput(measure, output));
            if (outputs.length === 0) continue;
            const values = await rollingValues(settings, measure, outputs, x, y, id, m * n);
            for (const output of outputs) {
                // The positions without a value that the run's reasons do
                // not explain: where this output has none of its own.
                let unexplained = 0;
                for (let i = 0; i < n; ++i) unexplained += run.reason[i] === 0 && Number.isNaN(values[output][i]);
                panels.push({measure, output, values: values[output], unexplained});
            }
        }
        run.panels = panels;
        table.run = run;
        const view = binned(run, 0, n - 1, settings.width, settings.pScale);
        scope.postMessage({type: "result", id, ...view});
        if (settings.heatmap) {
            await checkpoint(id);
            const shown = heatmap(settings);
            scope.postMessage({type: "heatmap", id, heatmap: shown});
            // The p-values of the cells' tips come after the heatmap, which
            // they do not hold up.
            if (shown.problem === null) {
                // A newer job replaces them; the run itself is complete.
                try {
                    await checkpoint(id);
                } catch (error) {
                    if (error instanceof Cancelled) return;
                    throw error;
                }
                scope.postMessage({type: "heatmap-p", id, p: heatmapP(settings, shown.columns)});
            }
        }
    }

    // The p-value a user reads for a measure: Kendall's the engine's p_value
    // (exact for a short window without ties, else tie-corrected), the
    // others' their significance.
    const pValueOf = (measure) => ("p_value" in (duostat.ENGINE_STATISTICS[measure] ?? {}) ? "p_value" : "significance");

    // The matrix of the numeric columns for the heatmap.
    function heatmap(settings) {
        const chosen = [];
        table.columns.forEach((column, c) => {
            if (column.numeric) chosen.push(c);
        });
        const missing = policy(settings);
        let problem = null;
        if (settings.missing === "raise") problem = firstMissing(chosen);
        const matrix = problem === null
            ? duostat.corr(chosen.map((c) => table.values[c]), {method: settings.heatmap, missing, rules: settings.rules})
                .map((row) => Array.from(row))
            : null;
        return {columns: chosen, names: chosen.map((c) => table.names[c]), measure: settings.heatmap, matrix, problem};
    }

    // Each pair's p-value for the heatmap's cells (`columns` as it charts them).
    function heatmapP(settings, columns) {
        return duostat.corr(columns.map((c) => table.values[c]),
                            {method: settings.heatmap, missing: policy(settings), rules: settings.rules,
                             output: pValueOf(settings.heatmap)})
            .map((row) => Array.from(row));
    }

    // ---- What the charts show of positions from .. to (time order, both
    // included) at `width` pixel columns.

    // A row typed as its number or as its label (the first row with it);
    // blank: `fallback`.
    function rowOf(run, text, fallback) {
        const typed = text.trim();
        if (typed === "") return fallback;
        if (/^\d+$/.test(typed)) return Math.min(Number(typed), table.rows - 1);
        if (run.label !== null) {
            for (let r = 0; r < table.rows; ++r) if (label(run, r) === typed) return r;
        }
        throw new Error(`"${typed}" is neither a row number nor a label of the ${run.label === null ? "rows" : "label column"}`);
    }

    // The value at time position t (oldest first) of a result in the input's order.
    const atTime = (run, values, t) => (run.settings.newestFirst ? values[values.length - 1 - t] : values[t]);

    // The row at time position t (oldest first).
    const rowAt = (run, t) => (run.settings.newestFirst ? table.rows - 1 - t : t);

    // FisherZ beyond that of an r within 2^-40 of ±1 (14.2): a window whose
    // pairs lie on a line, up to rounding.
    const LARGEST_FISHER_Z = 0.5 * Math.log(2 ** 41);

    // A scale that a few extreme values do not set: the values' range cut
    // to three interquartile ranges beyond the quartiles (of a sample of at
    // most 20,001 finite values spread evenly over the view), widened by 5 %
    // on each side. `robust` when that cuts the range.
    //
    // FisherZ of a window whose pairs lie on a line (r of ±1) is the
    // library's bound, ±23.37 (or, after rounding, above 14.2): at short
    // periods such windows can be a quarter of all and
    // more, and would flatten the rest. For FisherZ they are left out of
    // the scale and clipped to its edge and marked, as outliers are, unless
    // there is nothing else.
    function robustScale(run, values, from, to, least, greatest, fisherZ) {
        const span = to - from + 1;
        const step = Math.max(1, Math.floor(span / 20000));
        let sample = [], bounded = [];
        for (let t = from; t <= to; t += step) {
            const v = atTime(run, values, t);
            if (!Number.isFinite(v)) continue;
            sample.push(v);
            if (!fisherZ || Math.abs(v) <= LARGEST_FISHER_Z) bounded.push(v);
        }
        if (sample.length === 0) return null;
        let inner = {least, greatest};
        if (bounded.length > 0 && bounded.length < sample.length) {
            sample = bounded;
            inner = {least: Math.min(...bounded), greatest: Math.max(...bounded)};
        }
        sample.sort((a, b) => a - b);
        const quantile = (q) => sample[Math.min(sample.length - 1, Math.floor(q * (sample.length - 1) + 0.5))];
        const q1 = quantile(0.25), q3 = quantile(0.75), spread = q3 - q1;
        const low = spread > 0 ? Math.max(inner.least, q1 - 3 * spread) : inner.least;
        const high = spread > 0 ? Math.min(inner.greatest, q3 + 3 * spread) : inner.greatest;
        const margin = 0.05 * (high - low);
        return {low: low - margin, high: high + margin, robust: low > least || high < greatest};
    }

    // A probability on a log scale: log10 of p, with p = 0 (a perfect
    // association, as far as doubles go) at the scale's bottom, `floor`.
    const logOf = (v, floor) => (v > 0 ? Math.log10(v) : v === 0 ? floor : NaN);

    // The fixed scale of a probability's panel: 0 to 1, or on a log scale
    // from the power of ten at or below the least positive p in view (at
    // least 0.1) to 1. Returns the scale and the view of the values on it.
    function probabilityScale(run, values, from, to, log) {
        if (!log) return {scale: {low: 0, high: 1, robust: false, fixed: true}, at: (v) => v};
        let least = 1;
        for (let t = from; t <= to; ++t) {
            const v = atTime(run, values, t);
            if (v > 0 && v < least) least = v;
        }
        const floor = Math.min(-1, Math.floor(Math.log10(least)));
        return {scale: {low: floor, high: 0, robust: false, fixed: true, log: true}, at: (v) => logOf(v, floor)};
    }

    function binned(run, from, to, width, pScale = "linear") {
        from = Math.max(0, Math.min(from, table.rows - 1));
        to = Math.max(from, Math.min(to, table.rows - 1));
        run.view = {from, to};
        const span = to - from + 1;
        const columns = Math.max(1, Math.min(width, span));
        const panels = run.panels.map(({measure, output, values: raw, unexplained}) => {
            // A probability is drawn on its fixed scale, never cut to the
            // bulk of its values: its values are read on that scale.
            const probability = isProbability(output) ? probabilityScale(run, raw, from, to, pScale === "log") : null;
            const values = probability === null ? raw : raw.map(probability.at);
            const least = new Float64Array(columns).fill(NaN), greatest = new Float64Array(columns).fill(NaN);
            const mean = new Float64Array(columns).fill(NaN);
            let low = Infinity, high = -Infinity, finite = 0, infinite = 0;
            for (let c = 0; c < columns; ++c) {
                const begin = from + Math.floor((c * span) / columns), end = from + Math.floor(((c + 1) * span) / columns);
                let lo = Infinity, hi = -Infinity, sum = 0, count = 0;
                for (let t = begin; t < end; ++t) {
                    const v = atTime(run, values, t);
                    if (Number.isFinite(v)) {
                        if (v < lo) lo = v;
                        if (v > hi) hi = v;
                        sum += v;
                        ++count;
                    } else if (v === Infinity || v === -Infinity) {
                        ++infinite;
                    }
                }
                if (count > 0) {
                    least[c] = lo;
                    greatest[c] = hi;
                    mean[c] = sum / count;
                    if (lo < low) low = lo;
                    if (hi > high) high = hi;
                    finite += count;
                }
            }
            const scale = finite === 0 ? null : probability !== null ? probability.scale
                : robustScale(run, values, from, to, low, high, output === "fisher_z");
            let clipped = 0;
            if (scale && scale.robust) {
                for (let t = from; t <= to; ++t) {
                    const v = atTime(run, values, t);
                    if (v < scale.low || v > scale.high) ++clipped;
                }
            }
            return {measure, output, least, greatest, mean, scale, clipped, finite, infinite, unexplained};
        });
        return {from, to, columns, width, panels, ticks: ticks(run, from, to, width), rows: table.rows,
                short: shortColumns(run, from, to, columns), shortOf: run.settings.missing === "omit" ? "complete pairs" : "rows",
                period: run.settings.period, why: run.why};
    }

    // The runs of pixel columns, [first, end) pairs, that hold a position
    // whose value rests on fewer pairs than the period.
    function shortColumns(run, from, to, columns) {
        const {usable, computed} = run.windows, period = run.settings.period;
        const span = to - from + 1, runs = [];
        for (let c = 0; c < columns; ++c) {
            const begin = from + Math.floor((c * span) / columns), end = from + Math.floor(((c + 1) * span) / columns);
            let short = false;
            for (let t = begin; t < end && !short; ++t) {
                const i = run.settings.newestFirst ? usable.length - 1 - t : t;
                short = computed[i] !== 0 && usable[i] < period;
            }
            if (!short) continue;
            if (runs.length > 0 && runs[runs.length - 1][1] === c) runs[runs.length - 1][1] = c + 1;
            else runs.push([c, c + 1]);
        }
        return runs;
    }

    // Ticks of the time axis, spaced so that the labels (at most 7 px a
    // character) cannot meet: where the labels are dates, at the first row
    // of each day, 5 or 10 days of a month, month, quarter, half year or
    // year (steps of 1, 2, 5, 10, ... years); otherwise at round steps of
    // rows, with the label column's text.
    function ticks(run, from, to, width) {
        const span = to - from;
        const sample = [from, to, Math.floor((from + to) / 2)].map((t) => label(run, rowAt(run, t)).length);
        const labelWidth = 7 * Math.max(...sample, 1) + 16;
        const most = Math.max(1, Math.floor(width / labelWidth));
        const dated = dateTicks(run, from, to, most);
        if (dated !== null) return dated;
        let step = 1;
        if (span > 0) {
            const rough = span / most;
            const power = Math.pow(10, Math.floor(Math.log10(Math.max(rough, 1))));
            step = [1, 2, 5, 10].map((f) => f * power).find((s) => s >= rough) ?? 10 * power;
            step = Math.max(1, step);
        }
        const list = [];
        for (let t = Math.ceil(from / step) * step; t <= to && list.length <= 1000; t += step) {
            list.push({t, text: label(run, rowAt(run, t))});
        }
        return list;
    }

    // The month (months since year 0) and day of each row whose label is a
    // date (YYYY-MM-DD, a time after it or not), -1 for the others; read
    // once per run.
    function datesOf(run) {
        if (run.dates !== undefined) return run.dates;
        run.dates = null;
        if (run.label === null) return null;
        const months = new Int32Array(table.rows), days = new Int8Array(table.rows);
        let dated = 0;
        for (let r = 0; r < table.rows; ++r) {
            const match = /^(\d{4})-(\d\d)-(\d\d)(?:$|[T ])/.exec(label(run, r));
            const month = match === null ? 0 : Number(match[2]), day = match === null ? 0 : Number(match[3]);
            if (month >= 1 && month <= 12 && day >= 1 && day <= 31) {
                months[r] = Number(match[1]) * 12 + month - 1;
                days[r] = day;
                ++dated;
            } else {
                months[r] = -1;
            }
        }
        // Dates where most rows have one.
        if (dated >= 0.9 * table.rows) run.dates = {months, days};
        return run.dates;
    }

    // The steps of date ticks, shortest first: the length of each in days,
    // and the step that a month and day fall in.
    const DATE_STEPS = [
        {days: 1, of: (month, day) => month * 32 + day},
        {days: 5, of: (month, day) => month * 6 + Math.min(5, Math.floor((day - 1) / 5))},
        {days: 10, of: (month, day) => month * 3 + Math.min(2, Math.floor((day - 1) / 10))},
        {days: 30.44, of: (month) => month},
        {days: 91.3, of: (month) => Math.floor(month / 3)},
        {days: 182.6, of: (month) => Math.floor(month / 6)},
        ...[1, 2, 5, 10, 20, 50, 100, 200, 500, 1000].map((years) => ({
            days: 365.25 * years, of: (month) => Math.floor(month / (12 * years))})),
    ];

    // Date ticks of positions from .. to, at most `most` of them, or null
    // where the labels are not dates, span less than two days, or hold
    // fewer than two starts of the step.
    function dateTicks(run, from, to, most) {
        const dates = datesOf(run);
        if (dates === null) return null;
        const {months, days} = dates;
        const dayNumber = (t) => months[rowAt(run, t)] * 30.44 + days[rowAt(run, t)];
        if (months[rowAt(run, from)] < 0 || months[rowAt(run, to)] < 0) return null;
        const spanDays = Math.abs(dayNumber(to) - dayNumber(from));
        if (spanDays < 2) return null;
        const step = DATE_STEPS.find((one) => spanDays / one.days <= most - 1) ?? DATE_STEPS[DATE_STEPS.length - 1];
        // Dates run forward in time order, or backward when the file's
        // first row is not its newest: the first row of a step is then the
        // one before the step changes.
        const forward = dayNumber(to) >= dayNumber(from);
        const list = [];
        let last = -1, lastAt = -1;
        for (let t = from; t <= to && list.length <= 1000; ++t) {
            const row = rowAt(run, t);
            if (months[row] < 0) continue;
            const current = step.of(months[row], days[row]);
            if (lastAt >= 0 && current !== last) {
                const at = forward ? t : lastAt;
                list.push({t: at, text: label(run, rowAt(run, at))});
            } else if (lastAt < 0 && forward && t > 0) {
                // The first row shown starts a step when the row before it is in another.
                const before = rowAt(run, t - 1);
                if (months[before] >= 0 && step.of(months[before], days[before]) !== current) {
                    list.push({t, text: label(run, row)});
                }
            }
            last = current;
            lastAt = t;
        }
        // Fewer than two starts in view (a few days inside one step): round rows instead.
        return list.length >= 2 ? list : null;
    }

    // The rolling CSV: the label (or row) and each chosen output, a row per
    // row of the file in its order, NaN as an empty field.
    function csv(run) {
        const names = run.panels.map((p) => `${duostat.MEASURE_NAMES[p.measure]}.${duostat.LIBRARY_NAMES[p.output]}`);
        const head = run.label === null ? "row" : table.names[run.label];
        const quote = (text) => (/[",\n\r]/.test(text) ? `"${text.replace(/"/g, "\"\"")}"` : text);
        const lines = [[quote(head), ...names].join(",")];
        for (let r = 0; r < table.rows; ++r) {
            const fields = [quote(label(run, r))];
            for (const panel of run.panels) fields.push(csvField(panel.values[r]));
            lines.push(fields.join(","));
        }
        return lines.join("\n") + "\n";
    }

    // ---- The live demo: a simulated feed, one row every `every`
    // milliseconds, each row pushed into a stream as it comes and its value
    // sent to the page with the row. The feed is a pair of random walks
    // whose steps are correlated by an amount that drifts slowly between -1
    // and 1, so that the measure has something to follow.

    let live = null;  // {stream, timer, rows}

    function liveFeed(seed) {
        let state = seed >>> 0 || 1;
        const uniform = () => {
            state ^= state << 13;
            state ^= state >>> 17;
            state ^= state << 5;
            return ((state >>> 0) + 0.5) / 4294967296;
        };
        const gauss = () => Math.sqrt(-2 * Math.log(uniform())) * Math.cos(2 * Math.PI * uniform());
        let x = 100, y = 50, t = 0;
        return () => {
            const rho = Math.sin(t++ / 400);
            const a = gauss();
            x += a;
            y += rho * a + Math.sqrt(1 - rho * rho) * gauss();
            // Prices as a feed gives them: to the cent.
            return [Math.round(x * 100) / 100, Math.round(y * 100) / 100];
        };
    }

    function liveStop() {
        if (live === null) return;
        clearInterval(live.timer);
        live.stream.free();
        scope.postMessage({type: "live-stopped", rows: live.rows});
        live = null;
    }

    function liveStart(message) {
        liveStop();
        let stream;
        try {
            stream = new duostat.Stream({period: message.period, measure: message.measure});
        } catch (error) {
            scope.postMessage({type: "live-error", message: error.message});
            return;
        }
        const next = liveFeed(message.seed ?? Date.now());
        const every = message.every, started = performance.now();
        const state = {stream, timer: 0, rows: 0};
        // Each tick takes the rows that came since the last one (a timer
        // fires late under load), at most a second's worth.
        state.timer = setInterval(() => {
            const due = Math.min(Math.floor((performance.now() - started) / every) - state.rows, 1000 / every);
            if (due <= 0) return;
            const xs = new Float64Array(due), ys = new Float64Array(due), values = new Float64Array(due);
            for (let i = 0; i < due; ++i) {
                [xs[i], ys[i]] = next();
                values[i] = stream.push(xs[i], ys[i]);
            }
            state.rows += due;
            scope.postMessage({type: "live", rows: state.rows, xs, ys, values}, [xs.buffer, ys.buffer, values.buffer]);
        }, every);
        live = state;
    }

    async function run(message) {
        const {id} = message;
        try {
            if (message.type === "load") {
                current = id;
                cancelled = false;
                table = null;
                let text = message.text;
                if (text === undefined) {
                    progress(id, "reading", 0, 1);
                    text = await message.file.text();
                }
                scope.postMessage(await parseText(text, message.name, id));
            } else if (message.type === "compute") {
                current = id;
                cancelled = false;
                if (table === null) throw new Error("no file is loaded");
                await compute(message);
            } else if (message.type === "view") {
                if (table === null || table.run === null || table.run.panels.length === 0) return;
                const run = table.run;
                let {from, to} = message;
                if (message.fromText !== undefined) {
                    const a = rowOf(run, message.fromText, 0), b = rowOf(run, message.toText, table.rows - 1);
                    [from, to] = [rowAt(run, a), rowAt(run, b)].sort((p, q) => p - q);
                }
                if (message.pScale !== undefined) run.settings.pScale = message.pScale;
                scope.postMessage({type: "view", id, ...binned(run, from, to, message.width, run.settings.pScale)});
            } else if (message.type === "csv") {
                if (table === null || table.run === null) throw new Error("nothing is computed yet");
                scope.postMessage({type: "csv", id, text: csv(table.run)});
            }
        } catch (error) {
            if (error instanceof Cancelled) {
                scope.postMessage({type: "cancelled", id});
            } else {
                scope.postMessage({type: "error", id, message: error.message});
            }
        }
    }

    scope.onmessage = (event) => {
        const message = event.data;
        if (message.type === "cancel") {
            cancelled = true;
            return;
        }
        if (message.type === "live-start" || message.type === "live-stop") {
            duostat.ready.then(() => (message.type === "live-start" ? liveStart(message) : liveStop()));
            return;
        }
        duostat.ready.then(() => run(message));
    };
}
