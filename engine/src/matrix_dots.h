// Sums of products of two columns, one running total per pair of columns
// added in row order, many pairs side by side: the part of Pearson (the
// cross-products of deviations) and of Spearman (the cross-products of
// doubled ranks) that depends on both columns of a pair.
#ifndef DUOSTAT_ENGINE_MATRIX_DOTS_H
#define DUOSTAT_ENGINE_MATRIX_DOTS_H

#include <cstdint>

namespace duostat_engine {

// Columns of one tile: up to DOT_TILE_ROWS columns a (any indices) against
// DOT_TILE_WIDTH consecutive columns b0, b0 + 1, ...; the rows are read in
// chunks of DOT_CHUNK_ROWS into a small buffer of the tile's own.
constexpr int DOT_TILE_ROWS = 8;
constexpr int DOT_TILE_WIDTH = 32;
constexpr int DOT_CHUNK_ROWS = 64;

// Pearson's columns as the kernel reads them: value (k, c) =
// columns[c][k] - means[c], the deviation as the library forms it.
struct DeviationColumns {
    const double* const* columns;
    const double* means;
    std::int64_t count;
};

// Spearman's: value (k, c) = ranks[c][k], a doubled midrank, exactly; 0
// for a column whose ranks are null (one that no pair reads on the fast
// way).
struct RankColumns {
    const std::int32_t* const* ranks;
    std::int64_t count;
};

// sums[i * DOT_TILE_WIDTH + j] = the sum over rows k = 0, 1, ..., rows - 1,
// in that order, of value(k, a[i]) * value(k, b0 + j), each product rounded
// and added to one running total that starts at 0.0, as the library adds
// its cross-products (sum = sum + x_k * y_k): so the bits of a plain loop.
// The product is commutative, so (a, b) and (b, a) get the same bits. For
// i < aCount (1 .. DOT_TILE_ROWS) and b0 + j < count (the other lanes are
// 0). The lanes run across j, never across k, which no compiler may
// reorder without value-changing options.
void SequentialDots(const DeviationColumns& columns, std::int64_t rows, const std::int64_t* a, int aCount,
                    std::int64_t b0, double* sums);
void SequentialDots(const RankColumns& columns, std::int64_t rows, const std::int64_t* a, int aCount, std::int64_t b0,
                    double* sums);

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_MATRIX_DOTS_H
