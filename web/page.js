// The page: reads a data file in the browser, takes two of its columns and
// shows the library's measures over one window (a table) and at every
// window position (a chart and a CSV), as the command-line program does.
// All values come from the WebAssembly library (duostat.browser.js).
"use strict";

(function () {
    const MEASURES = [
        {key: "pearson", name: "Pearson"},
        {key: "kendall", name: "Kendall"},
        {key: "spearman", name: "Spearman"},
    ];
    // The outputs by the library's names, with their number and the
    // measures that have them, in the order of the command-line program.
    const OUTPUT_KINDS = [
        {name: "Coefficient", number: 0, measures: ["pearson", "kendall", "spearman"]},
        {name: "FisherZ", number: 1, measures: ["pearson", "kendall", "spearman"]},
        {name: "Significance", number: 2, measures: ["pearson", "kendall", "spearman"]},
        {name: "NormalScore", number: 3, measures: ["kendall"]},
        {name: "SquaredRankDiffSum", number: 3, measures: ["spearman"]},
        {name: "ExpectedSquaredRankDiffSum", number: 4, measures: ["spearman"]},
        {name: "SquaredRankDiffZ", number: 5, measures: ["spearman"]},
    ];
    const $ = (id) => document.getElementById(id);

    // ---- Numbers as the command-line program reads and prints them.

    const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
    const SPECIAL = /^([+-]?)(nan|inf|infinity)$/i;

    // A field as a double, or undefined when it is not a number. Decimal
    // text is read correctly rounded, as strtod reads it; nan and inf (any
    // case, with a sign) are accepted too.
    function parseNumber(text) {
        if (DECIMAL.test(text)) return Number(text);
        const special = SPECIAL.exec(text);
        if (!special) return undefined;
        if (special[2].toLowerCase() === "nan") return NaN;
        return special[1] === "-" ? -Infinity : Infinity;
    }

    // printf's %.<precision>g.
    function formatG(value, precision) {
        if (value === 0) return Object.is(value, -0) ? "-0" : "0";
        const exponential = value.toExponential(precision - 1);
        const [mantissa, exponentText] = exponential.split("e");
        const exponent = Number(exponentText);
        const trim = (text) => (text.includes(".") ? text.replace(/0+$/, "").replace(/\.$/, "") : text);
        if (exponent < -4 || exponent >= precision) {
            const digits = String(Math.abs(exponent)).padStart(2, "0");
            return `${trim(mantissa)}e${exponent < 0 ? "-" : "+"}${digits}`;
        }
        return trim(value.toFixed(precision - 1 - exponent));
    }

    // The shortest of %.15g, %.16g and %.17g that reads back to the same
    // double: the text of the program's tables and CSV.
    function shortestText(value) {
        if (Number.isNaN(value)) return "nan";
        if (value === Infinity) return "inf";
        if (value === -Infinity) return "-inf";
        let text = "";
        for (let precision = 15; precision <= 17; ++precision) {
            text = formatG(value, precision);
            if (Object.is(Number(text), value)) break;
        }
        return text;
    }

    function bitsOf(value) {
        const bits = new DataView(new ArrayBuffer(8));
        bits.setFloat64(0, value);
        return bits.getBigUint64(0).toString(16).padStart(16, "0");
    }

    // ---- Reading a file: rows, fields, header.

    function splitFields(text, separator, line) {
        if (separator === null) return text.trim().split(/[ \t]+/);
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

    // The table of a file: CSV, TSV or white-space separated, with an
    // optional header row (a first row without any number); blank lines and
    // lines starting with # are skipped.
    function parseTable(text) {
        const rows = [];
        text.split(/\r\n|\n|\r/).forEach((raw, index) => {
            const trimmed = raw.trim();
            if (trimmed === "" || trimmed.startsWith("#")) return;
            rows.push({text: raw, line: index + 1});
        });
        if (rows.length === 0) throw new Error(text === "" ? "the file is empty" : "no rows: only blank lines and comments");
        const first = rows[0].text;
        const separator = first.includes("\t") ? "\t" : first.includes(",") ? "," : null;
        for (const row of rows) row.fields = splitFields(row.text, separator, row.line);
        const header = rows[0].fields.every((field) => parseNumber(field) === undefined);
        const data = header ? rows.slice(1) : rows;
        if (data.length === 0) throw new Error("no rows of data after the header");
        const width = Math.max(...rows.map((row) => row.fields.length));
        const names = [];
        for (let c = 0; c < width; ++c) {
            const name = header && c < rows[0].fields.length ? rows[0].fields[c] : "";
            names.push(name);
        }
        return {names, header, rows: data, delimiter: separator === "\t" ? "tab" : separator === "," ? "comma" : "white space"};
    }

    // The numbers of one column; an error names the first field that is not one.
    function columnValues(table, column) {
        const values = new Float64Array(table.rows.length);
        table.rows.forEach((row, r) => {
            const text = column < row.fields.length ? row.fields[column] : "";
            const value = parseNumber(text);
            if (value === undefined) {
                throw new Error(`line ${row.line}: column ${columnLabel(table, column)}: ` +
                                `${text === "" ? "the field is empty" : `"${text}" is not a number`}`);
            }
            values[r] = value;
        });
        return values;
    }

    function columnLabel(table, column) {
        return table.names[column] ? `${column + 1} ("${table.names[column]}")` : String(column + 1);
    }

    // ---- The calls.

    // The window that the library takes (as the program's WindowOf).
    function windowOf(length, shape) {
        const remaining = length - shape.shift;
        const n = remaining < shape.period ? remaining : shape.period;
        const w = {n, guarded: length <= 5 || n <= 1};
        if (n >= 1) {
            w.xFirst = shape.xForward ? shape.shift : length - 1 - shape.shift;
            w.xLast = shape.xForward ? w.xFirst + n - 1 : w.xFirst - (n - 1);
            w.yFirst = shape.yForward ? shape.shift : length - 1 - shape.shift;
            w.yLast = shape.yForward ? w.yFirst + n - 1 : w.yFirst - (n - 1);
        }
        return w;
    }

    function selectedCells() {
        const measures = MEASURES.filter((m) => document.querySelector(`input[name=measure][value=${m.key}]`).checked);
        const kinds = OUTPUT_KINDS.filter((k) => document.querySelector(`input[name=output][value=${k.name}]`).checked);
        const cells = [];
        for (const measure of measures) {
            for (const kind of kinds) {
                if (kind.measures.includes(measure.key)) cells.push({measure, kind, name: `${measure.name}.${kind.name}`});
            }
        }
        return {measures, kinds, cells};
    }

    function integerField(id, fallback) {
        const text = $(id).value.trim();
        if (text === "") return fallback;
        const value = Number(text);
        if (!Number.isInteger(value) || value < 0) throw new Error(`${id} must be a whole number, 0 or more`);
        return Math.min(value, 2147483647);
    }

    // ---- State and rendering.

    let table = null;
    let sourceName = "";
    let rollingCsv = "";

    function showMessage(text) {
        $("message").textContent = text;
        $("message").hidden = !text;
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

    function loadText(text, name, settings) {
        try {
            table = parseTable(text);
        } catch (error) {
            table = null;
            showMessage(`${name}: ${error.message}`);
            $("controls").hidden = $("window-result").hidden = $("rolling-result").hidden = true;
            return;
        }
        sourceName = name;
        showMessage("");
        const columns = table.names.map((n, c) => [c, n ? `${c + 1}: ${n}` : `column ${c + 1}`]);
        // The default columns, as the program takes them: the first two whose
        // field in the first row of data is a number.
        const numeric = columns.filter(([c]) => parseNumber(table.rows[0].fields[c] ?? "") !== undefined).map(([c]) => c);
        optionList($("x-column"), columns, settings.x ?? numeric[0] ?? 0);
        optionList($("y-column"), columns, settings.y ?? numeric[1] ?? Math.min(1, columns.length - 1));
        optionList($("label-column"), [["", "(row number)"], ...columns], settings.label ?? "");
        if (settings.period !== undefined) $("period").value = String(settings.period);
        $("source-name").textContent = `${name}: ${table.rows.length} rows of data, ${table.names.length} columns ` +
            `(${table.delimiter} separated${table.header ? ", with a header row" : ""}).`;
        $("controls").hidden = false;
        update();
    }

    function update() {
        if (!table) return;
        try {
            render();
            showMessage("");
        } catch (error) {
            showMessage(error.message);
            $("window-result").hidden = $("rolling-result").hidden = true;
        }
    }

    function render() {
        const xColumn = Number($("x-column").value), yColumn = Number($("y-column").value);
        const labelColumn = $("label-column").value === "" ? null : Number($("label-column").value);
        const x = columnValues(table, xColumn), y = columnValues(table, yColumn);
        const length = x.length;
        const shape = {
            period: integerField("period", length),
            shift: integerField("shift", 0),
            xForward: !$("x-backward").checked,
            yForward: !$("y-backward").checked,
        };
        const {kinds, cells} = selectedCells();
        if (cells.length === 0) throw new Error("choose at least one measure and an output that it has");
        if (length <= 5) throw new Error(`${length} rows of data: the measures need at least 6`);
        if (shape.shift >= length) throw new Error(`shift ${shape.shift} is past the last row (${length - 1})`);
        const labels = labelColumn === null ? null : table.rows.map((row) => row.fields[labelColumn] ?? "");
        const options = {period: shape.period, xForward: shape.xForward, yForward: shape.yForward};

        // One window: a table, one row per measure and one column per output.
        const w = windowOf(length, shape);
        const rowText = (index) => (labels ? `${index} (${labels[index]})` : String(index));
        const describe = (axis, first, last, forward) =>
            `${axis} rows ${rowText(first)} to ${rowText(last)} (${forward ? "forward" : "backward"})`;
        $("window").textContent = `n = ${w.n} (shift ${shape.shift}, period ${shape.period}); ` +
            (w.n >= 1 ? `${describe("x", w.xFirst, w.xLast, shape.xForward)}, ${describe("y", w.yFirst, w.yLast, shape.yForward)}` : "no pairs") +
            (w.guarded ? ": too short, every value is the guard result" : "") +
            `. x: column ${columnLabel(table, xColumn)}, y: column ${columnLabel(table, yColumn)}; rows count from 0.`;
        const head = document.createElement("tr");
        head.append(cellElement("th", "measure"), ...kinds.map((k) => cellElement("th", k.name)));
        const body = [head];
        for (const measure of MEASURES) {
            if (!cells.some((c) => c.measure === measure)) continue;
            const tr = document.createElement("tr");
            tr.append(cellElement("th", measure.name));
            for (const kind of kinds) {
                if (!kind.measures.includes(measure.key)) {
                    const td = cellElement("td", "-");
                    td.className = "missing";
                    tr.append(td);
                    continue;
                }
                const value = duostat[measure.key](x, y, {...options, shift: shape.shift, output: kind.number});
                const td = cellElement("td", shortestText(value));
                td.dataset.cell = `${measure.name}.${kind.name}`;
                td.dataset.bits = bitsOf(value);
                tr.append(td);
            }
            body.push(tr);
        }
        $("table").replaceChildren(...body);
        $("window-result").hidden = false;

        // Every position from the shift on: the CSV and the chart.
        const columnsOfValues = cells.map((cell) =>
            duostat.rolling(x, y, shape.period, {measure: cell.measure.key, output: cell.kind.number,
                                                 xForward: shape.xForward, yForward: shape.yForward}));
        const rows = [];
        for (let shift = shape.shift; shift < length; ++shift) {
            rows.push({shift, window: windowOf(length, {...shape, shift}), values: columnsOfValues.map((v) => v[shift])});
        }
        rollingCsv = renderCsv(cells, rows);
        const link = $("download");
        if (link.href.startsWith("blob:")) URL.revokeObjectURL(link.href);
        link.href = URL.createObjectURL(new Blob([rollingCsv], {type: "text/csv"}));
        link.download = `${sourceName.replace(/\.[^.]*$/, "") || "duostat"}-rolling.csv`;
        $("rolling-first").textContent = String(shape.shift);
        $("chart").replaceChildren(renderChart(cells, rows, shape, labels, length));
        $("rolling-result").hidden = false;
    }

    function cellElement(tag, text) {
        const element = document.createElement(tag);
        element.textContent = text;
        return element;
    }

    // The program's rolling CSV, column for column.
    function renderCsv(cells, rows) {
        const lines = [["shift", "n", "x_first", "x_last", "y_first", "y_last", ...cells.map((c) => c.name)].join(",")];
        for (const row of rows) {
            const w = row.window;
            lines.push([row.shift, w.n, w.xFirst, w.xLast, w.yFirst, w.yLast, ...row.values.map(shortestText)].join(","));
        }
        return lines.join("\n") + "\n";
    }

    // ---- The chart: one panel per cell, shift on the horizontal axis with
    // shift 0 (the window at the reference end) at the right. Guarded
    // positions are left out; positions whose window is shorter than the
    // period (the far end) are drawn apart, dashed on a shaded band;
    // non-finite values break the line.

    const SVG = "http://www.w3.org/2000/svg";
    const WIDTH = 900, PANEL = 230, HEAD = 34, LEFT = 90, RIGHT = WIDTH - 24, TOP = 30, BOTTOM = 176;

    function svgElement(name, attributes, text) {
        const element = document.createElementNS(SVG, name);
        for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
        if (text !== undefined) element.textContent = text;
        return element;
    }

    function niceStep(rough) {
        const power = Math.pow(10, Math.floor(Math.log10(rough)));
        const fraction = rough / power;
        return (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * power;
    }

    function valueScale(low, high) {
        if (low === high) {
            const spread = low === 0 ? 1 : Math.abs(low) * 0.5;
            low -= spread;
            high += spread;
        }
        const range = high - low;
        if (!Number.isFinite(range)) return {low, high, ticks: [low, high]};
        const step = niceStep(range / 4);
        const scale = {low: Math.floor(low / step) * step, high: Math.ceil(high / step) * step, ticks: []};
        for (let i = 0; i <= 100; ++i) {
            let tick = scale.low + i * step;
            if (tick > scale.high + step * 1e-9) break;
            if (Math.abs(tick) < step * 1e-9) tick = 0;
            scale.ticks.push(tick);
        }
        return scale;
    }

    function renderChart(cells, rows, shape, labels, length) {
        const height = HEAD + PANEL * cells.length;
        const svg = svgElement("svg", {xmlns: SVG, width: WIDTH, height, viewBox: `0 0 ${WIDTH} ${height}`,
                                       "font-family": "sans-serif"});
        svg.append(svgElement("rect", {x: 0, y: 0, width: WIDTH, height, fill: "white"}));
        svg.append(svgElement("text", {x: WIDTH / 2, y: 22, "text-anchor": "middle", "font-size": 14, "font-weight": "bold"},
                              `${sourceName}: period ${shape.period}, x ${shape.xForward ? "forward" : "backward"}, ` +
                              `y ${shape.yForward ? "forward" : "backward"}`));
        const computed = rows.filter((row) => !row.window.guarded);
        const minShift = computed.length ? computed[0].shift : 0;
        const maxShift = computed.length ? computed[computed.length - 1].shift : 0;
        const plotWidth = RIGHT - LEFT;
        const xOf = (shift) => (maxShift === minShift ? LEFT + plotWidth / 2
                                : RIGHT - plotWidth * (shift - minShift) / (maxShift - minShift));
        const full = (row) => row.window.n >= shape.period;
        const firstShort = computed.find((row) => !full(row));

        cells.forEach((cell, c) => {
            const top = HEAD + PANEL * c, plotTop = top + TOP, plotBottom = top + BOTTOM;
            const g = svgElement("g", {class: "panel", id: cell.name});
            g.append(svgElement("text", {x: LEFT, y: top + 20, "font-size": 13, "font-weight": "bold"},
                                `${cell.measure.name}: ${cell.kind.name}`));
            g.append(svgElement("rect", {class: "plot-area", x: LEFT, y: plotTop, width: plotWidth,
                                         height: plotBottom - plotTop, fill: "#fafafa"}));
            if (firstShort) {
                // The band of short windows: from the first of them to the far end.
                const left = LEFT, right = computed.length > 1 ? xOf(firstShort.shift) : RIGHT;
                g.append(svgElement("rect", {class: "short-windows", x: left, y: plotTop, width: Math.max(0, right - left),
                                             height: plotBottom - plotTop, fill: "#fdf0e0"}));
                g.append(svgElement("text", {x: left + 6, y: plotBottom - 6, "font-size": 11, fill: "#a85d00"},
                                    `n < ${shape.period}: shorter windows at the far end`));
            }
            const finite = computed.map((row) => row.values[c]).filter(Number.isFinite);
            if (finite.length === 0) {
                g.append(svgElement("text", {x: (LEFT + RIGHT) / 2, y: (plotTop + plotBottom) / 2, "text-anchor": "middle",
                                             "font-size": 12}, "no finite value at any position"));
            } else {
                const scale = valueScale(Math.min(...finite), Math.max(...finite));
                const yOf = (v) => plotBottom - (plotBottom - plotTop) *
                    ((0.5 * v - 0.5 * scale.low) / (0.5 * scale.high - 0.5 * scale.low));
                for (const tick of scale.ticks) {
                    const y = yOf(tick);
                    g.append(svgElement("line", {class: "grid", x1: LEFT, y1: y, x2: RIGHT, y2: y, stroke: "#e4e4e4"}));
                    g.append(svgElement("line", {class: "tick", x1: LEFT - 5, y1: y, x2: LEFT, y2: y, stroke: "black"}));
                    g.append(svgElement("text", {x: LEFT - 8, y: y + 4, "text-anchor": "end", "font-size": 11},
                                        formatG(tick, 6)));
                }
                // Left to right is the far end to the reference end: shift falling.
                // Each run of finite values becomes polylines, split where the
                // windows become shorter than the period; the short part is
                // joined to the first full position so the line stays whole.
                let points = [], short = null, lastPoint = null;
                const flush = () => {
                    if (points.length > 0) {
                        const attributes = {class: short ? "values short" : "values", fill: "none",
                                            stroke: short ? "#d9822b" : "#1f5fbf", "stroke-width": 1.5,
                                            points: points.join(" ")};
                        if (short) attributes["stroke-dasharray"] = "5 3";
                        g.append(svgElement("polyline", attributes));
                    }
                    points = [];
                };
                for (let i = computed.length - 1; i >= 0; --i) {
                    const row = computed[i], v = row.values[c];
                    if (!Number.isFinite(v)) {
                        flush();
                        short = null;
                        continue;
                    }
                    const point = `${xOf(row.shift).toFixed(2)},${yOf(v).toFixed(2)}`;
                    const isShort = !full(row);
                    if (short !== null && short !== isShort) {
                        flush();
                        points.push(lastPoint);  // continue from where the other part ended
                    }
                    short = isShort;
                    points.push(point);
                    lastPoint = point;
                }
                flush();
                for (const row of computed) {
                    const v = row.values[c];
                    if (computed.length <= 60 && Number.isFinite(v)) {
                        g.append(svgElement("circle", {class: full(row) ? "point" : "point short", cx: xOf(row.shift).toFixed(2),
                                                       cy: yOf(v).toFixed(2), r: 2.5,
                                                       fill: full(row) ? "#1f5fbf" : "#d9822b"}));
                    }
                }
            }
            // Horizontal ticks at round shifts, with the reference row's label.
            if (computed.length > 0) {
                const span = maxShift - minShift;
                const step = span === 0 ? 1 : Math.max(1, niceStep(span / 8));
                for (let s = Math.ceil(minShift / step) * step; s <= maxShift; s += step) {
                    const x = xOf(s);
                    g.append(svgElement("line", {class: "tick", x1: x, y1: plotBottom, x2: x, y2: plotBottom + 5, stroke: "black"}));
                    g.append(svgElement("text", {x, y: plotBottom + 17, "text-anchor": "middle", "font-size": 11}, String(s)));
                    if (labels) {
                        const row = shape.xForward ? s : length - 1 - s;
                        g.append(svgElement("text", {x, y: plotBottom + 29, "text-anchor": "middle", "font-size": 10,
                                                     fill: "#555"}, labels[row]));
                    }
                }
            }
            g.append(svgElement("line", {class: "axis", x1: LEFT, y1: plotBottom, x2: RIGHT, y2: plotBottom, stroke: "black"}));
            g.append(svgElement("line", {class: "axis", x1: LEFT, y1: plotTop, x2: LEFT, y2: plotBottom, stroke: "black"}));
            g.append(svgElement("text", {x: (LEFT + RIGHT) / 2, y: plotBottom + (labels ? 44 : 34), "text-anchor": "middle",
                                         "font-size": 11},
                                "shift: positions from the reference end (the newest window at the right)"));
            const middle = (plotTop + plotBottom) / 2;
            g.append(svgElement("text", {x: 26, y: middle, "text-anchor": "middle", "font-size": 11,
                                         transform: `rotate(-90 26 ${middle})`}, cell.kind.name));
            svg.append(g);
        });
        return svg;
    }

    // ---- Wiring.

    function readFile(file) {
        const reader = new FileReader();
        reader.onload = () => loadText(String(reader.result), file.name, {});
        reader.onerror = () => showMessage(`${file.name}: cannot be read`);
        reader.readAsText(file);
    }

    function loadSample() {
        // Set I of the quartet over windows of 6 rows: the table of the first
        // window and a chart with both full and shorter windows.
        loadText(DUOSTAT_SAMPLE.text, DUOSTAT_SAMPLE.name, {period: 6});
    }

    function start() {
        const outputs = $("outputs");
        for (const kind of OUTPUT_KINDS) {
            const label = document.createElement("label");
            const box = document.createElement("input");
            box.type = "checkbox";
            box.name = "output";
            box.value = kind.name;
            box.checked = kind.name === "Coefficient" || kind.name === "Significance";
            label.append(box, ` ${kind.name}`);
            outputs.append(label);
        }
        $("controls").addEventListener("input", update);
        $("controls").addEventListener("change", update);
        $("controls").addEventListener("submit", (event) => event.preventDefault());
        $("file").addEventListener("change", () => {
            if ($("file").files.length > 0) readFile($("file").files[0]);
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
            if (event.dataTransfer.files.length > 0) readFile(event.dataTransfer.files[0]);
        });
        if (new URLSearchParams(location.search).has("sample")) loadSample();
        document.documentElement.dataset.ready = "true";
    }

    // For the page's test: what the download link offers.
    window.duostatPage = {rollingCsv: () => rollingCsv, shortestText};

    function begin() {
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

    if (typeof duostat !== "undefined" && typeof DUOSTAT_SAMPLE !== "undefined") {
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
