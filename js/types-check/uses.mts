// The package from an ES module, as TypeScript checks it: what is right
// compiles, and each line marked @ts-expect-error must be an error (tsc
// fails on a mark that has none).
import {Stream, array, corr, kendall, library, pearson, rolling, rollingCorr, type ModuleArray, type OutputArrays} from "duostat";

const x = [1, 2, 3, 4, 5, 6], y = new Float64Array([2, 1, 4, 3, 6, 5]);
const r: number = pearson(x, y, {output: "fisher_z"});
const byName: number = kendall(x, y, {output: "NormalScore"});
const all: OutputArrays = rolling(x, y, 3, {output: "all"});
const one: Float64Array = rolling(x, y, 3, {measure: "spearman", output: "squared_rank_diff_z"});
const matrix: Float64Array[] = corr([x, y], {method: "kendall"});
const against: Float64Array[] = rollingCorr([x, y], 3, {other: x});
const asExport: number = pearson(x, y, {rules: "library", missing: "library"});
const inModule: ModuleArray = array(x);
const zeroCopy: number = library.pearson(inModule.current(), array(6), {period: 4});
const prepared: (x: number[] | ModuleArray, y: ModuleArray) => number = library.prepare("kendall", {period: 4, output: "normal_score"});
inModule.free();
const stream = new Stream({period: 3, measure: "kendall", output: ["coefficient", "p_value"]});
const pushed: number | {readonly [name: string]: number} = stream.push(1, 2);
const restored: Stream = Stream.restore(stream.snapshot());
const pValues: OutputArrays = rolling(x, y, 3, {measure: "kendall", output: ["coefficient", "p_value"]});

// @ts-expect-error: no measure has this output
pearson(x, y, {output: "nonsense"});
// @ts-expect-error: the export has no p_value
library.prepare("kendall", {output: "p_value"});
// @ts-expect-error: a stream needs its period
new Stream({measure: "kendall"});
// @ts-expect-error: nor does rolling take it
rolling(x, y, 3, {output: "nonsense"});
// @ts-expect-error: nor in a list
rolling(x, y, 3, {output: ["coefficient", "nonsense"]});
// @ts-expect-error: Kendall's outputs are not Pearson's
kendall(x, y, {output: "no_such_output"});
// @ts-expect-error: an unknown measure
rolling(x, y, 3, {measure: "cosine"});
// @ts-expect-error: an unknown option
pearson(x, y, {periods: 3});
// @ts-expect-error: no such rules
rolling(x, y, 3, {rules: "exact"});
// @ts-expect-error: the export takes no rules
library.pearson(x, y, {rules: "library"});

export {r, byName, all, one, matrix, against, asExport, pValues};
