// Writes the package's index.d.ts: the template src/index.d.ts.in with its
// @TABLE_TYPES@ line replaced by the types of the engine's table, read from
// the built duostat.wasm (DuostatEngineTableJson): the measures, the
// missing-value policies, each measure's outputs in both spellings and by
// number, and the tables the package exports. A new output of the engine's
// reaches the types with the next build.
//
// The same declarations serve both entry points: TypeScript reads
// index.d.ts as the ES module's and index.d.cts as the CommonJS module's.
//
// Usage: node declarations.mjs <duostat.wasm> <index.d.ts.in> <index.d.ts> [<index.d.cts>]
import {readFileSync, writeFileSync} from "node:fs";

const [wasmPath, templatePath, ...outputPaths] = process.argv.slice(2);

function engineTable(bytes) {
    const wasm = new WebAssembly.Instance(new WebAssembly.Module(bytes), {
        env: {emscripten_notify_memory_growth() {}},
        wasi_snapshot_preview1: {proc_exit(code) { throw new Error(`duostat.wasm exited with status ${code}`); }},
    }).exports;
    wasm._initialize();
    const memory = new Uint8Array(wasm.memory.buffer);
    const address = wasm.DuostatEngineTableJson();
    return JSON.parse(new TextDecoder().decode(memory.subarray(address, memory.indexOf(0, address))));
}

const table = engineTable(readFileSync(wasmPath));
const byNumber = (list) => [...list].sort((a, b) => a.number - b.number);
const literal = (value) => JSON.stringify(value);
// " = a | b | c" for groups of literals (an output's key, name and number):
// one line, or when that is long a group a line.
function union(groups) {
    const members = groups.filter((group) => group.length > 0);
    if (members.length === 0) return " = never";
    const line = members.map((group) => group.map(literal).join(" | ")).join(" | ");
    if (line.length <= 80) return ` = ${line}`;
    return ` =\n    ${members.map((group) => group.map(literal).join(" | ")).join("\n    | ")}`;
}
// {readonly key: value; ...}: one line, or when that is long a field a line.
function record(entries, indent) {
    const fields = entries.map(([key, value]) => `readonly ${key}: ${value}`);
    const line = `{${fields.join("; ")}}`;
    if (line.length <= 100 && !line.includes("\n")) return line;
    return `{\n${fields.map((field) => `${indent}    ${field};`).join("\n")}\n${indent}}`;
}

const measures = byNumber(table.measures);
const parts = [];
parts.push(`/** The measures, by the engine's names. */
export type Measure${union(measures.map((measure) => [measure.name]))};

/** The missing-value policy; default "omit". */
export type Missing${union(byNumber(table.missing).map((policy) => [policy.name]))};

/** Which statistic: "statistic" (default) or "library" (the export's bits). */
export type Rules${union(byNumber(table.rules).map((rules) => [rules.name]))};`);
for (const measure of measures) {
    const spellings = (outputs) => outputs.map((output) => [output.key, output.name, output.number]);
    const outputs = byNumber(measure.outputs);
    const library = outputs.filter((output) => output.library), engine = outputs.filter((output) => !output.library);
    const name = measure.export;
    parts.push(`/** ${name}'s outputs of the library's export: by snake_case key, by the library's name, or by number. */
export type ${name}LibraryOutput${union(spellings(library))};
/** ${name}'s statistics of the engine's own: not outputs of the library's export; "all" ends with them. */
export type ${name}Statistic${union(spellings(engine))};
export type ${name}Output = ${name}LibraryOutput | ${name}Statistic;`);
}
parts.push(`/** An output of any measure. */
export type Output = ${measures.map((measure) => `${measure.export}Output`).join(" | ")};`);

const outputsOf = (measure, library) => byNumber(measure.outputs).filter((output) => output.library === library);
const numbers = (outputs) => record(outputs.map((output) => [output.key, output.number]), "    ");
parts.push(`/** The outputs of each measure's export, by the snake_case name, with the number the library takes. */
export const OUTPUTS: ${record(measures.map((measure) => [measure.name, numbers(outputsOf(measure, true))]), "")};

/** The statistics of the engine's own, by name, with their numbers. */
export const ENGINE_STATISTICS: ${record(measures.filter((measure) => outputsOf(measure, false).length > 0)
                                             .map((measure) => [measure.name, numbers(outputsOf(measure, false))]), "")};

/** The library's name of each output (snake_case name -> "FisherZ" ...). */
export const LIBRARY_NAMES: ${record([...new Map(measures.flatMap((measure) => measure.outputs.map((output) =>
    [output.key, literal(output.name)]))).entries()], "")};

/** The library's name of each measure, which is also its export's. */
export const MEASURE_NAMES: ${record(measures.map((measure) => [measure.name, literal(measure.export)]), "")};

/** The missing-value policies, in the engine's numbering. */
export const MISSING: readonly [${byNumber(table.missing).map((policy) => literal(policy.name)).join(", ")}];

/** The rules, in the engine's numbering. */
export const RULES: readonly [${byNumber(table.rules).map((rules) => literal(rules.name)).join(", ")}];

/** What each export (the \`library\` functions) returns for a window with too few values. */
export const GUARD_RESULTS: ${record(measures.map((measure) => [measure.name, literal(measure.guard)]), "")};`);

const template = readFileSync(templatePath, "utf8");
if (!template.includes("@TABLE_TYPES@\n")) throw new Error(`${templatePath} has no @TABLE_TYPES@ line`);
const declarations = template.replace("@TABLE_TYPES@\n", `${parts.join("\n\n")}\n`);
for (const outputPath of outputPaths) writeFileSync(outputPath, declarations);
