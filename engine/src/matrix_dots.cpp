// The tile kernel of the matrix's cross-products: for each row, every
// column a of the tile times the row's DOT_TILE_WIDTH values of b, added
// into one accumulator per pair. The loop over j has no dependence between
// iterations, so the compiler runs it in vector lanes (SSE2, NEON); each
// accumulator still takes its products in row order.

#include "matrix_dots.h"

namespace duostat_engine {
namespace {

template <int A>
void Tile(const RowTable& table, std::int64_t rows, const std::int64_t* a, std::int64_t b0, double* sums) {
    double acc[A][DOT_TILE_WIDTH] = {};
    std::int64_t column[A];
    for (int i = 0; i < A; ++i) column[i] = a[i];
    for (std::int64_t k = 0; k < rows; ++k) {
        const double* row = table.Row(k);
        const double* b = row + b0;
        for (int i = 0; i < A; ++i) {
            const double left = row[column[i]];
            for (int j = 0; j < DOT_TILE_WIDTH; ++j) acc[i][j] = acc[i][j] + left * b[j];
        }
    }
    for (int i = 0; i < A; ++i) {
        for (int j = 0; j < DOT_TILE_WIDTH; ++j) sums[i * DOT_TILE_WIDTH + j] = acc[i][j];
    }
}

}  // namespace

void SequentialDots(const RowTable& table, std::int64_t rows, const std::int64_t* a, int aCount, std::int64_t b0,
                    double* sums) {
    switch (aCount) {
    case 4:
        return Tile<4>(table, rows, a, b0, sums);
    case 3:
        return Tile<3>(table, rows, a, b0, sums);
    case 2:
        return Tile<2>(table, rows, a, b0, sums);
    default:
        return Tile<1>(table, rows, a, b0, sums);
    }
}

}  // namespace duostat_engine
