// The package from CommonJS: require() resolves to its CommonJS entry and
// types, with the same checks.
import duostat = require("duostat");

const x = [1, 2, 3, 4, 5, 6], y = [2, 1, 4, 3, 6, 5];
const r: number = duostat.spearman(x, y, {output: "coefficient"});
const windows: Float64Array = duostat.rolling(x, y, 3, {minPeriods: 2});
const version: string = duostat.version;

// @ts-expect-error: no measure has this output
duostat.pearson(x, y, {output: "nonsense"});

export = {r, windows, version};
