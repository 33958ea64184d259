// Opens the page in headless Chromium from disk (file://), as a user would,
// and checks that what it shows is what the native library computes: the
// table of one window bit for bit, and the rolling CSV character for
// character against the command-line program's. Keeps a screenshot.
//
// Usage: node page_test.mjs <built page folder> <native duostat program> <sample.csv> <screenshot.png>
//                            [<the page's source folder>]
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {mkdtempSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join, resolve} from "node:path";
import {pathToFileURL} from "node:url";
import puppeteer from "puppeteer-core";

const [pageFolder, cli, sample, screenshot, sourceFolder] = process.argv.slice(2).map((p) => resolve(p));
const pageUrl = pathToFileURL(join(pageFolder, "index.html")).href;

function bitsOf(value) {
    const view = new DataView(new ArrayBuffer(8));
    view.setFloat64(0, value);
    return view.getBigUint64(0).toString(16).padStart(16, "0");
}

function parseCliNumber(text) {
    return {nan: NaN, inf: Infinity, "-inf": -Infinity}[text] ?? Number(text);
}

// The program's table: "Measure.Output" -> bits of the value it prints,
// which is the shortest text that reads back to the library's double.
function nativeTable(args) {
    const lines = execFileSync(cli, args, {encoding: "utf8"}).split("\n");
    const start = lines.findIndex((line) => line.startsWith("measure "));
    const kinds = lines[start].trim().split(/\s+/).slice(1);
    const cells = {};
    for (const line of lines.slice(start + 1)) {
        if (line.trim() === "") continue;
        const [measure, ...values] = line.trim().split(/\s+/);
        values.forEach((text, k) => {
            if (text !== "-") cells[`${measure}.${kinds[k]}`] = bitsOf(parseCliNumber(text));
        });
    }
    return cells;
}

async function pageTable(page) {
    return page.$$eval("#table td[data-bits]", (cells) =>
        Object.fromEntries(cells.map((cell) => [cell.dataset.cell, cell.dataset.bits])));
}

async function setChecked(page, selector, checked) {
    for (const box of await page.$$(selector)) {
        if ((await box.evaluate((b) => b.checked)) !== checked) await box.click();
    }
}

const profile = mkdtempSync(join(tmpdir(), "duostat-page-chromium-"));
const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");  // Chromium refuses root otherwise
const browser = await puppeteer.launch({executablePath: "/usr/bin/chromium", headless: true, args, timeout: 30000});
try {
    const page = await browser.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    page.on("console", (message) => {
        if (message.type() === "error") problems.push(`console error: ${message.text()}`);
    });
    // Nothing may leave the page: every request is for the page's own files.
    page.on("request", (request) => {
        if (!/^(file|blob|data):/.test(request.url())) problems.push(`request to ${request.url()}`);
    });
    await page.setViewport({width: 1000, height: 900});

    // ?sample: the sample at once, without any interaction.
    await page.goto(`${pageUrl}?sample`, {waitUntil: "load"});
    await page.waitForSelector("#table td[data-bits]", {timeout: 10000});
    const sampleArgs = ["--period", "6", "--measure", "all"];
    assert.deepEqual(await pageTable(page), nativeTable([...sampleArgs, "--output", "Coefficient,Significance", sample]),
                     "the sample's table is the native library's");
    const panels = await page.$$eval("#chart svg g.panel", (gs) => gs.map((g) => g.id));
    assert.deepEqual(panels, ["Pearson.Coefficient", "Pearson.Significance", "Kendall.Coefficient",
                              "Kendall.Significance", "Spearman.Coefficient", "Spearman.Significance"]);
    // 11 rows, period 6: shifts 0-5 have full windows, 6-9 shorter ones
    // (drawn apart), 10 a single pair (the guard, left out). Pearson's
    // significance of the two pairs at shift 9 is a NaN, which is not drawn.
    const drawn = await page.$$eval("#chart g.panel", (gs) => gs.map((g) => [g.id, {
        full: g.querySelectorAll("circle.point:not(.short)").length,
        short: g.querySelectorAll("circle.point.short").length,
        shortLines: g.querySelectorAll("polyline.values.short").length,
        band: g.querySelectorAll("rect.short-windows").length,
    }]));
    for (const [id, panel] of drawn) {
        assert.deepEqual(panel, {full: 6, short: id === "Pearson.Significance" ? 3 : 4, shortLines: 1, band: 1}, id);
    }
    await page.screenshot({path: screenshot, fullPage: true});

    // Every output: the table and the rolling CSV against the program's.
    await setChecked(page, "input[name=output]", true);
    assert.deepEqual(await pageTable(page), nativeTable([...sampleArgs, "--output", "all", sample]),
                     "every output of the sample");
    const csv = await page.evaluate(() => window.duostatPage.rollingCsv());
    assert.equal(csv, execFileSync(cli, ["--rolling", ...sampleArgs, "--output", "all", sample], {encoding: "utf8"}),
                 "the rolling CSV is the program's");
    const href = await page.$eval("#download", (a) => a.href);
    assert.match(href, /^blob:/, "the CSV is offered as a download made in the page");

    // Without ?sample the page waits for a file; its button loads the sample.
    await page.goto(pageUrl, {waitUntil: "load"});
    await page.waitForFunction(() => document.documentElement.dataset.ready === "true");
    assert.equal(await page.$eval("#controls", (form) => form.checkVisibility()), false, "no controls before a file");
    assert.equal(await page.$("#table td"), null, "no table before a file");
    await page.click("#load-sample");
    await page.waitForSelector("#table td[data-bits]", {timeout: 10000});
    assert.deepEqual(await pageTable(page), nativeTable([...sampleArgs, "--output", "Coefficient,Significance", sample]),
                     "the sample loaded by its button");
    await setChecked(page, "input[name=output]", true);

    // A TSV file chosen by the user, other columns, both series backward,
    // a shift: the same as the program given the same file and options.
    const folder = mkdtempSync(join(tmpdir(), "duostat-page-file-"));
    const tsv = join(folder, "prices.tsv");
    const rows = ["day\tclose\tvolume"];
    for (let i = 0; i < 30; ++i) rows.push(`d${i}\t${(100 + 7 * Math.sin(i / 3) + i / 10).toFixed(2)}\t${1000 + ((i * 37) % 17) * 25}`);
    writeFileSync(tsv, rows.join("\n") + "\n");
    const input = await page.$("#file");
    await input.uploadFile(tsv);
    await page.waitForFunction(() => document.getElementById("source-name").textContent.startsWith("prices.tsv"));
    await page.select("#label-column", "0");
    await page.$eval("#period", (field) => { field.value = "10"; });
    await page.$eval("#shift", (field) => { field.value = "3"; field.dispatchEvent(new Event("input", {bubbles: true})); });
    await setChecked(page, "#x-backward, #y-backward", true);
    const fileArgs = ["--x", "close", "--y", "volume", "--period", "10", "--shift", "3", "--x-backward", "--y-backward",
                      "--measure", "all", "--output", "all"];
    assert.deepEqual(await pageTable(page), nativeTable([...fileArgs, tsv]), "the chosen file's table");
    assert.equal(await page.evaluate(() => window.duostatPage.rollingCsv()),
                 execFileSync(cli, ["--rolling", ...fileArgs, tsv], {encoding: "utf8"}), "the chosen file's CSV");
    const tickLabels = await page.$$eval("#chart g.panel:first-of-type text[fill='#555']", (ts) => ts.map((t) => t.textContent));
    // Backward: shift 5 is the window whose reference row is 29 - 5.
    assert.ok(tickLabels.includes("d24"), `the label column names the reference rows: ${tickLabels}`);
    rmSync(folder, {recursive: true, force: true});

    assert.deepEqual(problems, [], "no errors and no requests beyond the page's files");

    // The source tree's page finds the built library and sample (its own
    // folder lacks them, which the browser reports; nothing else is checked).
    if (sourceFolder) {
        const source = await browser.newPage();
        await source.goto(`${pathToFileURL(join(sourceFolder, "index.html")).href}?sample`, {waitUntil: "load"});
        await source.waitForSelector("#table td[data-bits]", {timeout: 10000});
        assert.deepEqual(await pageTable(source), nativeTable([...sampleArgs, "--output", "Coefficient,Significance", sample]),
                         "the source tree's page with the built library");
        await source.close();
    }
    console.log(`page test passed: sample and a chosen file match the native library; screenshot ${screenshot}`);
} finally {
    await browser.close();
    rmSync(profile, {recursive: true, force: true});
}
