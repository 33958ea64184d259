// The tile kernel of the matrix's cross-products. Each chunk of rows of the
// tile's columns is read once into a buffer laid out row by row, then for
// each row every column a of the tile times the row's DOT_TILE_WIDTH values
// of b is added into one accumulator per pair. The loop over j has no
// dependence between iterations, so the compiler runs it in vector lanes
// (SSE2, NEON); each accumulator still takes its products in row order.

#include "matrix_dots.h"

#include <algorithm>

namespace duostat_engine {
namespace {

// Rows first .. first + count - 1 of column c into into[r * step].
inline void Read(const DeviationColumns& source, std::int64_t c, std::int64_t first, int count, double* into,
                 int step) {
    const double* column = source.columns[c] + first;
    const double mean = source.means[c];
    for (int r = 0; r < count; ++r) into[r * step] = column[r] - mean;
}

inline void Read(const RankColumns& source, std::int64_t c, std::int64_t first, int count, double* into, int step) {
    const std::int32_t* column = source.ranks[c];
    if (column == nullptr) {
        for (int r = 0; r < count; ++r) into[r * step] = 0.0;
        return;
    }
    for (int r = 0; r < count; ++r) into[r * step] = static_cast<double>(column[first + r]);
}

template <typename Source>
void Tile(const Source& source, std::int64_t rows, const std::int64_t* a, int aCount, std::int64_t b0, double* sums) {
    double acc[DOT_TILE_ROWS][DOT_TILE_WIDTH] = {};
    double left[DOT_CHUNK_ROWS][DOT_TILE_ROWS];
    double right[DOT_CHUNK_ROWS][DOT_TILE_WIDTH];
    const int width = static_cast<int>(std::min<std::int64_t>(DOT_TILE_WIDTH, source.count - b0));
    for (std::int64_t first = 0; first < rows; first += DOT_CHUNK_ROWS) {
        const int count = static_cast<int>(std::min<std::int64_t>(DOT_CHUNK_ROWS, rows - first));
        for (int i = 0; i < aCount; ++i) Read(source, a[i], first, count, &left[0][i], DOT_TILE_ROWS);
        for (int j = 0; j < width; ++j) Read(source, b0 + j, first, count, &right[0][j], DOT_TILE_WIDTH);
        for (int r = 0; r < count; ++r) {
            for (int j = width; j < DOT_TILE_WIDTH; ++j) right[r][j] = 0.0;
        }
        for (int r = 0; r < count; ++r) {
            for (int i = 0; i < aCount; ++i) {
                const double l = left[r][i];
                for (int j = 0; j < DOT_TILE_WIDTH; ++j) acc[i][j] = acc[i][j] + l * right[r][j];
            }
        }
    }
    for (int i = 0; i < aCount; ++i) {
        for (int j = 0; j < DOT_TILE_WIDTH; ++j) sums[i * DOT_TILE_WIDTH + j] = acc[i][j];
    }
}

}  // namespace

void SequentialDots(const DeviationColumns& columns, std::int64_t rows, const std::int64_t* a, int aCount,
                    std::int64_t b0, double* sums) {
    Tile(columns, rows, a, aCount, b0, sums);
}

void SequentialDots(const RankColumns& columns, std::int64_t rows, const std::int64_t* a, int aCount, std::int64_t b0,
                    double* sums) {
    Tile(columns, rows, a, aCount, b0, sums);
}

}  // namespace duostat_engine
