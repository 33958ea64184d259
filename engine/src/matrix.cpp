// The matrix of a measure over k columns, and one series against each
// column. The definition is the per-window value of each pair of columns,
// the whole of both read forward (PairValue below, the library's export on
// the pair). The fast way gives the same bits with each column's work done
// once (matrix_columns.h) and per pair only what depends on both:
//   Pearson   the cross-products of the two columns' deviations, many pairs
//             side by side (matrix_dots.h), then the library's tail;
//   Spearman  the cross-products of doubled midranks, exact, then D and the
//             library's tail;
//   Kendall   the pair counts by a Fenwick tree (matrix_kendall.h), then the
//             library's tail or the engine's statistics.
// Under the statistic rules the same sums give the rules' values (Pearson's
// PearsonStatistic, a Spearman column of one value NaN throughout), and the
// diagonal is that of a coefficient of 1 (DiagonalValue).
// A pair takes the definition instead where the fast way does not give its
// bits (PairWay below). Every measure and output is symmetric in the two
// columns on the fast way and on the definition's for complete or finite
// columns (the tests prove it), so each unordered pair is computed once and
// its value written to both cells; Spearman on columns holding a NaN under
// the "library" policy is not (the library's sort places a NaN by the order
// it meets the values in), and both orders are computed.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "checks.h"
#include "duostat.h"
#include "kendall_statistics.h"
#include "matrix_columns.h"
#include "matrix_dots.h"
#include "matrix_kendall.h"
#include "engine_seam.h"
#include "thread_pool.h"
#include "window_value.h"

// Whether the build has exceptions (every native one; not the WebAssembly
// module, built with -fno-exceptions).
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)
#define DUOSTAT_ENGINE_EXCEPTIONS 1
#else
#define DUOSTAT_ENGINE_EXCEPTIONS 0
#endif

using namespace duostat_engine;

namespace {

// The value for the pair (a, b), both read forward in full, or NaN when
// fewer than `needed` pairs are usable: the definition.
double PairValue(const DuostatPlan& plan, std::int32_t output, const double* a, const double* b, std::int64_t rows,
                 std::int64_t needed) {
    thread_local Gathered scratch;
    thread_local Gathered complete;
    Pairs pairs = {a, b, 1, 1, rows};
    if (plan.missing == DUOSTAT_MISSING_PROPAGATE && HoldsMissing(pairs)) return LibraryNaN();
    if (plan.missing == DUOSTAT_MISSING_OMIT) {
        const std::int64_t m = GatherComplete(pairs, complete);
        pairs = {complete.x.data(), complete.y.data(), 1, 1, m};
    }
    if (pairs.n < needed) return LibraryNaN();
    return RuleValue(plan.rules, plan.measure, output, pairs, scratch);
}

// True when every value of the window is finite.
bool AllFinite(const Pairs& p) {
    bool finite = true;
    for (std::int64_t k = 0; k < p.n; ++k) finite &= p.x[k * p.xStep] - p.x[k * p.xStep] == 0.0;
    return finite;
}

// Under the statistic rules, the value on the diagonal for column c, whose
// usable rows (after the policy) are `pairs` (c against itself): NaN for
// fewer than `needed` or without spread; otherwise the outputs of a
// coefficient of exactly 1 (every probability 0, the Fisher transform the
// library's of 1, Kendall's library score that of tau = 1), and the
// measure's own values of the column against itself for the others
// (Spearman's D, E and z, Kendall's tie-corrected score). A column with a
// NaN or an infinity among its usable rows (a NaN passed to the library)
// has the per-window value of the pair, as any other.
// `spread` says that the caller knows the rows to be finite and to hold
// more than one value, which are then not scanned again.
double DiagonalValue(const DuostatPlan& plan, std::int32_t output, const Pairs& pairs, std::int64_t needed,
                     bool spread) {
    thread_local Gathered scratch;
    if (pairs.n < needed) return LibraryNaN();
    if (!spread && !AllFinite(pairs)) return RuleValue(plan.rules, plan.measure, output, pairs, scratch);
    if (!spread && HasNoSpread(pairs)) return LibraryNaN();
    const std::int32_t n = static_cast<std::int32_t>(pairs.n);
    switch (output) {
    case Coefficient:
        return 1.0;
    case FisherZ:
        return duostat::FisherTransform(1.0);
    case Significance:
    case DUOSTAT_ENGINE_KENDALL_TIE_P:
    case DUOSTAT_ENGINE_KENDALL_EXACT_P:
    case DUOSTAT_ENGINE_KENDALL_P_VALUE:
        return 0.0;
    default:
        break;
    }
    if (plan.measure == DUOSTAT_ENGINE_KENDALL && output == NormalScore) {
        return duostat::SameNaN(duostat::KendallFromCounts({1, 1, 1}, n, output));
    }
    return WindowValue(plan.measure, output, pairs, scratch);
}

bool ColumnMissing(const double* column, std::int64_t rows, std::int64_t& row) {
    for (row = 0; row < rows; ++row) {
        if (column[row] != column[row]) return true;
    }
    return false;
}

// How one pair is computed: by the columns' work, by the definition, or
// not at all (NaN).
enum class PairWay { FAST, DEFINITION, NONE };

// Spearman's cross sums of doubled ranks are exact for every column the
// fast way takes.
static_assert(SquaredDoubledRanks(duostat::RANK_SUMS_EXACT_MAX_WINDOW) < (std::int64_t{1} << 53),
              "the doubled rank cross sums of the largest column with an exact D");

// One call: the columns (the `against` series, when given, as column k),
// what each holds, and each measure's per-column results.
class Matrix {
  public:
    Matrix(const DuostatPlan& plan, std::int32_t output, const double* const* columns, std::int64_t rows,
           std::int32_t k, const double* against, double* result)
        : plan_(plan),
          output_(output),
          rows_(rows),
          k_(k),
          against_(against != nullptr),
          result_(result),
          needed_(std::max<std::int64_t>(plan.minPeriods, 2)),
          columns_(columns, columns + k) {
        if (against != nullptr) columns_.push_back(against);
    }

    // Computes every value: DUOSTAT_ENGINE_OK, or DUOSTAT_ENGINE_CANCELLED
    // when the progress callback stopped it, or DUOSTAT_ENGINE_NO_MEMORY
    // when scratch memory could not be had (the result then partial).
    std::int32_t Run() {
        const std::int64_t total = static_cast<std::int64_t>(columns_.size());
        facts_.resize(static_cast<std::size_t>(total));
        Prepare(total);
        ParallelFor(total, 8, plan_.threads, [&](std::int64_t begin, std::int64_t end) {
            Guarded([&] {
                for (std::int64_t c = begin; c < end; ++c) PrepareColumn(c);
            });
        });
        if (failed_.load()) return DUOSTAT_ENGINE_NO_MEMORY;
        const bool completed = plan_.measure == DUOSTAT_ENGINE_KENDALL ? RunKendall() : RunDots();
        if (failed_.load()) return DUOSTAT_ENGINE_NO_MEMORY;
        return completed ? DUOSTAT_ENGINE_OK : DUOSTAT_ENGINE_CANCELLED;
    }

  private:
    // Runs `work` on a thread of the pool, where an exception must not
    // escape: a failed allocation is recorded instead. (Builds without
    // exceptions, the WebAssembly module's, abort on one instead.)
    template <typename Work>
    void Guarded(const Work& work) {
#if DUOSTAT_ENGINE_EXCEPTIONS
        try {
            work();
        } catch (const std::bad_alloc&) {
            failed_.store(true);
        }
#else
        work();
#endif
    }

    // A pair is on the fast way when neither column has a missing value to
    // decide and both columns' own work gives the definition's bits.
    PairWay WayOf(std::int64_t a, std::int64_t b) const {
        const bool missing = facts_[static_cast<std::size_t>(a)].missing || facts_[static_cast<std::size_t>(b)].missing;
        if (rows_ < needed_ || (missing && plan_.missing == DUOSTAT_MISSING_PROPAGATE)) return PairWay::NONE;
        if (missing && plan_.missing == DUOSTAT_MISSING_OMIT) return PairWay::DEFINITION;
        return Worked(a) && Worked(b) ? PairWay::FAST : PairWay::DEFINITION;
    }

    // Whether (b, a) must be computed apart from (a, b).
    bool Asymmetric(std::int64_t a, std::int64_t b) const {
        return plan_.measure == DUOSTAT_ENGINE_SPEARMAN && plan_.missing == DUOSTAT_MISSING_LIBRARY &&
               (facts_[static_cast<std::size_t>(a)].missing || facts_[static_cast<std::size_t>(b)].missing);
    }

    // Whether column c's own work gives the definition's bits in every pair
    // it is in (and so is done):
    //   Pearson   always, the same operations in the same order whatever
    //             the values;
    //   Spearman  without a NaN, up to the library's largest window whose
    //             D is exact (the cross sums of doubled ranks are exact at
    //             least that far);
    //   Kendall   for finite values short of the library's full sort.
    bool Worked(std::int64_t c) const {
        const ColumnFacts& f = facts_[static_cast<std::size_t>(c)];
        switch (plan_.measure) {
        case DUOSTAT_ENGINE_PEARSON:
            return true;
        case DUOSTAT_ENGINE_SPEARMAN:
            return !f.missing && rows_ <= duostat::RANK_SUMS_EXACT_MAX_WINDOW;
        default:
            return f.finite && rows_ < FULL_SORT_LIMIT;
        }
    }

    void Prepare(std::int64_t total) {
        if (plan_.measure == DUOSTAT_ENGINE_KENDALL) {
            kendall_.resize(static_cast<std::size_t>(total));
            return;
        }
        if (plan_.measure == DUOSTAT_ENGINE_PEARSON) {
            squares_.resize(static_cast<std::size_t>(total));
            means_.resize(static_cast<std::size_t>(total));
            ordinary_.resize(static_cast<std::size_t>(total));
        } else {
            spearman_.resize(static_cast<std::size_t>(total));
            ranks_.resize(static_cast<std::size_t>(total));
        }
    }

    void PrepareColumn(std::int64_t c) {
        const double* column = columns_[static_cast<std::size_t>(c)];
        facts_[static_cast<std::size_t>(c)] = FactsOf(column, rows_);
        if (rows_ < needed_ || !Worked(c)) return;
        thread_local SortScratch scratch;
        const std::size_t i = static_cast<std::size_t>(c);
        switch (plan_.measure) {
        case DUOSTAT_ENGINE_PEARSON:
            squares_[i] = PearsonColumn(column, rows_, means_[i]);
            ordinary_[i] =
                PearsonSeriesOrdinary(squares_[i], PearsonConstantBound(static_cast<std::int32_t>(rows_)), column[0]);
            break;
        case DUOSTAT_ENGINE_SPEARMAN:
            spearman_[i] = SpearmanColumn(column, rows_, scratch, ranks_[i]);
            break;
        default:
            KendallColumnOf(column, rows_, scratch, kendall_[i]);
        }
    }

    // Writes the value of (a, b) and, for a != b in the full matrix, of
    // (b, a): `fast` gives the fast way's value of (a, b).
    template <typename Fast>
    void Write(std::int64_t a, std::int64_t b, const Fast& fast) {
        const PairWay way = WayOf(a, b);
        double value = LibraryNaN();
        if (a == b && !against_ && plan_.rules == DUOSTAT_RULES_STATISTIC) {
            if (way != PairWay::NONE) value = Diagonal(a);
        } else if (way == PairWay::FAST) {
            value = fast();
        } else if (way == PairWay::DEFINITION) {
            value = PairValue(plan_, output_, columns_[static_cast<std::size_t>(a)],
                              columns_[static_cast<std::size_t>(b)], rows_, needed_);
        }
        if (against_) {
            result_[b] = value;
            return;
        }
        result_[a * k_ + b] = value;
        if (a == b) return;
        if (way == PairWay::DEFINITION && Asymmetric(a, b)) {
            value = PairValue(plan_, output_, columns_[static_cast<std::size_t>(b)],
                              columns_[static_cast<std::size_t>(a)], rows_, needed_);
        }
        result_[b * k_ + a] = value;
    }

    // DiagonalValue of column c, its usable rows gathered as PairValue
    // gathers them.
    // A column without a missing value whose own work shows spread (a
    // Pearson column whose sum of squares passes PearsonSeriesOrdinary, a
    // Kendall column of finite values with two distinct ones) is not
    // scanned again.
    double Diagonal(std::int64_t c) const {
        thread_local Gathered complete;
        const std::size_t i = static_cast<std::size_t>(c);
        const double* column = columns_[i];
        Pairs pairs = {column, column, 1, 1, rows_};
        bool spread = false;
        if (!facts_[i].missing && facts_[i].finite && rows_ >= needed_ && Worked(c)) {
            spread = plan_.measure == DUOSTAT_ENGINE_PEARSON   ? ordinary_[i] != 0
                     : plan_.measure == DUOSTAT_ENGINE_KENDALL ? kendall_[i].distinct > 1
                                                               : false;
        }
        if (plan_.missing == DUOSTAT_MISSING_OMIT) {
            const std::int64_t m = GatherComplete(pairs, complete);
            pairs = {complete.x.data(), complete.y.data(), 1, 1, m};
        }
        return DiagonalValue(plan_, output_, pairs, needed_, spread);
    }

    // Runs body over `items` work items, passing the caller's progress
    // callback a count of pairs (items done scaled to the pairs).
    template <typename Body>
    bool Each(std::int64_t items, std::int64_t pairs, const Body& body) {
        std::function<bool(std::int64_t)> progress;
        if (plan_.progress != nullptr) {
            progress = [&](std::int64_t done) {
                const double share = static_cast<double>(done) / static_cast<double>(items);
                return plan_.progress(plan_.progressContext, static_cast<std::int64_t>(share * pairs), pairs) == 0;
            };
        }
        return ParallelFor(
            items, 1, plan_.threads,
            [&](std::int64_t begin, std::int64_t end) {
                Guarded([&] {
                    for (std::int64_t i = begin; i < end; ++i) body(i);
                });
            },
            progress);
    }

    std::int64_t PairCount() const { return against_ ? k_ : k_ * (k_ + 1) / 2; }

    // Pearson and Spearman: tiles of DOT_TILE_ROWS columns a against
    // DOT_TILE_WIDTH columns b, item t the tile (t / bBlocks, t % bBlocks);
    // in the full matrix only the pairs b >= a, so tiles wholly below the
    // diagonal do nothing.
    bool RunDots() {
        const std::int64_t width = DOT_TILE_WIDTH;
        const std::int64_t bBlocks = (k_ + width - 1) / width;
        const std::int64_t aBlocks = against_ ? 1 : (k_ + DOT_TILE_ROWS - 1) / DOT_TILE_ROWS;
        const bool pearson = plan_.measure == DUOSTAT_ENGINE_PEARSON;
        const bool statistic = plan_.rules == DUOSTAT_RULES_STATISTIC;
        const std::int32_t n = static_cast<std::int32_t>(rows_);
        // Spearman's tie sum of a column of one value, n^3 - n (exact: the
        // fast way takes columns of at most RANK_SUMS_EXACT_MAX_WINDOW rows).
        const double all = (static_cast<double>(n) * n - 1.0) * n;
        const std::int64_t total = static_cast<std::int64_t>(columns_.size());
        const DeviationColumns deviations = {columns_.data(), means_.data(), total};
        std::vector<const std::int32_t*> rankColumns;
        for (const auto& r : ranks_) rankColumns.push_back(r.empty() ? nullptr : r.data());
        const RankColumns ranks = {rankColumns.data(), total};
        return Each(aBlocks * bBlocks, PairCount(), [&](std::int64_t t) {
            thread_local Gathered scratch;  // PearsonStatistic's copy of a window it scales
            const std::int64_t a0 = against_ ? k_ : t / bBlocks * DOT_TILE_ROWS;
            const std::int64_t b0 = t % bBlocks * width;
            const std::int64_t bEnd = std::min(k_, b0 + width);
            if (!against_ && bEnd <= a0) return;
            const int aCount = against_ ? 1 : static_cast<int>(std::min<std::int64_t>(DOT_TILE_ROWS, k_ - a0));
            std::int64_t a[DOT_TILE_ROWS];
            for (int i = 0; i < aCount; ++i) a[i] = a0 + i;
            double sums[DOT_TILE_ROWS * DOT_TILE_WIDTH];
            if (rows_ >= needed_ && pearson) SequentialDots(deviations, rows_, a, aCount, b0, sums);
            if (rows_ >= needed_ && !pearson) SequentialDots(ranks, rows_, a, aCount, b0, sums);
            for (int i = 0; i < aCount; ++i) {
                for (std::int64_t b = std::max(b0, against_ ? 0 : a[i]); b < bEnd; ++b) {
                    const double cross = sums[i * DOT_TILE_WIDTH + (b - b0)];
                    const std::size_t ia = static_cast<std::size_t>(a[i]);
                    const std::size_t ib = static_cast<std::size_t>(b);
                    Write(a[i], b, [&] {
                        if (pearson) {
                            const duostat::DeviationSums s = {squares_[ia], squares_[ib], cross};
                            if (statistic && !(ordinary_[ia] & ordinary_[ib] & PearsonPairOrdinary(s))) {
                                const Pairs pairs = {columns_[ia], columns_[ib], 1, 1, rows_};
                                return PearsonStatistic(s, n, output_, pairs, scratch);
                            }
                            return duostat::SameNaN(duostat::PearsonFromDeviationSums(s, n, output_));
                        }
                        if (statistic && (spearman_[ia].tieSum == all || spearman_[ib].tieSum == all)) {
                            return LibraryNaN();
                        }
                        // 4 D = sum (2 r_a)^2 + sum (2 r_b)^2 - 2 sum (2 r_a)(2 r_b),
                        // every term an exact integer, and D below 2^51.
                        const std::int64_t fourD = spearman_[ia].rankSquares + spearman_[ib].rankSquares -
                                                   2 * static_cast<std::int64_t>(cross);
                        const duostat::RankSums s = {spearman_[ia].tieSum, spearman_[ib].tieSum,
                                                     duostat::CountAsDouble(fourD) * 0.25};
                        return duostat::SameNaN(duostat::SpearmanFromRankSums(s, n, output_));
                    });
                }
            }
        });
    }

    // Kendall: one item per column a, its pairs with every b >= a (or the
    // `against` series with each column).
    bool RunKendall() {
        const std::int32_t n = static_cast<std::int32_t>(rows_);
        const bool statistic = IsKendallStatistic(output_);
        return Each(k_, PairCount(), [&](std::int64_t item) {
            thread_local KendallScratch scratch;
            thread_local std::vector<std::int32_t> order;
            thread_local std::vector<std::int32_t> rankCounts;
            const std::int64_t a = against_ ? k_ : item;
            const std::int64_t bBegin = against_ ? item : a;
            const std::int64_t bEnd = against_ ? item + 1 : k_;
            const KendallColumn& ca = kendall_[static_cast<std::size_t>(a)];
            if (rows_ >= needed_ && Worked(a)) KendallOrder(ca, order, rankCounts);
            for (std::int64_t b = bBegin; b < bEnd; ++b) {
                Write(a, b, [&] {
                    const KendallColumn& cb = kendall_[static_cast<std::size_t>(b)];
                    const duostat::PairCounts counts = KendallPairCounts(order.data(), ca, cb, rows_, scratch);
                    if (statistic) return KendallStatistic(output_, counts, rows_, ca.ties, cb.ties);
                    return duostat::SameNaN(duostat::KendallFromCounts(counts, n, output_));
                });
            }
        });
    }

    const DuostatPlan plan_;
    const std::int32_t output_;
    const std::int64_t rows_;
    const std::int64_t k_;
    const bool against_;
    double* const result_;
    const std::int64_t needed_;
    std::vector<const double*> columns_;
    std::vector<ColumnFacts> facts_;
    std::vector<double> means_;
    std::vector<double> squares_;
    // Pearson: whether the column's own part of PearsonOrdinary holds (a
    // char per column: written by many threads at once).
    std::vector<char> ordinary_;
    std::vector<std::vector<std::int32_t>> ranks_;
    std::vector<SpearmanSums> spearman_;
    std::vector<KendallColumn> kendall_;
    std::atomic<bool> failed_{false};
};

}  // namespace

extern "C" int32_t DuostatMatrix(const DuostatPlan* plan, int32_t output, const double* const* columns, int64_t rows,
                                 int32_t k, const double* against, double* result, DuostatWhere* where) {
    int32_t status = CheckPointer(plan, DUOSTAT_ARGUMENT_PLAN, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckMeasure(plan->measure, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckMissing(plan->missing, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(plan->minPeriods, 0, DUOSTAT_ARGUMENT_MIN_PERIODS, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(plan->threads, 0, DUOSTAT_ARGUMENT_THREADS, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckRules(plan->rules, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckOutput(plan->measure, output, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(columns, DUOSTAT_ARGUMENT_COLUMNS, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(rows, 0, DUOSTAT_ARGUMENT_ROWS, where);
    if (status == DUOSTAT_ENGINE_OK && rows > INT32_MAX) {
        Refusal refusal;
        refusal.value = rows;
        refusal.limit = INT32_MAX;
        status = Refuse(where, DUOSTAT_REASON_TOO_LARGE, DUOSTAT_ARGUMENT_ROWS, refusal);
    }
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(k, 0, DUOSTAT_ARGUMENT_K, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(result, DUOSTAT_ARGUMENT_RESULTS, where);
    for (int32_t c = 0; status == DUOSTAT_ENGINE_OK && c < k; ++c) {
        if (columns[c] != nullptr) continue;
        Refusal refusal;
        refusal.row = c;
        status = Refuse(where, DUOSTAT_REASON_NULL, DUOSTAT_ARGUMENT_COLUMNS, refusal);
    }
    if (status != DUOSTAT_ENGINE_OK) return status;
    if (plan->missing == DUOSTAT_MISSING_RAISE) {
        // The first missing cell by row, then by column; on a row, the
        // `against` series comes before the columns (reported as column -1).
        int64_t best = rows;
        int32_t column = 0;
        int64_t row;
        if (against != nullptr && ColumnMissing(against, rows, row)) {
            best = row;
            column = -1;
        }
        for (int32_t c = 0; c < k; ++c) {
            if (ColumnMissing(columns[c], rows, row) && row < best) {
                best = row;
                column = c;
            }
        }
        if (best < rows) {
            return MissingAt(where, best, column, column < 0 ? DUOSTAT_ARGUMENT_AGAINST : DUOSTAT_ARGUMENT_COLUMNS);
        }
    }
#if DUOSTAT_ENGINE_EXCEPTIONS
    try {
        Matrix matrix(*plan, output, columns, rows, k, against, result);
        return matrix.Run();
    } catch (const std::bad_alloc&) {
        return DUOSTAT_ENGINE_NO_MEMORY;
    }
#else
    Matrix matrix(*plan, output, columns, rows, k, against, result);
    return matrix.Run();
#endif
}
