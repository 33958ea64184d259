// Types of the duostat package: Pearson, Kendall and Spearman correlation of
// two series (one window, every window, every pair of columns), computed by
// the library's WebAssembly build and the engine built beside it.
//
// Conventions (the same in every duostat tool):
// - Time order by default: series run oldest first; a rolling value stands
//   at the row where its window ends (the `period` rows up to and including
//   it), results in the input's order. `newestFirst: true` takes the host's
//   order instead: element 0 is the newest, the window at i reads i, i + 1, ...
// - Short windows: `minPeriods` (1 .. period, default the period); a
//   position with fewer than max(minPeriods, 2) usable pairs gives NaN.
// - Missing values: null, undefined and NaN. `missing` is "propagate" (the
//   default: NaN for a window holding one), "omit" (each window on its
//   complete pairs), "raise" (a RangeError naming the first missing
//   position) or "library" (NaN handed to the library, counted by each
//   measure's own rule, as a host that passes NaN gets).
// - Output names: "coefficient", "fisher_z", ... or the library's
//   "Coefficient", "FisherZ", ..., in any case, or the numbers.
// The change from earlier versions: rolling now runs in time order, gives
// NaN for windows shorter than minPeriods (never the guard result), and
// missing values propagate; the per-window functions throw where no window
// can be computed. `library` keeps the exports' own behaviour.

/** A series: an array of numbers (null and undefined are missing values) or a typed array. */
export type Series = readonly (number | null | undefined)[] | Float64Array | Float32Array | Int8Array | Uint8Array |
    Uint8ClampedArray | Int16Array | Uint16Array | Int32Array | Uint32Array;

export type Measure = "pearson" | "kendall" | "spearman";

/** The missing-value policy; default "propagate". */
export type Missing = "propagate" | "omit" | "raise" | "library";

/**
 * An output by name in either spelling and any case ("fisher_z", "FisherZ", "FISHERZ"), or by number.
 * The names listed are the canonical ones; others are checked when called.
 */
export type PearsonOutput = "coefficient" | "fisher_z" | "significance" |
    "Coefficient" | "FisherZ" | "Significance" | 0 | 1 | 2 | (string & {});
export type KendallOutput = PearsonOutput | "normal_score" | "NormalScore" | 3 | KendallStatistic;
/**
 * Kendall's statistics of the engine's own (not outputs of the library's export, and not part of "all"):
 * S over its tie-corrected standard deviation, its two-sided normal probability, and the exact permutation
 * probability for fewer than 50 pairs without ties (NaN otherwise).
 */
export type KendallStatistic = "tie_corrected_z" | "tie_corrected_significance" | "exact_significance" |
    100 | 101 | 102;
export type SpearmanOutput = PearsonOutput |
    "squared_rank_diff_sum" | "expected_squared_rank_diff_sum" | "squared_rank_diff_z" |
    "SquaredRankDiffSum" | "ExpectedSquaredRankDiffSum" | "SquaredRankDiffZ" | 3 | 4 | 5;
export type Output = SpearmanOutput | KendallOutput;

/** The export's arguments for one window, plus the missing-value policy. */
export interface WindowOptions<O = Output> {
    /** Pairs in the window, 2 or more; default: every pair after `shift`. The window holds min(period, length - shift). */
    period?: number | null;
    /** Elements skipped at each series' reference end; 0 or more, default 0. */
    shift?: number;
    /** true (default): x's window is read upward from index shift; false: downward from length - 1 - shift. */
    xForward?: boolean;
    /** The same for y. */
    yForward?: boolean;
    /** The statistic to return, by name or number; default "coefficient". */
    output?: O;
    /** Missing values (null, undefined, NaN); default "propagate": NaN when the window holds one. */
    missing?: Missing;
}

/** The export's arguments, without `missing`: what the library itself takes. */
export type LibraryOptions<O = Output> = Omit<WindowOptions<O>, "missing">;

export interface RollingOptions {
    /** The measure; default "pearson". */
    measure?: Measure;
    /** One output (name or number; default "coefficient"), "all", or a list of outputs. */
    output?: Output | "all" | readonly Output[];
    /** Usable pairs a window needs, 1 .. period; default the period. Fewer than max(minPeriods, 2) give NaN. */
    minPeriods?: number;
    /** Missing values; default "propagate". With "omit", minPeriods counts complete pairs. */
    missing?: Missing;
    /** true: the host's order, element 0 the newest, the window at i reading i, i + 1, ...; default false. */
    newestFirst?: boolean;
}

export interface CorrOptions {
    /** The measure; default "pearson". */
    method?: Measure;
    /** One output; default "coefficient". */
    output?: Output;
    /** Usable rows a pair needs (at least 2 are always needed); default 1. */
    minPeriods?: number;
    /** Missing values; default "propagate". "omit" takes each pair's complete rows. */
    missing?: Missing;
}

export interface RollingCorrOptions extends CorrOptions {
    /** Default: the period. */
    minPeriods?: number;
    newestFirst?: boolean;
    /** A series set against each column instead of every pair. */
    other?: Series;
}

/** Every output of a measure (or those asked for) by snake_case name. */
export type OutputArrays = {readonly [name: string]: Float64Array};

/** Pearson's product-moment r over one window; throws a RangeError when it holds fewer than 2 usable pairs. */
export function pearson(x: Series, y: Series, options?: WindowOptions<PearsonOutput>): number;
/** Kendall's tau-b over one window; throws a RangeError when it holds fewer than 2 usable pairs. */
export function kendall(x: Series, y: Series, options?: WindowOptions<KendallOutput>): number;
/** Spearman's rs with the tie correction over one window; throws a RangeError when it holds fewer than 2 usable pairs. */
export function spearman(x: Series, y: Series, options?: WindowOptions<SpearmanOutput>): number;

/**
 * The measure over the window ending at every row (time order; with
 * newestFirst, starting at every element), one value per row.
 */
export function rolling(x: Series, y: Series, period: number,
                        options: RollingOptions & {output: "all" | readonly Output[]}): OutputArrays;
export function rolling(x: Series, y: Series, period: number,
                        options?: RollingOptions & {output?: Output}): Float64Array;

/** The matrix over the columns: result[a][b] is the measure of columns a and b, the whole of both. */
export function corr(columns: readonly Series[], options?: CorrOptions): Float64Array[];

/**
 * Rolling values of every pair of columns: result[a][b][i] (result[a][b] and
 * result[b][a] are the same array); with `other`, result[c][i] for other
 * against column c.
 */
export function rollingCorr(columns: readonly Series[], period: number,
                            options?: RollingCorrOptions & {other?: undefined}): Float64Array[][];
export function rollingCorr(columns: readonly Series[], period: number,
                            options: RollingCorrOptions & {other: Series}): Float64Array[];

/** The library's exports as a host calls them: guard results for too few values, NaN counted by each measure's rule. */
export const library: {
    readonly pearson: (x: Series, y: Series, options?: LibraryOptions<PearsonOutput>) => number;
    readonly kendall: (x: Series, y: Series, options?: LibraryOptions<Exclude<KendallOutput, KendallStatistic>>) => number;
    readonly spearman: (x: Series, y: Series, options?: LibraryOptions<SpearmanOutput>) => number;
};

/** The outputs of each measure, by the snake_case name, with the number the library takes. */
export const OUTPUTS: {
    readonly pearson: {readonly coefficient: 0; readonly fisher_z: 1; readonly significance: 2};
    readonly kendall: {readonly coefficient: 0; readonly fisher_z: 1; readonly significance: 2;
                       readonly normal_score: 3};
    readonly spearman: {readonly coefficient: 0; readonly fisher_z: 1; readonly significance: 2;
                        readonly squared_rank_diff_sum: 3; readonly expected_squared_rank_diff_sum: 4;
                        readonly squared_rank_diff_z: 5};
};

/** Kendall's statistics of the engine's own, by name, with their numbers. */
export const ENGINE_STATISTICS: {
    readonly kendall: {readonly tie_corrected_z: 100; readonly tie_corrected_significance: 101;
                       readonly exact_significance: 102};
};

/** The library's name of each output (snake_case name -> "FisherZ" ...). */
export const LIBRARY_NAMES: {readonly [name: string]: string};

/** The library's name of each measure: {pearson: "Pearson", kendall: "Kendall", spearman: "Spearman"}. */
export const MEASURE_NAMES: {readonly pearson: "Pearson"; readonly kendall: "Kendall"; readonly spearman: "Spearman"};

/** The missing-value policies. */
export const MISSING: readonly ["propagate", "omit", "raise", "library"];

/** What each export (the `library` functions) returns for a window with too few values. */
export const GUARD_RESULTS: {readonly pearson: -1; readonly kendall: -1; readonly spearman: 0};

/** Resolved once the WebAssembly module is ready (already so when the module has been imported). */
export const ready: Promise<void>;

/** The project's version, "major.minor.patch" (the engine's and the library's). */
export const version: string;
