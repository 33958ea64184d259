// Writes the package's two entry points around src/library.js, each with the
// bytes of duostat.wasm embedded, so that neither has to fetch a file (which
// a page opened from disk may not do):
//   index.js            the ES module (Node 18+, pages that import modules)
//   index.cjs           the CommonJS module (require("duostat")), which
//                       instantiates the module synchronously
//   duostat.browser.js  a classic script that defines the global `duostat`
//                       (and `duostatInstall`, which does)
//
// Usage: node assemble.mjs <duostat.wasm> <library.js> <output folder> <version>
import {readFileSync, writeFileSync} from "node:fs";
import {join} from "node:path";

const [wasmPath, libraryPath, outputFolder, version] = process.argv.slice(2);
const base64 = readFileSync(wasmPath).toString("base64");
const library = readFileSync(libraryPath, "utf8");
const head = `// duostat ${version}: generated from library.js with the bytes of duostat.wasm.\n`;

writeFileSync(join(outputFolder, "index.js"), `${head}
const DUOSTAT_WASM = "${base64}";
${library}
const duostat = duostatLibrary(duostatBytes(DUOSTAT_WASM));
await duostat.ready;

export const version = "${version}";
export const {ready, OUTPUTS, ENGINE_STATISTICS, LIBRARY_NAMES, MEASURE_NAMES, MISSING, RULES, GUARD_RESULTS, pearson, kendall, spearman, rolling,
              rollingSpan, rollingUsable, corr, rollingCorr, library, array, Stream} = duostat;
`);

// CommonJS cannot wait for a promise: the module is compiled and
// instantiated before require returns, which Node allows at any size.
writeFileSync(join(outputFolder, "index.cjs"), `${head}"use strict";
const DUOSTAT_WASM = "${base64}";
${library}
const duostat = duostatLibrary(duostatBytes(DUOSTAT_WASM), true);
const {ready, OUTPUTS, ENGINE_STATISTICS, LIBRARY_NAMES, MEASURE_NAMES, MISSING, RULES, GUARD_RESULTS, pearson, kendall, spearman,
       rolling, rollingSpan, rollingUsable, corr, rollingCorr, library, array, Stream} = duostat;
module.exports = {version: "${version}", ready, OUTPUTS, ENGINE_STATISTICS, LIBRARY_NAMES, MEASURE_NAMES, MISSING, RULES,
                  GUARD_RESULTS, pearson, kendall, spearman, rolling, rollingSpan, rollingUsable, corr, rollingCorr,
                  library, array, Stream};
`);

// The classic script keeps all of it in one function, duostatInstall(scope),
// which defines scope.duostat: a page can start a worker with the package
// from that function's source text (a Blob), which also works from disk.
writeFileSync(join(outputFolder, "duostat.browser.js"), `${head}
function duostatInstall(scope) {
"use strict";
const DUOSTAT_WASM = "${base64}";
${library}
scope.duostat = Object.assign(duostatLibrary(duostatBytes(DUOSTAT_WASM)), {version: "${version}"});
}
duostatInstall(globalThis);
`);
