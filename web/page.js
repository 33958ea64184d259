// The page: reads a data file in a worker, takes two of its columns and
// shows the measures over one window (a table), at every row as the window
// rolls (charts and a CSV) and between every pair of numeric columns (a
// heatmap). All values come from the package (duostat.browser.js), run in
// the worker; this thread only draws, so it answers input at once.
"use strict";

(function () {
    const $ = (id) => document.getElementById(id);
    let duostat = null;  // the package, for its tables of measures and outputs

    // ---- Numbers as the page prints them (numbers.js, which the worker's CSV
    // shares).
    const {numberText} = duostatNumbers();

    function bitsOf(value) {
        const bits = new DataView(new ArrayBuffer(8));
        bits.setFloat64(0, value);
        return bits.getBigUint64(0).toString(16).padStart(16, "0");
    }

    // ---- The worker and its jobs.

    let worker = null;
    let live = null;  // the live demo (live.js)
    let nextId = 1;
    let job = 0;            // the compute or load job whose answers count
    const waiting = new Map();  // id -> resolve, for answers awaited (CSV)

    function startWorker() {
        // The package and the worker's body from their functions' source
        // text: a Blob, which a page opened from disk may start as a worker.
        const source = `${duostatInstall.toString()}\nduostatInstall(self);\n${duostatNumbers.toString()}\n` +
                       `${duostatPageWorker.toString()}\nduostatPageWorker(self);\n`;
        const url = URL.createObjectURL(new Blob([source], {type: "text/javascript"}));
        worker = new Worker(url);
        worker.onmessage = (event) => answer(event.data);
        worker.onerror = (event) => {
            event.preventDefault();
            finish("error", `The worker stopped: ${event.message || "an error"}`);
        };
    }

    function send(message) {
        const id = nextId++;
        worker.postMessage({...message, id});
        return id;
    }

    // ---- State.

    let file = null;      // what the worker loaded: name, rows, columns
    let view = null;      // the charted view
    let heatmapKey = "";  // the settings of the heatmap shown
    const timings = {};   // for the page's test: when each stage ended

    function setState(state) {
        document.documentElement.dataset.state = state;
    }

    function showMessage(text) {
        $("message").textContent = text;
        $("message").hidden = !text;
    }

    function busy(text) {
        $("status").hidden = false;
        $("status-text").textContent = text;
        $("cancel").disabled = false;
    }

    // The results shown (one window, the charts, the heatmap).
    const RESULTS = ["window-result", "rolling-result", "heatmap-result"];

    // Marks the results shown as not those of the settings (or takes the
    // mark away): a run that failed or was cancelled leaves the last
    // complete run's results, which the worker still holds (their CSV
    // too), beside controls that no longer match them.
    function stale(marked, why = "") {
        const shown = RESULTS.some((id) => !$(id).hidden);
        $("stale").hidden = !(marked && shown);
        if (marked && shown) {
            $("stale").textContent = `The results below are from an earlier run: the last one ${why}, so they do ` +
                                     "not follow the settings above. The next run that succeeds replaces them.";
        }
        for (const id of RESULTS) $(id).classList.toggle("stale", marked && shown);
    }

    // A file that could not be read leaves nothing to show: the worker has
    // let the earlier file go, so its results and controls go too.
    function unload(text) {
        file = null;
        view = null;
        for (const id of RESULTS) $(id).hidden = true;
        stale(false);
        $("controls").hidden = true;
        $("source-name").textContent = text;
    }

    function finish(state, message) {
        setState(state);
        // An error ends the run: no progress stays to suggest that it goes
        // on. A cancelled run says so beside its bar.
        $("status").hidden = state === "done" || state === "error";
        $("cancel").disabled = true;
        if (state === "error") $("progress").value = 0;
        if (state === "cancelled") $("status-text").textContent = "Cancelled.";
        const reading = loadingName;
        loadingName = null;
        if (reading !== null && state === "error") unload(`${reading}: not loaded (see the message below).`);
        else if (reading !== null && state === "cancelled") unload(`${reading}: reading cancelled; no file is loaded.`);
        else stale(state !== "done", state === "error" ? "failed" : "was cancelled");
        if (message !== undefined) showMessage(message);
    }

    function answer(message) {
        if (message.type.startsWith("live")) {
            live.answer(message);
            return;
        }
        if (message.type === "csv") {
            const resolve = waiting.get(message.id);
            waiting.delete(message.id);
            if (resolve) resolve(message.text);
            return;
        }
        if (message.type === "view" || (message.type === "error" && message.id === viewJob)) {
            if (message.id !== viewJob) return;
            if (message.type === "view") draw(message);
            else showMessage(message.message);
            return;
        }
        if (message.id !== job) return;  // an answer to a job since replaced
        switch (message.type) {
        case "progress": {
            const phase = message.phase === "reading" ? "Reading" : "Computing";
            $("progress").max = message.total;
            $("progress").value = message.done;
            $("status-text").textContent = `${phase}: ${message.done.toLocaleString("en")} of ${message.total.toLocaleString("en")}` +
                                           (message.phase === "reading" ? " rows" : " windows");
            break;
        }
        case "loaded":
            loadingName = null;
            timings.loaded = performance.now();
            setState("loaded");
            loaded(message);
            break;
        case "table":
            drawTable(message.table);
            break;
        case "result":
            timings.charted = performance.now();
            view = message;
            draw(message);
            $("rolling-result").hidden = false;
            if (!settingsNow.heatmap) finish("done");
            break;
        case "heatmap":
            timings.heatmap = performance.now();
            drawHeatmap(message.heatmap);
            finish("done");
            break;
        case "heatmap-p":
            if (shownHeatmap !== null) duostatCharts.heatmapP($("heatmap").firstChild, shownHeatmap, message.p, {text: numberText});
            document.documentElement.dataset.heatmapP = shownHeatmap === null ? "" : shownHeatmap.measure;
            break;
        case "cancelled":
            finish("cancelled");
            break;
        case "error":
            finish("error", message.message);
            break;
        }
    }

    // ---- Loading.

    let loadingName = null;  // the file being read, until it has been

    function load(message, name) {
        showMessage("");
        setState("loading");
        loadingName = name;
        $("source-name").textContent = `Reading ${name}…`;
        timings.start = performance.now();
        busy(`Reading ${name}`);
        $("progress").removeAttribute("value");
        heatmapKey = "";
        job = send({...message, type: "load", name});
    }

    function optionList(select, entries, chosen) {
        select.replaceChildren(...entries.map(([value, text]) => {
            const option = document.createElement("option");
            option.value = String(value);
            option.textContent = text;
            return option;
        }));
        select.value = String(chosen);
    }

    let pendingPeriod = null;  // the sample's own period

    function loaded(message) {
        file = message;
        const columns = message.columns.map((column, c) => [c, `${c + 1}: ${column.name}`]);
        const numeric = message.columns.map((column, c) => (column.numeric ? c : -1)).filter((c) => c >= 0);
        const text = message.columns.findIndex((column) => !column.numeric);
        optionList($("x-column"), columns, numeric[0] ?? 0);
        optionList($("y-column"), columns, numeric[1] ?? Math.min(1, columns.length - 1));
        optionList($("label-column"), [["", "(row number)"], ...columns], text >= 0 ? text : "");
        // A period a user would pick: 20 rows, or half of a short file.
        const period = pendingPeriod ?? (message.rows >= 40 ? 20 : Math.max(2, Math.floor(message.rows / 2)));
        pendingPeriod = null;
        $("period").value = String(period);
        $("min-periods").value = "";
        $("window-row").value = "";
        $("view-from").value = $("view-to").value = "";
        $("source-name").textContent = `${message.name}: ${message.rows.toLocaleString("en")} rows of data, ` +
            `${message.columns.length} columns, ${numeric.length} of them numeric (${message.delimiter} separated` +
            `${message.decimalComma ? ", decimal commas" : ""}${message.header ? ", with a header row" : ""}).`;
        $("controls").hidden = false;
        $("heatmap-result").hidden = true;
        compute();
    }

    // ---- Computing.

    function checkedValues(name) {
        return [...document.querySelectorAll(`input[name=${name}]`)].filter((box) => box.checked).map((box) => box.value);
    }

    // A field's whole number (`fallback` when blank); its range is the
    // engine's to check, and the worker reports the engine's words.
    function wholeNumber(id, fallback) {
        const text = $(id).value.trim();
        if (text === "") return fallback;
        const value = Number(text);
        if (!Number.isInteger(value)) throw new Error(`${id.replace("-", " ")} must be a whole number, not "${text}"`);
        return value;
    }

    let settingsNow = {};

    function settings() {
        const period = wholeNumber("period", 20);
        const minPeriods = wholeNumber("min-periods", period);
        const measures = checkedValues("measure");
        const outputs = checkedValues("output");
        if (measures.length === 0 || !measures.some((m) => outputs.some((o) => hasOutput(m, o)))) {
            throw new Error("choose at least one measure and an output that it has");
        }
        const missing = $("missing").value;
        const rules = $("rules").value;
        const heatmapMeasure = $("heatmap-measure").value;
        const numeric = file.columns.filter((column) => column.numeric).length;
        const key = `${heatmapMeasure} ${missing} ${rules}`;
        return {
            x: Number($("x-column").value),
            y: Number($("y-column").value),
            label: $("label-column").value === "" ? null : Number($("label-column").value),
            measures,
            outputs,
            period,
            minPeriods,
            missing,
            rules,
            pScale: $("p-scale").value,
            newestFirst: $("newest-first").checked,
            at: $("window-row").value.trim() === "" ? null : wholeNumber("window-row", 0),
            width: chartSpace(),
            heatmap: numeric > 2 && key !== heatmapKey ? heatmapMeasure : null,
            heatmapKey: key,
        };
    }

    function compute() {
        // While a file loads, its own run follows; the controls are the old file's.
        if (!file || document.documentElement.dataset.state === "loading") return;
        let chosen;
        try {
            chosen = settings();
        } catch (error) {
            finish("error", error.message);
            return;
        }
        settingsNow = chosen;
        if (chosen.heatmap) heatmapKey = chosen.heatmapKey;
        showMessage("");
        setState("computing");
        timings.compute = performance.now();
        busy("Computing");
        $("progress").value = 0;
        job = send({type: "compute", settings: chosen});
    }

    // Input arrives in bursts (typing a period): compute once it pauses.
    let timer = 0;
    function later() {
        clearTimeout(timer);
        timer = setTimeout(compute, 120);
    }

    // ---- Drawing.

    const measureName = (key) => duostat.MEASURE_NAMES[key];
    const outputName = (key) => duostat.LIBRARY_NAMES[key];
    const hasOutput = (measure, output) =>
        output in duostat.OUTPUTS[measure] || output in (duostat.ENGINE_STATISTICS[measure] ?? {});
    // What a heading adds where the output's name alone would mislead:
    // Kendall's library Significance is not the p-value a user reads.
    const outputNote = (measure, output) =>
        (measure === "kendall" && output === "significance" ? "normal score, no tie correction" : "");
    let viewJob = 0;

    function drawTable(t) {
        const s = settingsNow;
        const label = (row, text) => (s.label === null ? String(row) : `${row} (${text})`);
        const order = s.newestFirst ? "both series read forward from its first row (newest first)"
                                    : "both series read backward from its last row (time order)";
        const complete = t.complete < t.n ? ` (${t.complete} complete)` : "";
        $("window").textContent = `rows ${label(t.first, t.firstLabel)} to ${label(t.last, t.lastLabel)}: ` +
            `${t.n} rows${complete}, ${order}; the export's arguments are shift ${t.shift}, period ${s.period}. ` +
            "Rows count from 0.";
        const outputs = s.outputs;
        const head = document.createElement("tr");
        head.append(cellElement("th", "measure"), ...outputs.map((o) => cellElement("th", outputName(o))));
        const rows = [head];
        for (const measure of s.measures) {
            const tr = document.createElement("tr");
            tr.append(cellElement("th", measureName(measure)));
            for (const output of outputs) {
                const cell = t.cells.find((c) => c.measure === measure && c.output === output);
                if (!cell) {
                    const td = cellElement("td", "-");
                    td.className = "missing";
                    tr.append(td);
                    continue;
                }
                const td = cellElement("td", cell.value === null ? "none" : numberText(cell.value));
                td.dataset.cell = `${measureName(measure)}.${outputName(output)}`;
                if (outputNote(measure, output)) td.title = outputNote(measure, output);
                if (cell.value === null) {
                    td.className = "missing";
                    td.title = cell.note;
                } else {
                    td.dataset.bits = bitsOf(cell.value);
                }
                tr.append(td);
            }
            rows.push(tr);
        }
        // A note under the headings for each cell whose name alone would mislead.
        const notes = [];
        for (const measure of s.measures) {
            for (const output of outputs) {
                if (outputNote(measure, output) && hasOutput(measure, output)) {
                    notes.push(`${measureName(measure)}'s ${outputName(output)}: ${outputNote(measure, output)}.`);
                }
            }
        }
        const caption = document.createElement("caption");
        caption.className = "table-note";
        caption.textContent = notes.join(" ");
        caption.hidden = notes.length === 0;
        $("table").replaceChildren(caption, ...rows);
        $("window-result").hidden = false;
    }

    function cellElement(tag, text) {
        const element = document.createElement(tag);
        element.textContent = text;
        return element;
    }

    function draw(message) {
        view = message;
        const context = {
            measureName,
            outputName,
            outputNote,
            axisName: settingsNow.label === null ? "row" : file.columns[settingsNow.label].name,
            onRange: (from, to) => showRange(from, to),
        };
        $("chart").replaceChildren(duostatCharts.panels(message, context));
        // Why windows have no value, beside the charts.
        $("chart-why").textContent = message.why;
        $("chart-why").hidden = !message.why;
        // The range shown, as rows of the file.
        const row = (t) => (settingsNow.newestFirst ? file.rows - 1 - t : t);
        const whole = message.from === 0 && message.to === file.rows - 1;
        $("view-from").value = whole ? "" : String(Math.min(row(message.from), row(message.to)));
        $("view-to").value = whole ? "" : String(Math.max(row(message.from), row(message.to)));
        $("chart").dataset.from = String(message.from);
        $("chart").dataset.to = String(message.to);
    }

    // Time positions from .. to (oldest first).
    function showRange(from, to) {
        viewJob = send({type: "view", from, to, width: chartSpace(), pScale: $("p-scale").value});
    }

    // The rows typed in the range fields, as row numbers or labels, which
    // the worker looks up.
    function showTypedRange() {
        if (!view) return;
        showMessage("");
        viewJob = send({type: "view", fromText: $("view-from").value, toText: $("view-to").value,
                        width: chartSpace(), pScale: $("p-scale").value});
    }

    // The width a chart has on the page as it is now (the body's, inside
    // its padding), and the plot's width in pixels of a chart that wide.
    function space() {
        const style = getComputedStyle(document.body);
        return document.body.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    }
    const chartSpace = () => duostatCharts.plotWidth(space());

    let shownHeatmap = null;  // the heatmap's data, for its p-values that follow

    function drawHeatmap(data) {
        shownHeatmap = data.problem ? null : data;
        document.documentElement.dataset.heatmapP = "";
        if (data.problem) {
            $("heatmap").replaceChildren(cellElement("p", data.problem));
        } else {
            const context = {
                text: numberText,
                width: space(),
                onPick: (a, b) => {
                    $("x-column").value = String(a);
                    $("y-column").value = String(b);
                    compute();
                },
            };
            $("heatmap").replaceChildren(duostatCharts.heatmap(data, context));
        }
        $("heatmap-result").hidden = false;
        document.documentElement.dataset.heatmap = data.measure;
    }

    // ---- The CSV, made by the worker when asked.

    function rollingCsv() {
        return new Promise((resolve) => {
            const id = send({type: "csv"});
            waiting.set(id, resolve);
        });
    }

    async function download() {
        const text = await rollingCsv();
        const link = document.createElement("a");
        link.href = URL.createObjectURL(new Blob([text], {type: "text/csv"}));
        link.download = `${file.name.replace(/\.[^.]*$/, "") || "duostat"}-rolling.csv`;
        document.body.append(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }

    // ---- Wiring.

    function checkbox(container, name, value, text, checked) {
        const label = document.createElement("label");
        const box = document.createElement("input");
        box.type = "checkbox";
        box.name = name;
        box.value = value;
        box.checked = checked;
        label.append(box, ` ${text}`);
        container.append(label);
    }

    function start() {
        // The measures and outputs as the package names them.
        const measures = Object.keys(duostat.OUTPUTS);
        for (const measure of measures) checkbox($("measures"), "measure", measure, measureName(measure), true);
        // Every output of the measures, the library's and then the engine's.
        const outputs = [...new Set(measures.flatMap((measure) => [...Object.keys(duostat.OUTPUTS[measure]),
                                                                   ...Object.keys(duostat.ENGINE_STATISTICS[measure] ?? {})]))];
        for (const output of outputs) checkbox($("outputs"), "output", output, outputName(output), output === "coefficient");
        optionList($("heatmap-measure"), measures.map((m) => [m, measureName(m)]), measures[0]);
        startWorker();
        live = duostatLive((message) => worker.postMessage(message));
        window.duostatPage.live = live;
        $("controls").addEventListener("input", later);
        $("controls").addEventListener("change", later);
        $("controls").addEventListener("submit", (event) => event.preventDefault());
        $("window-row").addEventListener("change", later);
        $("heatmap-measure").addEventListener("change", compute);
        $("cancel").addEventListener("click", () => worker.postMessage({type: "cancel"}));
        $("view-show").addEventListener("click", showTypedRange);
        $("view-all").addEventListener("click", () => file && showRange(0, file.rows - 1));
        // The scale of the probabilities' panels: the same rows drawn again.
        $("p-scale").addEventListener("change", () => view && showRange(view.from, view.to));
        for (const id of ["view-from", "view-to"]) {
            $(id).addEventListener("keydown", (event) => {
                if (event.key === "Enter") showTypedRange();
            });
        }
        $("download").addEventListener("click", download);
        $("file").addEventListener("change", () => {
            const chosen = $("file").files[0];
            if (chosen) load({file: chosen}, chosen.name);
            // Emptied, so that choosing the same file again (after a change
            // to it, or a cancelled read) is a change too and reloads it.
            $("file").value = "";
        });
        $("load-sample").addEventListener("click", loadSample);
        const zone = document.body;
        zone.addEventListener("dragover", (event) => {
            event.preventDefault();
            $("source").classList.add("dragging");
        });
        zone.addEventListener("dragleave", () => $("source").classList.remove("dragging"));
        zone.addEventListener("drop", (event) => {
            event.preventDefault();
            $("source").classList.remove("dragging");
            const dropped = event.dataTransfer.files[0];
            if (dropped) load({file: dropped}, dropped.name);
        });
        setState("idle");
        if (new URLSearchParams(location.search).has("sample")) loadSample();
        document.documentElement.dataset.ready = "true";
    }

    function loadSample() {
        // Anscombe's quartet, 11 rows, over windows of 6 rows.
        pendingPeriod = 6;
        load({text: DUOSTAT_SAMPLE.text}, DUOSTAT_SAMPLE.name);
    }

    // For the page's test: the CSV and the timings.
    window.duostatPage = {rollingCsv, timings};

    function begin() {
        duostat = window.duostat;
        duostat.ready.then(start, (error) => showMessage(`The WebAssembly library cannot start: ${error}`));
    }

    // A classic script from a relative path; classic scripts load from disk too.
    function loadScript(path) {
        return new Promise((resolve, reject) => {
            const script = document.createElement("script");
            script.src = path;
            script.onload = resolve;
            script.onerror = () => reject(new Error(path));
            document.head.append(script);
        });
    }

    if (typeof window.duostat !== "undefined" && typeof DUOSTAT_SAMPLE !== "undefined") {
        begin();
    } else {
        // web/index.html of the source tree: the build writes the library's
        // script and the sample beside its copy of the page, in build/wasm/web/.
        const built = "../build/wasm/web/";
        loadScript(`${built}duostat.browser.js`).then(() => loadScript(`${built}sample.js`)).then(begin, () =>
            showMessage("The library's script (duostat.browser.js) and the sample (sample.js) are neither beside " +
                        "this page nor in ../build/wasm/web/: build them with `cmake --preset wasm && " +
                        "cmake --build --preset wasm`."));
    }
})();
