// The page's charts, drawn as SVG from what the worker reduced: per panel
// the least, greatest and mean value of each pixel column. Time runs left to
// right; the label column gives the ticks, which never meet or leave the
// chart; a band of least to greatest with the mean's line through it where
// a pixel column holds several rows; values outside a robust scale are
// clipped to its edge and marked; notes stand above the plot, never on it.
"use strict";

const duostatCharts = (function () {
    const SVG = "http://www.w3.org/2000/svg";
    // A chart is as wide as its box, from NARROWEST (a phone's screen) to
    // WIDEST; the worker reduces the rows to the plot's width in pixels.
    const NARROWEST = 320, WIDEST = 900, LEFT = 70, MARGIN_RIGHT = 30;
    const PLOT = 140, FOOT = 34;
    // Below NARROW a panel's note has a line of its own under the title.
    const NARROW = 600;
    let WIDTH = WIDEST, RIGHT = WIDTH - MARGIN_RIGHT, PLOT_WIDTH = RIGHT - LEFT;
    let HEAD = 26, PANEL = HEAD + PLOT + FOOT;

    // The chart's width for a box `available` pixels wide.
    const chartWidth = (available) => Math.round(Math.max(NARROWEST, Math.min(WIDEST, available || WIDEST)));

    // The plot's width, in pixels, of a chart in a box `available` pixels wide.
    const plotWidth = (available) => chartWidth(available) - LEFT - MARGIN_RIGHT;

    // Sets the geometry of the chart about to be drawn.
    function frame(width, noteLines = 0) {
        WIDTH = width;
        RIGHT = WIDTH - MARGIN_RIGHT;
        PLOT_WIDTH = RIGHT - LEFT;
        HEAD = WIDTH < NARROW ? 28 + 14 * noteLines : 26;
        PANEL = HEAD + PLOT + FOOT;
    }

    // What a panel's note says: the shading, the values past the scale, the
    // rows a pixel column holds.
    function notesOf(view, p) {
        const notes = [];
        if (view.short.length > 0) notes.push(`shaded: fewer than ${view.period} ${view.shortOf}`);
        const span = view.to - view.from + 1;
        if (p.unexplained > 0) notes.push(`${p.unexplained.toLocaleString("en")} more without this output`);
        if (p.scale !== null) {
            if (p.scale.log) notes.push("log scale; p = 0 at the bottom");
            if (p.scale.robust) notes.push(`${p.clipped.toLocaleString("en")} past the scale (red marks)`);
            if (span > view.columns) notes.push(`${Math.round(span / view.columns).toLocaleString("en")} rows a pixel: range and mean`);
        }
        return notes;
    }
    const CHAR = 7;  // at most this many pixels a character at 11 px

    function element(name, attributes, text) {
        const node = document.createElementNS(SVG, name);
        for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
        if (text !== undefined) node.textContent = text;
        return node;
    }

    function niceStep(rough) {
        const power = Math.pow(10, Math.floor(Math.log10(rough)));
        const fraction = rough / power;
        return (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * power;
    }

    // Round ticks inside low .. high, at least four of them, so that they
    // cover the range (a step of 1 over -0.89 .. 1.09 would label only 0
    // and 1): the largest step of 1, 2 or 5 times a power of ten that
    // gives four.
    function valueTicks(low, high) {
        const at = (step) => {
            const ticks = [];
            for (let k = Math.ceil(low / step); k * step <= high + step * 1e-9 && ticks.length < 12; ++k) {
                ticks.push(k === 0 ? 0 : k * step);
            }
            return ticks;
        };
        let step = niceStep((high - low) / 4);
        let ticks = at(step);
        while (ticks.length < 4) {
            const power = Math.pow(10, Math.floor(Math.log10(step) + 1e-9));
            const leading = Math.round(step / power);
            step = leading === 1 ? power / 2 : leading === 2 ? power : 2 * power;
            ticks = at(step);
        }
        return ticks;
    }

    // Ticks of a log scale (powers of ten, as exponents): whole steps, at
    // most six of them.
    function logTicks(low, high) {
        const step = Math.max(1, Math.ceil((high - low) / 5));
        const ticks = [];
        for (let k = Math.ceil(low / step) * step; k <= high; k += step) ticks.push(k);
        return ticks;
    }

    function tickText(value, log = false) {
        if (log) return value === 0 ? "1" : `1e${value}`;
        return Number(value.toPrecision(6)).toString();
    }

    // The x of time position t (the middle of its share of the width).
    function xScale(view) {
        const span = view.to - view.from + 1;
        return (t) => LEFT + ((t - view.from + 0.5) * PLOT_WIDTH) / span;
    }

    // The time axis: ticks from the worker, their labels moved inside the
    // chart at its edges and left out where one would meet the one before.
    function timeAxis(g, view, bottom) {
        const xOf = xScale(view);
        let right = -Infinity;
        for (const tick of view.ticks) {
            const x = xOf(tick.t);
            const half = (CHAR * tick.text.length) / 2;
            const middle = Math.min(Math.max(x, half + 2), WIDTH - half - 2);
            if (middle - half < right + 8) continue;
            right = middle + half;
            g.append(element("line", {class: "tick", x1: x, y1: bottom, x2: x, y2: bottom + 5, stroke: "black"}));
            g.append(element("text", {class: "tick-label", x: middle, y: bottom + 17, "text-anchor": "middle",
                                      "font-size": 11}, tick.text));
        }
    }

    function panel(view, p, index, context) {
        const top = PANEL * index, plotTop = top + HEAD, plotBottom = plotTop + PLOT;
        const g = element("g", {class: "panel", id: `${context.measureName(p.measure)}.${context.outputName(p.output)}`});
        const notes = notesOf(view, p);
        g.append(element("rect", {class: "plot-area", x: LEFT, y: plotTop, width: PLOT_WIDTH, height: PLOT,
                                  fill: "#fafafa"}));
        const span = view.to - view.from + 1;
        // Columns holding a value computed from fewer pairs than the period.
        for (const [first, end] of view.short) {
            const x = LEFT + (first * PLOT_WIDTH) / view.columns;
            g.append(element("rect", {class: "short-windows", x, y: plotTop,
                                      width: Math.max(1, ((end - first) * PLOT_WIDTH) / view.columns), height: PLOT,
                                      fill: "#fdf0e0"}));
        }
        if (p.scale === null) {
            g.append(element("text", {x: (LEFT + RIGHT) / 2, y: (plotTop + plotBottom) / 2, "text-anchor": "middle",
                                      "font-size": 12}, "no finite value in these rows"));
        } else {
            let {low, high} = p.scale;
            if (low === high) {
                const spread = low === 0 ? 1 : Math.abs(low) * 0.5;
                low -= spread;
                high += spread;
            }
            const yOf = (v) => plotBottom - (PLOT * (Math.min(Math.max(v, low), high) - low)) / (high - low);
            const log = p.scale.log === true;
            for (const tick of log ? logTicks(low, high) : valueTicks(low, high)) {
                const y = yOf(tick);
                g.append(element("line", {class: "grid", x1: LEFT, y1: y, x2: RIGHT, y2: y, stroke: "#e4e4e4"}));
                g.append(element("line", {class: "tick", x1: LEFT - 5, y1: y, x2: LEFT, y2: y, stroke: "black"}));
                g.append(element("text", {class: "value-tick", x: LEFT - 8, y: y + 4, "text-anchor": "end", "font-size": 11},
                                 tickText(tick, log)));
            }
            const columnX = (c) => LEFT + ((c + 0.5) * PLOT_WIDTH) / view.columns;
            const several = span > view.columns;
            // The band, one closed path per run of columns with values.
            if (several) {
                let d = "";
                for (let c = 0; c < view.columns;) {
                    if (Number.isNaN(p.least[c])) {
                        ++c;
                        continue;
                    }
                    let end = c;
                    while (end < view.columns && !Number.isNaN(p.least[end])) ++end;
                    const upper = [], lower = [];
                    for (let k = c; k < end; ++k) {
                        upper.push(`${columnX(k).toFixed(1)},${yOf(p.greatest[k]).toFixed(1)}`);
                        lower.push(`${columnX(k).toFixed(1)},${yOf(p.least[k]).toFixed(1)}`);
                    }
                    d += `M${upper.join("L")}L${lower.reverse().join("L")}Z`;
                    c = end;
                }
                if (d) g.append(element("path", {class: "band", d, fill: "#b9cff0", stroke: "#b9cff0", "stroke-width": 1}));
            }
            // The line through it: each column's mean (its one value when a
            // column holds one row), broken where a column has none.
            // A value between two gaps is a dot of its own.
            let points = [];
            const flush = () => {
                if (points.length === 1 && span > 60) {
                    const [cx, cy] = points[0].split(",");
                    g.append(element("circle", {class: "lone", cx, cy, r: 2, fill: "#1f5fbf"}));
                } else if (points.length > 0) {
                    g.append(element("polyline", {class: "values", fill: "none", stroke: "#1f5fbf", "stroke-width": 1.5,
                                                  points: points.join(" ")}));
                }
                points = [];
            };
            for (let c = 0; c < view.columns; ++c) {
                if (Number.isNaN(p.mean[c])) {
                    flush();
                    continue;
                }
                points.push(`${columnX(c).toFixed(1)},${yOf(p.mean[c]).toFixed(1)}`);
            }
            flush();
            if (span <= 60) {
                for (let c = 0; c < view.columns; ++c) {
                    if (Number.isNaN(p.mean[c])) continue;
                    g.append(element("circle", {class: "point", cx: columnX(c).toFixed(1), cy: yOf(p.mean[c]).toFixed(1),
                                                r: 2.5, fill: "#1f5fbf"}));
                }
            }
            // Marks where a column reaches past the scale.
            if (p.scale.robust) {
                for (let c = 0; c < view.columns; ++c) {
                    const x = columnX(c);
                    if (p.greatest[c] > p.scale.high) {
                        g.append(element("path", {class: "clipped", d: `M${x - 3},${plotTop + 6}L${x + 3},${plotTop + 6}L${x},${plotTop}Z`,
                                                  fill: "#c0392b"}));
                    }
                    if (p.least[c] < p.scale.low) {
                        g.append(element("path", {class: "clipped", d: `M${x - 3},${plotBottom - 6}L${x + 3},${plotBottom - 6}L${x},${plotBottom}Z`,
                                                  fill: "#c0392b"}));
                    }
                }
            }
        }
        const what = context.outputNote(p.measure, p.output);
        g.append(element("text", {class: "title", x: LEFT, y: top + 17, "font-size": 13, "font-weight": "bold"},
                             `${context.measureName(p.measure)}: ${context.outputName(p.output)}${what ? ` (${what})` : ""}`));
        // Beside the title; on a narrow chart a line each under it.
        if (WIDTH >= NARROW) {
            g.append(element("text", {class: "note", x: RIGHT, y: top + 17, "text-anchor": "end", "font-size": 11,
                                      fill: "#555"}, notes.join("; ")));
        } else {
            const note = element("text", {class: "note", x: RIGHT, y: top + 17, "text-anchor": "end", "font-size": 11,
                                          fill: "#555"});
            notes.forEach((line, i) => note.append(element("tspan", {x: RIGHT, y: top + 34 + 14 * i}, line)));
            g.append(note);
        }
        timeAxis(g, view, plotBottom);
        g.append(element("line", {class: "axis", x1: LEFT, y1: plotBottom, x2: RIGHT, y2: plotBottom, stroke: "black"}));
        g.append(element("line", {class: "axis", x1: LEFT, y1: plotTop, x2: LEFT, y2: plotBottom, stroke: "black"}));
        // Where a drag starts a range.
        g.append(element("rect", {class: "drag-area", x: LEFT, y: plotTop, width: PLOT_WIDTH, height: PLOT,
                                  fill: "transparent", "data-top": plotTop}));
        return g;
    }

    // Every panel of a view, with dragging across one to choose rows.
    function panels(view, context) {
        frame(view.width + LEFT + MARGIN_RIGHT, Math.max(0, ...view.panels.map((p) => notesOf(view, p).length)));
        const height = PANEL * view.panels.length + 20;
        const svg = element("svg", {xmlns: SVG, width: WIDTH, height, viewBox: `0 0 ${WIDTH} ${height}`,
                                    "font-family": "sans-serif"});
        svg.append(element("rect", {x: 0, y: 0, width: WIDTH, height, fill: "white"}));
        view.panels.forEach((p, i) => svg.append(panel(view, p, i, context)));
        svg.append(element("text", {x: (LEFT + RIGHT) / 2, y: height - 6, "text-anchor": "middle", "font-size": 11},
                           `${context.axisName}: oldest at the left, newest at the right`));
        const span = view.to - view.from + 1;
        const timeAt = (x) => view.from + Math.floor(((x - LEFT) * span) / PLOT_WIDTH);
        let start = null, band = null;
        const pointer = (event) => {
            const box = svg.getBoundingClientRect();
            return ((event.clientX - box.left) * WIDTH) / box.width;
        };
        svg.addEventListener("pointerdown", (event) => {
            if (!event.target.classList.contains("drag-area")) return;
            start = Math.min(Math.max(pointer(event), LEFT), RIGHT);
            const top = Number(event.target.dataset.top);
            band = element("rect", {class: "selection", x: start, y: top, width: 0, height: PLOT, fill: "rgba(31,95,191,0.15)"});
            event.target.parentNode.append(band);
            svg.setPointerCapture(event.pointerId);
        });
        svg.addEventListener("pointermove", (event) => {
            if (start === null) return;
            const x = Math.min(Math.max(pointer(event), LEFT), RIGHT);
            band.setAttribute("x", Math.min(start, x));
            band.setAttribute("width", Math.abs(x - start));
        });
        svg.addEventListener("pointerup", (event) => {
            if (start === null) return;
            const x = Math.min(Math.max(pointer(event), LEFT), RIGHT);
            const a = Math.min(start, x), b = Math.max(start, x);
            start = null;
            band.remove();
            if (b - a >= 4) context.onRange(timeAt(a), Math.min(view.to, timeAt(b)));
        });
        return svg;
    }

    // A colour for a coefficient: blue for -1, white for 0, red for 1.
    function colour(value) {
        if (!Number.isFinite(value)) return "#d0d0d0";
        const v = Math.max(-1, Math.min(1, value));
        const mix = (a, b, f) => Math.round(a + (b - a) * f);
        const [r, g, b] = v < 0 ? [mix(255, 33, -v), mix(255, 102, -v), mix(255, 172, -v)]
                                : [mix(255, 178, v), mix(255, 24, v), mix(255, 43, v)];
        return `rgb(${r},${g},${b})`;
    }

    // The matrix as coloured cells with the columns' names; a click on a
    // cell calls onPick(a, b) with the two columns' numbers in the file.
    function heatmap(data, context) {
        frame(chartWidth(context.width));
        const k = data.names.length;
        const longest = Math.max(...data.names.map((name) => name.length), 1);
        const margin = Math.min(160, CHAR * longest + 12);
        const cell = Math.max(8, Math.min(48, Math.floor((WIDTH - margin - 140) / k)));
        const width = margin + cell * k + 140, height = margin + Math.max(cell * k, 185) + 10;
        const svg = element("svg", {xmlns: SVG, width, height, viewBox: `0 0 ${width} ${height}`, "font-family": "sans-serif"});
        svg.append(element("rect", {x: 0, y: 0, width, height, fill: "white"}));
        const fits = (name) => name.length * CHAR <= margin - 8;
        const shortName = (name) => (fits(name) ? name : `${name.slice(0, Math.max(1, Math.floor((margin - 8) / CHAR) - 1))}…`);
        const size = Math.min(11, cell - 1);
        data.names.forEach((name, i) => {
            const middle = margin + cell * i + cell / 2;
            if (size >= 7) {
                svg.append(element("text", {x: margin - 6, y: middle + size / 3, "text-anchor": "end", "font-size": size},
                                   shortName(name)));
                svg.append(element("text", {x: middle, y: margin - 6, "text-anchor": "start", "font-size": size,
                                            transform: `rotate(-60 ${middle} ${margin - 6})`}, shortName(name)));
            }
        });
        for (let a = 0; a < k; ++a) {
            for (let b = 0; b < k; ++b) {
                const value = data.matrix[a][b];
                const rect = element("rect", {class: "cell", x: margin + cell * b, y: margin + cell * a, width: cell - 1,
                                              height: cell - 1, fill: colour(value), "data-a": a, "data-b": b,
                                              "data-value": String(value)});
                rect.append(element("title", {}, `${data.names[a]} and ${data.names[b]}: ${context.text(value)}`));
                svg.append(rect);
                if (cell >= 36) {
                    svg.append(element("text", {x: margin + cell * b + cell / 2, y: margin + cell * a + cell / 2 + 4,
                                                "text-anchor": "middle", "font-size": 10, "pointer-events": "none",
                                                fill: Math.abs(value) > 0.6 ? "white" : "black"},
                                       Number.isFinite(value) ? value.toFixed(2) : "–"));
                }
            }
        }
        // The legend: -1 .. 1.
        const legendX = margin + cell * k + 30;
        for (let i = 0; i <= 40; ++i) {
            const v = 1 - i / 20;
            svg.append(element("rect", {x: legendX, y: margin + i * 4, width: 16, height: 4, fill: colour(v)}));
        }
        for (const v of [1, 0, -1]) {
            svg.append(element("text", {x: legendX + 22, y: margin + (1 - v) * 80 + 4, "font-size": 11}, String(v)));
        }
        svg.append(element("rect", {x: legendX, y: margin + 172, width: 16, height: 8, fill: colour(NaN)}));
        svg.append(element("text", {x: legendX + 22, y: margin + 180, "font-size": 11}, "none"));
        svg.addEventListener("click", (event) => {
            const target = event.target;
            if (!target.classList.contains("cell")) return;
            context.onPick(data.columns[Number(target.dataset.a)], data.columns[Number(target.dataset.b)]);
        });
        return svg;
    }

    // Adds each pair's p-value to the tips of a heatmap's cells.
    function heatmapP(svg, data, p, context) {
        for (const rect of svg.querySelectorAll("rect.cell")) {
            const a = Number(rect.dataset.a), b = Number(rect.dataset.b);
            if (a === b) continue;
            const title = rect.querySelector("title");
            title.textContent = `${data.names[a]} and ${data.names[b]}: ${context.text(data.matrix[a][b])}, ` +
                                `p = ${context.text(p[a][b])}`;
        }
    }

    return {panels, heatmap, heatmapP, plotWidth};
})();
