// The page's live demo: a simulated feed (a pair of random walks, one row
// every few milliseconds) that the worker generates and pushes row by row
// into a stream of the package (duostat.Stream), charted here as the rows
// and their values arrive. This thread only keeps the rows and draws, at
// most once a frame.
//
// duostatLive(post) sets up the demo's controls; `post` sends a message to
// the page's worker. The page hands it the worker's answers whose type
// starts with "live" (answer).
function duostatLive(post) {
    "use strict";
    const $ = (id) => document.getElementById(id);
    const SVG = "http://www.w3.org/2000/svg";
    const WIDTH = 900, HEIGHT = 260, LEFT = 44, RIGHT = 884, TOP = 10, MIDDLE = 120, BOTTOM = 250;
    const SHOWN = 600;      // rows on the chart: the newest
    const KEPT = 200000;    // rows kept for the page's test (its check against rolling)
    const EVERY_MS = 4;     // one row of the feed every 4 ms

    let running = false;
    let xs = [], ys = [], values = [];
    let messages = 0;
    let drawing = false;
    let options = null;   // {measure, period} of the run

    const element = (name, attributes) => {
        const node = document.createElementNS(SVG, name);
        for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
        return node;
    };

    // A polyline of `series` (the newest SHOWN) between `top` and `bottom`,
    // from `low` to `high` (NaN breaks the line).
    function line(series, low, high, top, bottom, colour) {
        const first = Math.max(0, series.length - SHOWN);
        const step = (RIGHT - LEFT) / (SHOWN - 1);
        const group = element("g", {});
        let points = [];
        const flush = () => {
            if (points.length > 1) {
                group.append(element("polyline", {points: points.join(" "), fill: "none", stroke: colour,
                                                  "stroke-width": 1.5, class: "live-line"}));
            }
            points = [];
        };
        for (let i = first; i < series.length; ++i) {
            const v = series[i];
            if (!Number.isFinite(v)) {
                flush();
                continue;
            }
            const px = LEFT + (i - first) * step;
            const py = high === low ? (top + bottom) / 2 : bottom - ((v - low) / (high - low)) * (bottom - top);
            points.push(`${px.toFixed(1)},${py.toFixed(1)}`);
        }
        flush();
        return group;
    }

    function label(text, x, y, anchor = "end") {
        const node = element("text", {x, y, "text-anchor": anchor, "font-size": 11});
        node.textContent = text;
        return node;
    }

    function draw() {
        drawing = false;
        const svg = element("svg", {xmlns: SVG, width: WIDTH, height: HEIGHT, viewBox: `0 0 ${WIDTH} ${HEIGHT}`});
        svg.append(element("rect", {x: 0, y: 0, width: WIDTH, height: HEIGHT, fill: "white"}));
        // Above: both walks, each on its own scale over the rows shown.
        const shown = (series) => series.slice(Math.max(0, series.length - SHOWN));
        for (const [series, colour] of [[xs, "#1f5fa8"], [ys, "#c0641a"]]) {
            const part = shown(series);
            svg.append(line(series, Math.min(...part), Math.max(...part), TOP, MIDDLE - 10, colour));
        }
        svg.append(label("x, y", LEFT - 6, TOP + 10));
        // Below: the measure over the window ending at each row, -1 to 1.
        for (const v of [-1, 0, 1]) {
            const y = BOTTOM - ((v + 1) / 2) * (BOTTOM - MIDDLE);
            svg.append(element("line", {x1: LEFT, x2: RIGHT, y1: y, y2: y, stroke: "#ccd", "stroke-width": 1}));
            svg.append(label(String(v), LEFT - 6, y + 4));
        }
        svg.append(line(values, -1, 1, MIDDLE, BOTTOM, "#222"));
        $("live-chart").replaceChildren(svg);
        const newest = values.length === 0 ? NaN : values[values.length - 1];
        $("live-status").textContent = `${xs.length.toLocaleString("en")} rows; ${options.measure} over the last ` +
            `${options.period} rows: ${Number.isNaN(newest) ? "no value yet" : newest.toFixed(4)}`;
        $("live-status").dataset.rows = String(xs.length);
    }

    function later() {
        if (drawing) return;
        drawing = true;
        requestAnimationFrame(draw);
    }

    function start() {
        const period = Number($("live-period").value);
        options = {measure: $("live-measure").value, period};
        xs = [];
        ys = [];
        values = [];
        messages = 0;
        running = true;
        $("live-toggle").textContent = "Stop";
        $("live-message").hidden = true;
        document.documentElement.dataset.live = "running";
        post({type: "live-start", measure: options.measure, period, every: EVERY_MS});
    }

    function stop() {
        post({type: "live-stop"});
    }

    function ended(text) {
        running = false;
        $("live-toggle").textContent = "Start";
        if (text !== undefined) {
            $("live-message").textContent = text;
            $("live-message").hidden = false;
        }
        document.documentElement.dataset.live = "stopped";
    }

    function answer(message) {
        if (message.type === "live") {
            if (!running) return;
            ++messages;
            for (let i = 0; i < message.xs.length; ++i) {
                xs.push(message.xs[i]);
                ys.push(message.ys[i]);
                values.push(message.values[i]);
            }
            if (xs.length > KEPT) {
                const extra = xs.length - KEPT;
                xs.splice(0, extra);
                ys.splice(0, extra);
                values.splice(0, extra);
            }
            later();
        } else if (message.type === "live-stopped") {
            if (options !== null) draw();
            ended();
        } else if (message.type === "live-error") {
            ended(message.message);
        }
    }

    $("live-toggle").addEventListener("click", () => (running ? stop() : start()));
    // A change of measure or period while the feed runs starts it afresh.
    for (const id of ["live-measure", "live-period"]) {
        $(id).addEventListener("change", () => running && start());
    }
    document.documentElement.dataset.live = "stopped";

    // For the page's test: what arrived, to set against rolling().
    return {answer, rows: () => ({xs: xs.slice(), ys: ys.slice(), values: values.slice(), messages, options})};
}
