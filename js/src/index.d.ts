// Types of the duostat package: Pearson, Kendall and Spearman correlation of
// two series, computed by the library's WebAssembly build.

/** A series: an array of numbers or a typed array (a Float64Array is used as it is). */
export type Series = readonly number[] | Float64Array | Float32Array | Int8Array | Uint8Array |
    Uint8ClampedArray | Int16Array | Uint16Array | Int32Array | Uint32Array;

export type Measure = "pearson" | "kendall" | "spearman";

export type PearsonOutput = "coefficient" | "fisher_z" | "significance" |
    "Coefficient" | "FisherZ" | "Significance" | 0 | 1 | 2;
export type KendallOutput = PearsonOutput | "normal_score" | "NormalScore" | 3;
export type SpearmanOutput = PearsonOutput |
    "squared_rank_diff_sum" | "expected_squared_rank_diff_sum" | "squared_rank_diff_z" |
    "SquaredRankDiffSum" | "ExpectedSquaredRankDiffSum" | "SquaredRankDiffZ" | 3 | 4 | 5;

export interface CallOptions<Output> {
    /** Pairs in the window; default: every pair after `shift`. The window holds min(period, length - shift). */
    period?: number;
    /** Elements skipped at each series' reference end; 0 or more, default 0. */
    shift?: number;
    /** true (default): x's window is read upward from index shift; false: downward from length - 1 - shift. */
    xForward?: boolean;
    /** The same for y. */
    yForward?: boolean;
    /** The statistic to return, by name or number; default "coefficient". */
    output?: Output;
}

export interface RollingOptions {
    /** The measure; default "pearson". */
    measure?: Measure;
    xForward?: boolean;
    yForward?: boolean;
    /** An output of the chosen measure, by name or number; default "coefficient". */
    output?: SpearmanOutput;
}

/** Pearson's product-moment r (guard result -1 for too few values). */
export function pearson(x: Series, y: Series, options?: CallOptions<PearsonOutput>): number;
/** Kendall's tau-b (guard result -1 for too few values). */
export function kendall(x: Series, y: Series, options?: CallOptions<KendallOutput>): number;
/** Spearman's rs with the tie correction (guard result 0 for too few values). */
export function spearman(x: Series, y: Series, options?: CallOptions<SpearmanOutput>): number;

/**
 * The measure at every shift 0, 1, ..., length - 1 with the same period,
 * flags and output: element s is what the call with shift s returns.
 */
export function rolling(x: Series, y: Series, period: number, options?: RollingOptions): Float64Array;

/** The outputs of each measure, by the snake_case name, with the number the library takes. */
export const OUTPUTS: {
    readonly pearson: {readonly coefficient: 0; readonly fisher_z: 1; readonly significance: 2};
    readonly kendall: {readonly coefficient: 0; readonly fisher_z: 1; readonly significance: 2;
                       readonly normal_score: 3};
    readonly spearman: {readonly coefficient: 0; readonly fisher_z: 1; readonly significance: 2;
                        readonly squared_rank_diff_sum: 3; readonly expected_squared_rank_diff_sum: 4;
                        readonly squared_rank_diff_z: 5};
};

/** What each measure returns for a window with too few values. */
export const GUARD_RESULTS: {readonly pearson: -1; readonly kendall: -1; readonly spearman: 0};

/** Resolved once the WebAssembly module is ready (already so when the module has been imported). */
export const ready: Promise<void>;

/** The library's version. */
export const version: string;
