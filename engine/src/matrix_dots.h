// Sums of products of two columns of a RowTable, one running total per pair
// of columns added in row order, many pairs side by side: the part of
// Pearson (the cross-products of deviations) and of Spearman (the
// cross-products of doubled ranks) that depends on both columns of a pair.
#ifndef DUOSTAT_ENGINE_MATRIX_DOTS_H
#define DUOSTAT_ENGINE_MATRIX_DOTS_H

#include <cstdint>

#include "matrix_columns.h"

namespace duostat_engine {

// Columns of one tile: up to DOT_TILE_ROWS columns a (any indices) against
// DOT_TILE_WIDTH consecutive columns b0, b0 + 1, ...
constexpr int DOT_TILE_ROWS = 4;
constexpr int DOT_TILE_WIDTH = 32;

// sums[i * DOT_TILE_WIDTH + j] = the sum over rows k = 0, 1, ..., rows - 1,
// in that order, of table(k, a[i]) * table(k, b0 + j), each product rounded
// and added to one running total that starts at 0.0, as the library adds
// its cross-products (sum = sum + x_k * y_k): so the bits of a plain loop.
// The product is commutative, so (a, b) and (b, a) get the same bits. For
// i < aCount (1 .. DOT_TILE_ROWS); the table's stride must leave room for
// columns up to b0 + DOT_TILE_WIDTH - 1. The lanes run across j, never
// across k, which no compiler may reorder without value-changing options.
void SequentialDots(const RowTable& table, std::int64_t rows, const std::int64_t* a, int aCount, std::int64_t b0,
                    double* sums);

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_MATRIX_DOTS_H
