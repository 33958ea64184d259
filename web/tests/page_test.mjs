// Opens the page in headless Chromium from disk (file://), as a user would,
// and from a local HTTP server, and checks that what it shows is what the
// native library computes: the table of one window and the rolling CSV bit
// for bit (the windows built here and handed to the native exports through
// Python's ctypes), the heatmap's cells and a click on one, the time axis's
// ticks, ranges, the robust scale, every missing-value policy and both
// rules, the host's order, the line that says why windows have no value,
// and the p-values' fixed and log scales, and the live demo's stream against rolling. On a file of a million rows it measures the time to the charts and
// how soon the page's own thread answers input while the worker computes
// (failing when that thread is blocked); then it cancels a run. Keeps a screenshot.
//
// Usage: node page_test.mjs <built page folder> <native libduostat.so> <sample.csv> <screenshot.png>
//                            [<the page's source folder>]
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {createReadStream, existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync} from "node:fs";
import {createServer} from "node:http";
import {tmpdir} from "node:os";
import {extname, join, resolve} from "node:path";
import {pathToFileURL} from "node:url";
import puppeteer from "puppeteer-core";

const [pageFolder, nativeLibrary, sample, screenshot, sourceFolder] = process.argv.slice(2).map((p) => resolve(p));
const pageUrl = pathToFileURL(join(pageFolder, "index.html")).href;

// On a million rows the test reports how long the charts take (the page's
// aim is 10 s in headless Chromium here; a speed figure, not a pass mark)
// and checks that the page's own thread stays free while the worker
// computes: no input event waits, and no task runs, longer than this, which
// only work on the page's thread (not slowness) would exceed.
const CHARTS_AIM_MS = 10000;     // from choosing the file to the charts of all three measures
const LIMIT_INPUT_MS = 1000;     // from an input event to its handler, while the worker computes

// The library's output numbers (duostat.h), by the library's names.
const OUTPUT_NUMBERS = {Coefficient: 0, FisherZ: 1, Significance: 2, NormalScore: 3, SquaredRankDiffSum: 3,
                        ExpectedSquaredRankDiffSum: 4, SquaredRankDiffZ: 5};

// The native exports through ctypes. Each request names a series pair and
// windows; a window is built here as the tools define it (its pairs in
// window order, newest first; the policy applied; fewer than max(needed, 2)
// usable pairs give NaN; under the statistic's rules, the default, NaN
// where x or y takes a single value among those pairs, and 1 for the
// coefficient of a column with itself) and handed to the export read
// forward from element 0 of an array padded with NaN to six values (the
// padding lies outside the window). Answers the bits of each value.
const NATIVE = String.raw`
import ctypes, json, math, struct, sys
lib = ctypes.CDLL(sys.argv[1])
exports = {}
for name in ("Pearson", "Kendall", "Spearman"):
    f = getattr(lib, name)
    f.restype = ctypes.c_double
    f.argtypes = [ctypes.POINTER(ctypes.c_double), ctypes.c_int32, ctypes.POINTER(ctypes.c_double), ctypes.c_int32,
                  ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32]
    exports[name.lower()] = f
nan = float("nan")
def export(measure, output, pairs):
    xs = [p[0] for p in pairs] + [nan] * max(0, 6 - len(pairs))
    ys = [p[1] for p in pairs] + [nan] * max(0, 6 - len(pairs))
    n = len(xs)
    return exports[measure]((ctypes.c_double * n)(*xs), 1, (ctypes.c_double * n)(*ys), 1, n, 0, len(pairs), output)
def single(values):
    return all(v == values[0] or (math.isnan(v) and math.isnan(values[0])) for v in values)
def value(measure, output, pairs, missing, needed, rules):
    holds = any(math.isnan(a) or math.isnan(b) for a, b in pairs)
    if holds and missing in ("propagate", "raise"):
        return nan
    if missing == "omit":
        pairs = [p for p in pairs if not (math.isnan(p[0]) or math.isnan(p[1]))]
    if len(pairs) < max(needed, 2):
        return nan
    if rules == "statistic" and (single([p[0] for p in pairs]) or single([p[1] for p in pairs])):
        return nan
    return export(measure, output, pairs)
answers = []
for r in json.load(sys.stdin):
    x = [nan if v is None else v for v in r["x"]]
    y = [nan if v is None else v for v in r["y"]]
    n = len(x)
    rules = r.get("rules", "statistic")
    if r["kind"] == "rolling":
        values = []
        for i in range(n):
            rows = [i + k for k in range(r["period"]) if i + k < n] if r["newestFirst"] else \
                   [i - k for k in range(r["period"]) if i - k >= 0]
            values.append(value(r["measure"], r["output"], [(x[j], y[j]) for j in rows], r["missing"], r["minPeriods"],
                                rules))
    else:
        values = [value(r["measure"], r["output"], list(zip(x, y)), r["missing"], 1, rules)]
        if r.get("diagonal") and rules == "statistic" and r["output"] == 0 and values[0] == values[0]:
            values = [1.0]
    answers.append([struct.pack(">d", v).hex() for v in values])
print(json.dumps(answers))
`;

function native(requests) {
    const text = execFileSync("python3", ["-c", NATIVE, nativeLibrary], {input: JSON.stringify(requests), encoding: "utf8",
                                                                         maxBuffer: 1 << 28});
    return JSON.parse(text);
}

// Each double (by its bits) as printf prints it: the shortest of %.15g,
// %.16g and %.17g that reads back to it, "NaN" for any NaN. The page must
// print every value so.
const PRINTF = String.raw`
import json, struct, sys
def printed(bits):
    v = struct.unpack(">d", bytes.fromhex(bits))[0]
    if v != v:
        return "NaN"
    for precision in (15, 16):
        text = "%.*g" % (precision, v)
        if float(text) == v:
            return text
    return "%.17g" % v
print(json.dumps([printed(bits) for bits in json.load(sys.stdin)]))
`;

function printf(bitsList) {
    return JSON.parse(execFileSync("python3", ["-c", PRINTF], {input: JSON.stringify(bitsList), encoding: "utf8",
                                                               maxBuffer: 1 << 28}));
}

function bitsOf(value) {
    const view = new DataView(new ArrayBuffer(8));
    view.setFloat64(0, value);
    return view.getBigUint64(0).toString(16).padStart(16, "0");
}

// A field of the page's CSV as a double: empty is NaN.
const fieldValue = (text) => (text === "" ? NaN : {inf: Infinity, "-inf": -Infinity}[text] ?? Number(text));
const canonical = (bits) => (/^[7f]ff[89a-f]/.test(bits) ? "nan" : bits);

// The file's columns as the page reads them: blank, NA, NaN, N/A, null (any
// case) missing.
function readColumns(text, separator = ",") {
    const lines = text.trim().split("\n");
    const names = lines[0].split(separator);
    const rows = lines.slice(1).map((line) => line.split(separator));
    const missing = /^(|na|nan|n\/a|null)$/i;
    return Object.fromEntries(names.map((name, c) => [name, rows.map((fields) => {
        const field = (fields[c] ?? "").trim();
        return missing.test(field) ? null : Number(field.replace(",", "."));
    })]));
}

async function state(page) {
    return page.evaluate(() => document.documentElement.dataset.state);
}

async function settled(page, timeout = 20000) {
    await page.waitForFunction(() => ["done", "error", "cancelled"].includes(document.documentElement.dataset.state),
                               {timeout, polling: 20});
    return state(page);
}

// The table's cells by name: the bits of each value, "nan" for any NaN (a
// JavaScript number does not keep a NaN's sign or payload), "none" where the
// window has too few pairs. Each value's text is checked to be printf's.
async function pageTable(page) {
    const cells = await page.$$eval("#table td[data-cell]", (tds) =>
        tds.map((cell) => [cell.dataset.cell, cell.dataset.bits ?? "none", cell.textContent]));
    const valued = cells.filter(([, bits]) => bits !== "none");
    const texts = printf(valued.map(([, bits]) => bits));
    valued.forEach(([cell, bits, text], i) => assert.equal(text, texts[i], `the text of ${cell} (${bits})`));
    return Object.fromEntries(cells.map(([cell, bits]) => [cell, canonical(bits)]));
}

// Checks exactly these outputs, with one change event for all.
async function chooseOutputs(page, values) {
    await page.$$eval("input[name=output]", (boxes, chosen) => {
        for (const box of boxes) box.checked = chosen.includes(box.value);
        boxes[0].dispatchEvent(new Event("change", {bubbles: true}));
    }, values);
}

async function setField(page, selector, value) {
    await page.$eval(selector, (field, text) => {
        field.value = text;
        field.dispatchEvent(new Event("change", {bubbles: true}));
    }, value);
}

// Sets the controls and waits for the run they start.
async function run(page, change) {
    await page.evaluate(() => { document.documentElement.dataset.state = "changing"; });
    await change();
    await page.waitForFunction(() => document.documentElement.dataset.state !== "changing", {timeout: 5000});
    return settled(page);
}

// The table's cells against the export's value for the window ending at the
// last row (time order), or starting at element 0 (newest first).
function expectedTable(columns, cells, options) {
    const {x, y, period, missing = "omit", rules = "statistic", newestFirst = false} = options;
    const n = columns[x].length;
    const rows = [];
    for (let k = 0; k < Math.min(period, n); ++k) rows.push(newestFirst ? k : n - 1 - k);
    const xs = rows.map((r) => columns[x][r]), ys = rows.map((r) => columns[y][r]);
    const requests = cells.map((cell) => {
        const [measure, output] = cell.split(".");
        return {kind: "whole", measure: measure.toLowerCase(), output: OUTPUT_NUMBERS[output], x: xs, y: ys,
                missing: missing === "raise" ? "propagate" : missing, rules};
    });
    const answers = native(requests);
    return Object.fromEntries(cells.map((cell, i) => [cell, canonical(answers[i][0])]));
}

// The page's CSV against the native values of every row, each field as
// printf prints the native value, NaN as an empty field.
async function checkCsv(page, columns, options, label) {
    const csv = await page.evaluate(() => window.duostatPage.rollingCsv());
    const [head, ...lines] = csv.trimEnd().split("\n");
    // The library's outputs, which the exports give (the engine's
    // statistics are checked in the package's own tests).
    const columnsOf = head.split(",").slice(1).map((name, j) => [name, j]);
    const checked = columnsOf.filter(([name]) => name.split(".")[1] in OUTPUT_NUMBERS);
    const names = checked.map(([name]) => name);
    const {x, y, period, minPeriods = period, missing = "omit", rules = "statistic", newestFirst = false} = options;
    assert.equal(lines.length, columns[x].length, `${label}: a CSV row per row of the file`);
    const requests = names.map((name) => {
        const [measure, output] = name.split(".");
        return {kind: "rolling", measure: measure.toLowerCase(), output: OUTPUT_NUMBERS[output], x: columns[x],
                y: columns[y], period, minPeriods, missing, newestFirst, rules};
    });
    const answers = native(requests);
    const texts = answers.map((bitsList) => printf(bitsList).map((text) => (text === "NaN" ? "" : text)));
    lines.forEach((line, r) => {
        const fields = line.split(",");
        checked.forEach(([name, column], j) => {
            assert.equal(canonical(bitsOf(fieldValue(fields[column + 1]))), canonical(answers[j][r]),
                         `${label}: ${name} at row ${r} ("${fields[column + 1]}")`);
            assert.equal(fields[column + 1], texts[j][r], `${label}: the text of ${name} at row ${r}`);
        });
    });
    return {head, lines};
}

// The first panel's shading of short windows, charted whole at a pixel
// column per row: the positions whose value rests on fewer pairs than the
// period (fewer complete pairs under "omit"), worked out here from the
// file's cells.
async function checkShading(page, columns, options, label) {
    const {x, y, period, minPeriods = period, missing = "omit", newestFirst = false} = options;
    const n = columns[x].length;
    const {plot, rects} = await page.$$eval("#chart g.panel", (gs) => {
        const area = gs[0].querySelector("rect.plot-area");
        return {plot: [Number(area.getAttribute("x")), Number(area.getAttribute("width"))],
                rects: [...gs[0].querySelectorAll("rect.short-windows")].map((r) => [Number(r.getAttribute("x")),
                                                                                     Number(r.getAttribute("width"))])};
    });
    const shaded = [];
    for (const [left, width] of rects) {
        const first = Math.round(((left - plot[0]) * n) / plot[1]), end = Math.round(((left + width - plot[0]) * n) / plot[1]);
        for (let t = first; t < end; ++t) shaded.push(t);
    }
    const wanted = [];
    for (let t = 0; t < n; ++t) {
        const i = newestFirst ? n - 1 - t : t;
        const rows = [];
        for (let k = 0; k < period; ++k) {
            const row = newestFirst ? i + k : i - k;
            if (row >= 0 && row < n) rows.push(row);
        }
        const complete = rows.filter((row) => columns[x][row] !== null && columns[y][row] !== null).length;
        const usable = missing === "omit" ? complete : rows.length;
        const computed = usable >= Math.max(minPeriods, 2) && (missing !== "propagate" || complete === rows.length);
        if (computed && usable < period) wanted.push(t);
    }
    assert.deepEqual(shaded, wanted, `${label}: the rows shaded as short windows`);
}

// Every tick label of every panel inside the chart and clear of the next;
// each panel's note above its plot, inside the chart, and clear of its
// title (beside it, or on a line of its own below it).
async function checkTicks(page, label) {
    const panels = await page.$$eval("#chart g.panel", (gs) => gs.map((g) => {
        const svg = g.ownerSVGElement;
        const note = g.querySelector("text.note").getBBox(), title = g.querySelector("text.title").getBBox();
        const plot = g.querySelector("rect.plot-area").getBBox();
        return {
            note: {clear: note.width === 0 || (note.y + note.height <= plot.y && note.x >= 0 &&
                                               (note.x > title.x + title.width || note.y >= title.y + title.height))},
            width: Number(svg.getAttribute("width")),
            boxes: [...g.querySelectorAll("text.tick-label")].map((t) => {
                const box = t.getBBox();
                return {left: box.x, right: box.x + box.width, text: t.textContent};
            }),
        };
    }));
    assert.ok(panels.length > 0, `${label}: panels`);
    for (const panel of panels) {
        assert.ok(panel.note.clear, `${label}: the note stands above the plot, clear of the title`);
        assert.ok(panel.boxes.length >= 2, `${label}: at least two ticks (${JSON.stringify(panel.boxes)})`);
        panel.boxes.forEach((box, i) => {
            assert.ok(box.left >= 0 && box.right <= panel.width, `${label}: "${box.text}" inside the chart`);
            if (i > 0) assert.ok(box.left > panel.boxes[i - 1].right, `${label}: "${box.text}" clear of the one before`);
        });
    }
    return panels[0].boxes.map((box) => box.text);
}

// The numbers labelling a panel's value axis, lowest first.
async function valueTicks(page, id) {
    return page.$eval(`#chart g.panel[id='${id}']`, (g) => [...g.querySelectorAll("text")]
        .filter((t) => t.getAttribute("text-anchor") === "end" && !t.classList.contains("note"))
        .map((t) => Number(t.textContent)).sort((a, b) => a - b));
}

// Whether the result sections are marked as left from an earlier run.
async function staleness(page) {
    return page.evaluate(() => ({
        note: !document.getElementById("stale").hidden,
        marked: ["window-result", "rolling-result"].every((id) => document.getElementById(id).classList.contains("stale")),
        progress: !document.getElementById("status").hidden,
    }));
}

// A local server for the built page, to open it over HTTP too.
function serve(folder) {
    const types = {".html": "text/html", ".js": "text/javascript", ".css": "text/css"};
    const server = createServer((request, response) => {
        const path = join(folder, decodeURIComponent(new URL(request.url, "http://x").pathname));
        if (!path.startsWith(folder) || !existsSync(path) || !statSync(path).isFile()) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, {"content-type": types[extname(path)] ?? "application/octet-stream"});
        createReadStream(path).pipe(response);
    });
    return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

const profile = mkdtempSync(join(tmpdir(), "duostat-page-chromium-"));
const folder = mkdtempSync(join(tmpdir(), "duostat-page-file-"));
const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");  // Chromium refuses root otherwise
const server = await serve(pageFolder);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await puppeteer.launch({executablePath: "/usr/bin/chromium", headless: true, args, timeout: 30000});
const figures = {};
try {
    const page = await browser.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    page.on("console", (message) => {
        if (message.type() === "error") problems.push(`console error: ${message.text()}`);
    });
    // Nothing may leave the page: every request is for the page's own files.
    page.on("request", (request) => {
        if (!/^(file|blob|data):/.test(request.url()) && !request.url().startsWith(origin)) {
            problems.push(`request to ${request.url()}`);
        }
    });
    await page.setViewport({width: 1000, height: 900});

    // ---- ?sample: the sample at once, period 6, time order.
    const anscombe = readColumns(readFileSync(sample, "utf8"));
    await page.goto(`${pageUrl}?sample`, {waitUntil: "load"});
    assert.equal(await settled(page), "done", await page.$eval("#message", (m) => m.textContent));
    const sampleOptions = {x: "x1", y: "y1", period: 6};
    assert.deepEqual(await pageTable(page), expectedTable(anscombe, ["Pearson.Coefficient", "Kendall.Coefficient",
                                                                      "Spearman.Coefficient"], sampleOptions),
                     "the sample's table is the native library's");
    assert.deepEqual(await page.$$eval("#chart svg g.panel", (gs) => gs.map((g) => g.id)),
                     ["Pearson.Coefficient", "Kendall.Coefficient", "Spearman.Coefficient"]);
    // 11 rows, period 6: rows 5 to 10 have values, the first five none.
    assert.deepEqual(await page.$$eval("#chart g.panel", (gs) => gs.map((g) => g.querySelectorAll("circle.point").length)),
                     [6, 6, 6], "a point per row with a value");
    await run(page, () => chooseOutputs(page, ["coefficient", "fisher_z", "significance", "normal_score",
                                                "squared_rank_diff_sum", "expected_squared_rank_diff_sum",
                                                "squared_rank_diff_z"]));
    const everyOutput = await pageTable(page);
    assert.equal(Object.keys(everyOutput).length, 3 + 4 + 6, "every output of every measure");
    assert.deepEqual(everyOutput, expectedTable(anscombe, Object.keys(everyOutput), sampleOptions), "every output");
    await checkCsv(page, anscombe, sampleOptions, "the sample's CSV");

    // The heatmap: the eight numeric columns, each cell the export over the
    // whole of both columns; a click charts that pair.
    await page.waitForFunction(() => document.documentElement.dataset.heatmap === "pearson");
    const cells = await page.$$eval("#heatmap rect.cell", (rects) => rects.map((r) => [Number(r.dataset.a),
                                                                                       Number(r.dataset.b), r.dataset.value]));
    assert.equal(cells.length, 64, "a cell per pair of the 8 columns");
    const names = Object.keys(anscombe);
    const wholes = native(cells.map(([a, b]) => ({kind: "whole", measure: "pearson", output: 0, x: anscombe[names[a]],
                                                  y: anscombe[names[b]], missing: "omit", diagonal: a === b})));
    cells.forEach(([a, b, value], i) => assert.equal(canonical(bitsOf(Number(value))), canonical(wholes[i][0]),
                                                     `heatmap ${names[a]}, ${names[b]}`));
    await run(page, () => page.click("#heatmap rect.cell[data-a='4'][data-b='5']"));
    assert.deepEqual([await page.$eval("#x-column", (s) => s.value), await page.$eval("#y-column", (s) => s.value)], ["4", "5"]);
    assert.deepEqual(await pageTable(page), expectedTable(anscombe, Object.keys(everyOutput), {...sampleOptions, x: "x3", y: "y3"}),
                     "the pair clicked in the heatmap");
    await run(page, () => page.select("#heatmap-measure", "kendall"));
    const kendallCell = await page.$eval("#heatmap rect.cell[data-a='0'][data-b='1']", (r) => r.dataset.value);
    assert.equal(bitsOf(Number(kendallCell)), native([{kind: "whole", measure: "kendall", output: 0, x: anscombe.x1,
                                                       y: anscombe.y1, missing: "omit"}])[0][0], "Kendall's heatmap");
    // A cell's tip gives the p-value a user reads: Kendall's p_value, as the
    // package's per-window call gives it, not the library's significance.
    await page.waitForFunction(() => document.documentElement.dataset.heatmapP === "kendall");
    const kendallTip = await page.$eval("#heatmap rect.cell[data-a='0'][data-b='1'] title", (t) => t.textContent);
    const kendallP = await page.evaluate((x, y) => [duostat.kendall(x, y, {output: "p_value"}),
                                                    duostat.kendall(x, y, {output: "significance"})],
                                         anscombe.x1, anscombe.y1);
    assert.notEqual(kendallP[0], kendallP[1], "the sample's x1 and y1 tell the two apart");
    assert.equal(kendallTip, `x1 and y1: ${printf([bitsOf(Number(kendallCell))])[0]}, ` +
                             `p = ${printf([bitsOf(kendallP[0])])[0]}`, "Kendall's tip");

    // ---- The live demo: a feed the worker pushes row by row into a stream
    // gives, at every row, the bits of rolling over all the rows it sent.
    await page.select("#live-measure", "spearman");
    await setField(page, "#live-period", "30");
    await page.click("#live-toggle");
    await page.waitForFunction(() => Number(document.querySelector("#live-status").dataset.rows) >= 400,
                               {timeout: 30000});
    await page.click("#live-toggle");
    await page.waitForFunction(() => document.documentElement.dataset.live === "stopped", {timeout: 10000});
    const fed = await page.evaluate(() => {
        const bits = (value) => {
            const view = new DataView(new ArrayBuffer(8));
            view.setFloat64(0, Number.isNaN(value) ? NaN : value);
            return view.getBigUint64(0).toString(16);
        };
        const {xs, ys, values, messages, options} = duostatPage.live.rows();
        const rolled = duostat.rolling(xs, ys, options.period, {measure: options.measure});
        const differing = values.map((v, i) => i).filter((i) => bits(values[i]) !== bits(rolled[i]));
        return {rows: xs.length, messages, options, differing: differing.slice(0, 5), computed: values.filter((v) => !Number.isNaN(v)).length,
                lines: document.querySelectorAll("#live-chart polyline").length};
    });
    assert.deepEqual(fed.options, {measure: "spearman", period: 30});
    assert.ok(fed.rows >= 400 && fed.computed === fed.rows - 29, `${fed.rows} rows, ${fed.computed} with a value`);
    assert.deepEqual(fed.differing, [], "the stream's values are rolling's bits at every row");
    assert.ok(fed.messages >= 10, `the rows came in ${fed.messages} messages, as a feed's do`);
    assert.ok(fed.lines >= 3, "both walks and the measure are charted");
    await new Promise((resolve) => setTimeout(resolve, 100));
    assert.equal(await page.$eval("#live-status", (s) => Number(s.dataset.rows)), fed.rows, "Stop stops the feed");
    assert.match(await page.$eval("#live-status", (s) => s.textContent), new RegExp(`^${fed.rows.toLocaleString("en")} rows; spearman over the last 30 rows: -?[01]\\.\\d{4}$`));

    // ---- A file with dates, missing cells of every spelling, and extreme
    // values: every policy, short windows, the host's order, ranges.
    const rows = ["date,close,volume,flat"];
    const spellings = ["", "NA", "nan", "N/A", "NULL", "na", "Null"];
    for (let i = 0; i < 90; ++i) {
        const day = new Date(Date.UTC(2023, 0, 1 + i)).toISOString().slice(0, 10);
        let close = (100 + 7 * Math.sin(i / 3) + i / 10).toFixed(2);
        let volume = String(1000 + ((i * 37) % 17) * 25);
        if (i % 13 === 5) close = spellings[(i / 13) | 0];
        if (i % 17 === 9) volume = spellings[((i / 17) | 0) + 1];
        // A stretch where volume follows close exactly: FisherZ of 1, 23.37.
        if (i >= 60 && i < 75) volume = close === "" || !Number.isFinite(Number(close)) ? volume : String(3 * Number(close));
        rows.push(`${day},${close},${volume},${i % 3}`);
    }
    const csvPath = join(folder, "prices.csv");
    writeFileSync(csvPath, rows.join("\n") + "\n");
    const prices = readColumns(readFileSync(csvPath, "utf8"));
    await run(page, async () => (await page.$("#file")).uploadFile(csvPath));
    assert.match(await page.$eval("#source-name", (p) => p.textContent), /^prices\.csv: 90 rows/);
    // Choosing the same file again reads it again (the field is emptied
    // once a file is taken, so the same choice is a change).
    assert.equal(await page.$eval("#file", (input) => input.value), "", "the file field is emptied");
    const firstRead = await page.evaluate(() => window.duostatPage.timings.loaded);
    assert.equal(await run(page, async () => (await page.$("#file")).uploadFile(csvPath)), "done");
    assert.ok(await page.evaluate(() => window.duostatPage.timings.loaded) > firstRead, "the same file read again");
    assert.equal(await page.$eval("#label-column", (s) => s.value), "0", "the date column gives the labels");
    assert.equal(await page.$eval("#period", (f) => f.value), "20", "the default period");
    assert.equal(await page.$eval("#heatmap-result", (s) => s.hidden), false, "three numeric columns: a heatmap");
    const ticks = await checkTicks(page, "prices");
    assert.ok(ticks.every((text) => /^2023-\d\d-\d\d$/.test(text)), `the ticks are dates: ${ticks}`);
    await run(page, () => chooseOutputs(page, ["coefficient", "fisher_z"]));
    const cases = [
        ["propagate", {period: 20, missing: "propagate"}],
        ["omit, the default", {period: 20}],
        ["omit, min periods 3", {period: 10, minPeriods: 3, missing: "omit"}],
        ["library", {period: 8, missing: "library"}],
        ["newest first, omit", {period: 12, minPeriods: 5, missing: "omit", newestFirst: true}],
    ];
    for (const [label, options] of cases) {
        const outcome = await run(page, async () => {
            await page.$eval("#period", (f, v) => { f.value = v; }, String(options.period));
            await page.$eval("#min-periods", (f, v) => { f.value = v; }, options.minPeriods ? String(options.minPeriods) : "");
            await page.select("#missing", options.missing ?? "omit");
            await page.$eval("#newest-first", (box, v) => { box.checked = v; }, options.newestFirst === true);
            await setField(page, "#period", String(options.period));
        });
        assert.equal(outcome, "done", `${label}: ${await page.$eval("#message", (m) => m.textContent)}`);
        const full = {x: "close", y: "volume", ...options};
        await checkCsv(page, prices, full, `prices, ${label}`);
        await checkShading(page, prices, full, `prices, ${label}`);
        assert.deepEqual(await pageTable(page), expectedTable(prices, Object.keys(await pageTable(page)), full),
                         `prices, ${label}: the table`);
        // Time runs left to right: in time order the first row at the left;
        // newest first, the first row (declared the newest) at the right.
        const dates = await checkTicks(page, `prices, ${label}`);
        const ascending = [...dates].sort();
        assert.deepEqual(dates, options.newestFirst ? ascending.reverse() : ascending, `prices, ${label}: the ticks`);
        // On round dates: the 1st, 6th, 11th, ... of a month, whichever way time runs.
        assert.ok(dates.every((date) => /-(01|06|11|16|21|26)$/.test(date)), `prices, ${label}: round dates ${dates}`);
    }
    // The FisherZ panel: the values of 23.37 lie past a robust scale, marked.
    const fisher = await page.$eval("#chart g.panel[id='Pearson.FisherZ']", (g) => ({
        clipped: g.querySelectorAll("path.clipped").length,
        top: Math.max(...[...g.querySelectorAll("text")].map((t) => Number(t.textContent)).filter(Number.isFinite)),
        note: g.querySelector("text.note").textContent,
    }));
    assert.ok(fisher.clipped > 0 && fisher.top < 10, `FisherZ's extremes do not set its scale: ${JSON.stringify(fisher)}`);
    // raise: the first missing cell, by line and column.
    assert.equal(await run(page, () => page.select("#missing", "raise")), "error");
    assert.match(await page.$eval("#message", (m) => m.textContent),
                 /^line 7: column 2 \("close"\): a missing value \(a blank field\), and missing is "raise"$/);
    // The failed run leaves no progress bar, and the results of the run
    // before it marked as such.
    assert.deepEqual(await staleness(page), {note: true, marked: true, progress: false}, "after raise's error");
    // What the engine refuses, in its words.
    for (const [period, minPeriods, row, message] of [
        ["20", "25", "", "minPeriods must be between 1 and the period (20), not 25"],
        ["1", "", "", "period must be 2 or more, not 1"],
        ["20", "", "90", "the window at row 90: position must be 89 or less, not 90"],
    ]) {
        const outcome = await run(page, async () => {
            await page.select("#missing", "propagate");
            await page.$eval("#min-periods", (f, v) => { f.value = v; }, minPeriods);
            await page.$eval("#window-row", (f, v) => { f.value = v; }, row);
            await setField(page, "#period", period);
        });
        assert.equal(outcome, "error", `period ${period}, min periods ${minPeriods}, row ${row}`);
        assert.equal(await page.$eval("#message", (m) => m.textContent), message);
        assert.deepEqual(await staleness(page), {note: true, marked: true, progress: false}, `after "${message}"`);
    }
    await page.$eval("#window-row", (f) => { f.value = ""; });
    await run(page, async () => {
        await page.select("#missing", "propagate");
        await page.$eval("#newest-first", (box) => { box.checked = false; });
        await setField(page, "#period", "10");
    });
    assert.deepEqual(await staleness(page), {note: false, marked: false, progress: false}, "a run that succeeds");
    // A range by label and by row number; then the whole run again.
    await page.$eval("#view-from", (f) => { f.value = "2023-02-01"; });
    await page.$eval("#view-to", (f) => { f.value = "59"; });
    await page.click("#view-show");
    await page.waitForFunction(() => document.getElementById("chart").dataset.from === "31");
    assert.equal(await page.$eval("#chart", (c) => c.dataset.to), "59");
    const rangeTicks = await checkTicks(page, "a range");
    assert.ok(rangeTicks.every((text) => text >= "2023-02-01" && text <= "2023-03-01"), `ticks in the range: ${rangeTicks}`);
    assert.ok(rangeTicks.every((date) => /-(01|06|11|16|21|26)$/.test(date)), `round dates in the range: ${rangeTicks}`);
    // Dragging across the first panel shows the part dragged over.
    const box = await (await page.$("#chart g.panel rect.drag-area")).boundingBox();
    await page.mouse.move(box.x + box.width * 0.25, box.y + 20);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.75, box.y + 30, {steps: 5});
    await page.mouse.up();
    await page.waitForFunction(() => document.getElementById("chart").dataset.from !== "31");
    const dragged = await page.$eval("#chart", (c) => [Number(c.dataset.from), Number(c.dataset.to)]);
    assert.ok(dragged[0] > 31 && dragged[1] < 59 && dragged[0] < dragged[1], `the dragged range: ${dragged}`);
    await page.click("#view-all");
    await page.waitForFunction(() => document.getElementById("chart").dataset.from === "0" &&
                               document.getElementById("chart").dataset.to === "89");
    await run(page, async () => {
        await page.select("#missing", "omit");
        await setField(page, "#min-periods", "5");
    });
    await page.screenshot({path: screenshot, fullPage: true});

    // ---- A phone's screen, 390 px wide, and a run whose Pearson goes from
    // about -0.8 to 1: nothing runs off the page sideways (the table of
    // every output scrolls in its own box), the charts are drawn at the
    // screen's width, and the value ticks cover the values' range.
    const swingPath = join(folder, "swing.csv");
    {
        const lines = ["t,a,b,c"];
        let seed = 7;
        const noise = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
        for (let i = 0; i < 400; ++i) {
            const a = Math.sin(i / 5) + noise();
            lines.push(`r${i},${a.toFixed(4)},${((i < 200 ? 1 : -0.8) * a + 0.3 * noise()).toFixed(4)},${noise().toFixed(3)}`);
        }
        writeFileSync(swingPath, lines.join("\n") + "\n");
    }
    const phone = await browser.newPage();
    await phone.setViewport({width: 390, height: 800});
    await phone.goto(pageUrl, {waitUntil: "load"});
    await phone.waitForFunction(() => document.documentElement.dataset.ready === "true");
    assert.equal(await run(phone, async () => (await phone.$("#file")).uploadFile(swingPath)), "done");
    assert.equal(await run(phone, () => chooseOutputs(phone, ["coefficient", "fisher_z", "significance", "normal_score",
                                                              "squared_rank_diff_sum", "expected_squared_rank_diff_sum",
                                                              "squared_rank_diff_z"])), "done");
    const narrow = await phone.evaluate(() => {
        const box = document.querySelector("#table").parentElement;
        return {
            page: document.documentElement.scrollWidth,
            box: [box.clientWidth, box.scrollWidth, getComputedStyle(box).overflowX],
            svgs: [...document.querySelectorAll("#chart svg, #heatmap svg")].map((svg) => [
                Math.ceil(svg.getBoundingClientRect().right), Number(svg.getAttribute("width"))]),
        };
    });
    assert.ok(narrow.page <= 390, `the page is ${narrow.page} px wide on a 390 px screen`);
    assert.ok(narrow.box[0] <= 390 && narrow.box[1] > narrow.box[0] && narrow.box[2] === "auto",
              `the table scrolls in its own box: ${narrow.box}`);
    assert.equal(narrow.svgs.length, 2, "the charts and the heatmap");
    for (const [right, width] of narrow.svgs) {
        assert.ok(right <= 390 && width <= 390, `a chart drawn ${width} px wide, ending at ${right} px`);
    }
    await checkTicks(phone, "a 390 px screen");
    const swing = readColumns(readFileSync(swingPath, "utf8"));
    const pearsonValues = (await checkCsv(phone, swing, {x: "a", y: "b", period: 20}, "the swing's CSV")).lines
        .map((line) => fieldValue(line.split(",")[1])).filter(Number.isFinite);
    const [least, greatest] = [Math.min(...pearsonValues), Math.max(...pearsonValues)];
    assert.ok(least < -0.7 && greatest > 0.95, `the swing's Pearson runs from ${least} to ${greatest}`);
    const swingTicks = await valueTicks(phone, "Pearson.Coefficient");
    const tickStep = swingTicks[1] - swingTicks[0];
    assert.ok(swingTicks.length >= 4 && swingTicks[0] <= least + tickStep && swingTicks.at(-1) >= greatest - tickStep,
              `the ticks ${swingTicks} cover ${least} .. ${greatest}`);
    // Period 3: Spearman's rs is ±1 in about a third of the windows, whose
    // FisherZ of ±23.37 must not set the scale of the others (±0.55).
    assert.equal(await run(phone, async () => {
        await chooseOutputs(phone, ["fisher_z"]);
        await setField(phone, "#period", "3");
    }), "done");
    const shortFisher = await phone.$eval("#chart g.panel[id='Spearman.FisherZ']", (g) => g.querySelectorAll("path.clipped").length);
    const shortTicks = await valueTicks(phone, "Spearman.FisherZ");
    assert.ok(shortFisher > 0 && Math.max(...shortTicks.map(Math.abs)) < 2,
              `FisherZ at period 3: ${shortFisher} marks, ticks ${shortTicks}`);
    // One window with a value between windows without: a dot of its own.
    const gapsPath = join(folder, "gaps.csv");
    writeFileSync(gapsPath, "a,b\n" + Array.from({length: 200}, (_, i) =>
        `${i === 100 || i === 103 ? "" : Math.sin(i)},${Math.cos(i / 3)}`).join("\n") + "\n");
    assert.equal(await run(phone, async () => (await phone.$("#file")).uploadFile(gapsPath)), "done");
    assert.equal(await run(phone, async () => {
        await chooseOutputs(phone, ["coefficient"]);
        await setField(phone, "#period", "2");
    }), "done");
    const lone = await phone.$eval("#chart g.panel[id='Pearson.Coefficient']", (g) => {
        const area = g.querySelector("rect.plot-area");
        return {x: Number(area.getAttribute("x")), width: Number(area.getAttribute("width")),
                dots: [...g.querySelectorAll("circle.lone")].map((c) => Number(c.getAttribute("cx")))};
    });
    // Windows of 2 rows: the one ending at row 102 has a value, those at 101, 103 and 104 none.
    const at102 = lone.x + (102.5 * lone.width) / 200;
    assert.ok(lone.dots.some((cx) => Math.abs(cx - at102) < 1), `a dot at row 102 (${at102}): ${lone.dots}`);
    await phone.close();

    // ---- A semicolon file with decimal commas.
    const semicolon = join(folder, "europe.csv");
    writeFileSync(semicolon, "t;a;b\n" + Array.from({length: 30}, (_, i) =>
        `${i};${(i / 4 + Math.cos(i)).toFixed(3).replace(".", ",")};${((i * 7) % 11) / 2}`.replace(/(;\d+)\.5$/, "$1,5")).join("\n") + "\n");
    await run(page, () => page.$("#file").then((input) => input.uploadFile(semicolon)));
    assert.match(await page.$eval("#source-name", (p) => p.textContent), /semicolon separated, decimal commas/);
    await run(page, async () => {
        await page.select("#x-column", "1");
        await page.select("#y-column", "2");
    });
    const europe = readColumns(readFileSync(semicolon, "utf8"), ";");
    await checkCsv(page, europe, {x: "a", y: "b", period: 15}, "semicolons and decimal commas");

    // ---- Windows without a value, and why: the first rows (min periods),
    // windows left with too few complete pairs by missing cells, and
    // windows in which x or y takes a single value (the statistic's rules).
    // Probabilities on their fixed scale, or a log scale on request.
    const stepsPath = join(folder, "steps.csv");
    writeFileSync(stepsPath, "x,y\n" + Array.from({length: 40}, (_, i) => {
        const x = i === 25 ? "" : i >= 10 && i < 20 ? 5 : i < 10 ? i : (i * 7) % 13;
        const y = i === 27 ? "NA" : i >= 30 && i < 36 ? 4 : (i * 5) % 11;
        return `${x},${y}`;
    }).join("\n") + "\n");
    const steps = readColumns(readFileSync(stepsPath, "utf8"));
    await run(page, () => page.$("#file").then((input) => input.uploadFile(stepsPath)));
    assert.equal(await run(page, async () => {
        await chooseOutputs(page, ["coefficient", "significance", "p_value"]);
        await page.$eval("#min-periods", (f) => { f.value = ""; });
        await setField(page, "#period", "5");
    }), "done", await page.$eval("#message", (m) => m.textContent));
    // The reasons worked out here, window by window.
    const counts = {missing: 0, minPeriods: 0, spread: 0};
    for (let i = 0; i < 40; ++i) {
        const rows = [];
        for (let r = Math.max(0, i - 4); r <= i; ++r) rows.push(r);
        const complete = rows.filter((r) => steps.x[r] !== null && steps.y[r] !== null);
        if (rows.length < 5) counts.minPeriods += 1;
        else if (complete.length < 5) counts.missing += 1;
        else if (new Set(complete.map((r) => steps.x[r])).size === 1 ||
                 new Set(complete.map((r) => steps.y[r])).size === 1) counts.spread += 1;
    }
    const none = counts.missing + counts.minPeriods + counts.spread;
    assert.ok(counts.missing > 0 && counts.minPeriods > 0 && counts.spread > 0, JSON.stringify(counts));
    const whyLine = `${40 - none} of 40 windows have a value; ${none} have none: ${counts.missing} for missing values ` +
                    `(fewer than 5 complete pairs), ${counts.minPeriods} for min periods (fewer than 5 rows), ` +
                    `${counts.spread} where x or y takes a single value.`;
    assert.equal(await page.$eval("#chart-why", (p) => (p.hidden ? "" : p.textContent)), whyLine);
    await checkCsv(page, steps, {x: "x", y: "y", period: 5}, "windows without spread");
    // Kendall's library significance says what it is, in the chart and the table.
    assert.equal(await page.$eval("#chart g.panel[id='Kendall.Significance'] text.title", (t) => t.textContent),
                 "Kendall: Significance (normal score, no tie correction)");
    assert.equal(await page.$eval("#table caption", (c) => c.textContent),
                 "Kendall's Significance: normal score, no tie correction.");
    assert.ok(await page.$("#chart g.panel[id='Kendall.PValue']"), "Kendall's p-value to read has its panel");
    for (const id of ["Pearson.Significance", "Kendall.Significance", "Kendall.PValue", "Spearman.Significance"]) {
        assert.deepEqual(await valueTicks(page, id), [0, 0.2, 0.4, 0.6, 0.8, 1], `${id}: the scale from 0 to 1`);
        assert.equal(await page.$$eval(`#chart g.panel[id='${id}'] path.clipped`, (marks) => marks.length), 0,
                     `${id}: no value drawn as an outlier`);
    }
    await page.select("#p-scale", "log");
    await page.waitForFunction(() => /log scale/.test(document.querySelector("#chart g.panel[id='Pearson.Significance'] text.note")
        ?.textContent ?? ""));
    const logTicks = await valueTicks(page, "Pearson.Significance");
    assert.ok(logTicks.length >= 2 && logTicks.at(-1) === 1 &&
              logTicks.every((tick) => Number.isInteger(Math.log10(tick))), `powers of ten: ${logTicks}`);
    await page.select("#p-scale", "linear");
    // The exports' own values: a window of one x value is no correlation for them.
    assert.equal(await run(page, () => page.select("#rules", "library")), "done");
    await checkCsv(page, steps, {x: "x", y: "y", period: 5, rules: "library"}, "the exports' values");
    assert.ok(!(await page.$eval("#chart-why", (p) => p.textContent)).includes("single value"), "no window lacks spread");
    assert.equal(await run(page, () => page.select("#rules", "statistic")), "done");

    // ---- A million rows and three columns (and a label column): loaded
    // and charted at period 20 within the limit, the page answering input
    // all the while.
    const bigPath = join(folder, "million.csv");
    const big = ["minute,a,b,c"];
    let seed = 12345;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    let a = 100, b = 50;
    const bigColumns = {a: [], b: []};
    for (let i = 0; i < 1000000; ++i) {
        a += random() - 0.5;
        b += 0.5 * (random() - 0.5);
        const at = new Date(Date.UTC(2020, 0, 1) + i * 60000).toISOString().slice(0, 16);
        const aText = a.toFixed(4), bText = b.toFixed(4);
        if (i >= 1000000 - 20) {
            bigColumns.a.push(Number(aText));
            bigColumns.b.push(Number(bText));
        }
        big.push(`${at},${aText},${bText},${(i * 7919) % 1009}`);
    }
    writeFileSync(bigPath, big.join("\n") + "\n");
    await run(page, () => chooseOutputs(page, ["coefficient"]));
    // Probes of the page's thread: how long an input event waits for its
    // handler (the event's own time stamp to the handler's start).
    await page.evaluate(() => {
        window.probes = [];
        document.addEventListener("keydown", (event) => {
            window.probes.push({state: document.documentElement.dataset.state, wait: performance.now() - event.timeStamp});
        });
        document.addEventListener("click", (event) => {
            if (event.target.id === "probe") window.probes.push({state: document.documentElement.dataset.state,
                                                                 wait: performance.now() - event.timeStamp});
        });
        // And the longest the page's thread went without running a timer.
        window.longestGap = 0;
        let last = performance.now();
        window.heartbeat = setInterval(() => {
            const now = performance.now(), state = document.documentElement.dataset.state;
            if (state === "loading" || state === "computing") window.longestGap = Math.max(window.longestGap, now - last);
            last = now;
        }, 10);
        const probe = document.createElement("button");
        probe.id = "probe";
        probe.type = "button";
        probe.textContent = "probe";
        document.body.prepend(probe);
    });
    const started = Date.now();
    await (await page.$("#file")).uploadFile(bigPath);
    let roundTrips = 0;
    while (!["done", "error"].includes(await state(page)) && Date.now() - started < 60000) {
        const before = Date.now();
        await page.keyboard.press("Shift");
        await page.click("#probe");
        roundTrips = Math.max(roundTrips, Date.now() - before);
        await new Promise((done) => setTimeout(done, 50));
    }
    assert.equal(await settled(page, 60000), "done", await page.$eval("#message", (m) => m.textContent));
    const timings = await page.evaluate(() => window.duostatPage.timings);
    const probes = await page.evaluate(() => window.probes);
    figures.longestGapMs = Math.round(await page.evaluate(() => {
        clearInterval(window.heartbeat);
        return window.longestGap;
    }));
    const busyProbes = probes.filter((p) => p.state === "loading" || p.state === "computing");
    figures.loadMs = Math.round(timings.loaded - timings.start);
    figures.chartsMs = Math.round(timings.charted - timings.start);
    figures.heatmapMs = Math.round(timings.heatmap - timings.start);
    figures.wallMs = Date.now() - started;
    figures.probes = busyProbes.length;
    figures.worstInputMs = Math.round(Math.max(...busyProbes.map((p) => p.wait)));
    figures.worstRoundTripMs = roundTrips;
    assert.ok(busyProbes.length >= 5, `input probes while the worker worked: ${busyProbes.length}`);
    assert.ok(figures.worstInputMs <= LIMIT_INPUT_MS,
              `input waited up to ${figures.worstInputMs} ms while the worker computed (limit ${LIMIT_INPUT_MS})`);
    assert.ok(figures.longestGapMs <= LIMIT_INPUT_MS,
              `the page's thread was busy for ${figures.longestGapMs} ms at a stretch (limit ${LIMIT_INPUT_MS})`);
    assert.deepEqual(await page.$$eval("#chart svg g.panel", (gs) => gs.map((g) => g.id)),
                     ["Pearson.Coefficient", "Kendall.Coefficient", "Spearman.Coefficient"]);
    assert.ok(await page.$eval("#chart g.panel path.band", (p) => p.getAttribute("d").length > 1000), "a band per pixel");
    assert.equal(await page.$$eval("#heatmap rect.cell", (r) => r.length), 9, "the heatmap of the three numeric columns");
    assert.deepEqual(await pageTable(page),
                     expectedTable(bigColumns, ["Pearson.Coefficient", "Kendall.Coefficient", "Spearman.Coefficient"],
                                   {x: "a", y: "b", period: 20}), "the newest window of the million rows");
    // A minute a row over almost two years: ticks at the first minute of a month.
    const minutes = await checkTicks(page, "a million rows");
    assert.ok(minutes.every((text) => /^\d{4}-\d\d-01T00:00$/.test(text)), `month starts: ${minutes}`);

    // Cancel: a longer run (every output) stopped midway; the next run
    // works on the file already loaded.
    const before = await page.$eval("#chart", (c) => c.innerHTML.length);
    await page.evaluate(() => { document.documentElement.dataset.state = "changing"; });
    await chooseOutputs(page, ["coefficient", "fisher_z", "significance", "normal_score", "squared_rank_diff_sum",
                               "expected_squared_rank_diff_sum", "squared_rank_diff_z"]);
    await page.waitForFunction(() => document.documentElement.dataset.state === "computing" &&
                               Number(document.getElementById("progress").value) > 0, {polling: 10, timeout: 10000});
    await page.click("#cancel");
    assert.equal(await settled(page), "cancelled", "Cancel stops the run");
    assert.equal(await page.$eval("#status-text", (s) => s.textContent), "Cancelled.");
    assert.equal(await page.$eval("#chart", (c) => c.innerHTML.length), before, "the charts before the run stay");
    assert.equal(await run(page, () => chooseOutputs(page, ["significance"])), "done", "a run after the cancelled one");
    assert.deepEqual(await page.$$eval("#chart svg g.panel", (gs) => gs.map((g) => g.id)),
                     ["Pearson.Significance", "Kendall.Significance", "Spearman.Significance"]);

    // Cancel while a file is read: the page says so and holds no file;
    // choosing the same file again then reads it.
    const reader = await browser.newPage();
    await reader.goto(pageUrl, {waitUntil: "load"});
    await reader.waitForFunction(() => document.documentElement.dataset.ready === "true");
    await (await reader.$("#file")).uploadFile(bigPath);
    await reader.waitForFunction(() => document.documentElement.dataset.state === "loading", {polling: 10});
    await reader.click("#cancel");
    assert.equal(await settled(reader), "cancelled", "Cancel stops the reading");
    assert.equal(await reader.$eval("#source-name", (p) => p.textContent), "million.csv: reading cancelled; no file is loaded.");
    assert.equal(await reader.$eval("#controls", (f) => f.hidden), true, "no controls without a file");
    assert.equal(await run(reader, async () => (await reader.$("#file")).uploadFile(bigPath)), "done",
                 "the same file chosen again after Cancel");
    assert.match(await reader.$eval("#source-name", (p) => p.textContent), /^million\.csv: 1,000,000 rows/);
    assert.equal(await reader.$eval("#status", (s) => s.hidden), true);
    await reader.close();

    assert.deepEqual(problems, [], "no errors and no requests beyond the page's files");

    // ---- The page over HTTP, and the source tree's page with the built
    // library beside it in the build folder.
    const served = await browser.newPage();
    await served.goto(`${origin}/index.html?sample`, {waitUntil: "load"});
    assert.equal(await settled(served), "done", "the page over HTTP");
    assert.deepEqual(await pageTable(served), expectedTable(anscombe, ["Pearson.Coefficient", "Kendall.Coefficient",
                                                                        "Spearman.Coefficient"], sampleOptions), "over HTTP");
    await served.close();
    if (sourceFolder) {
        const source = await browser.newPage();
        await source.goto(`${pathToFileURL(join(sourceFolder, "index.html")).href}?sample`, {waitUntil: "load"});
        assert.equal(await settled(source), "done", "the source tree's page");
        assert.deepEqual(await pageTable(source), expectedTable(anscombe, ["Pearson.Coefficient", "Kendall.Coefficient",
                                                                            "Spearman.Coefficient"], sampleOptions),
                         "the source tree's page with the built library");
        await source.close();
    }
    console.log(`page test passed: the sample, its heatmap, a file with missing values (every policy, newest first), ` +
                `ranges and a semicolon file match the native library; a million rows: loaded in ${figures.loadMs} ms, ` +
                `charted in ${figures.chartsMs} ms (aim ${CHARTS_AIM_MS}), heatmap at ${figures.heatmapMs} ms, ` +
                `${figures.wallMs} ms from the upload as the test saw it; input answered within ${figures.worstInputMs} ms ` +
                `(limit ${LIMIT_INPUT_MS}, ${figures.probes} probes, round trips up to ${figures.worstRoundTripMs} ms), ` +
                `its thread never busy for more than ${figures.longestGapMs} ms at a stretch; ` +
                `cancel works; screenshot ${screenshot}`);
} finally {
    await browser.close();
    server.close();
    rmSync(profile, {recursive: true, force: true});
    rmSync(folder, {recursive: true, force: true});
}
