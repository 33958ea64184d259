// Kendall's pair counts of one pair against a long window of finite pairs by
// counting over ranks, for the rolling runs whose period makes a pass over
// the window costly (rolling_kendall.cpp).
//
// The rows of a segment of a run are sorted once by x and once by y; a row's
// place in each order (ties in any order) stands for its value, and how
// many rows of the segment lie below its value, and at or below it, say
// which places hold smaller, equal and larger values. The window's members
// are counted in a grid of cells, GROUP places of the x order by GROUP
// places of the y order, kept as a two-dimensional Fenwick tree, with one
// Fenwick tree per order over the groups. The members below a place p in
// x and q in y are then the grid's cells below both groups, plus the
// members in the part of p's group below p and in the part of q's group
// below q, counted one by one. Every count is an exact integer, so the pair
// counts are those of the library's finite pair rule, whatever the order in
// which members came and went.
//
// A pair's concordance with the members needs those below (and above) it
// in both series at once, which no count over one series' ranks gives:
// hence the two dimensions.
//
// Cost: a member's arrival or departure is one update of each tree,
// O(log^2 (n / GROUP)); a count is one prefix of each tree and at most two
// group parts, O(log^2 (n / GROUP) + GROUP). GROUP is 64 places, or more
// where that keeps each order to 256 groups (kendall_rank_grid.cpp), so
// beyond 16,384 rows a segment the parts grow with n, by n / 256.
#ifndef DUOSTAT_ENGINE_KENDALL_RANK_GRID_H
#define DUOSTAT_ENGINE_KENDALL_RANK_GRID_H

#include <cstdint>
#include <vector>

#include "rolling_kernels.h"

namespace duostat_engine {

class RankGrid {
  public:
    // Takes the n rows of a segment, row r being (x[r], y[r]), every value
    // finite; no row is a member. The space is kept for the next segment.
    void Build(const double* x, const double* y, std::int64_t n);

    // No row is a member any more.
    void Clear();

    // Row r becomes a member, or stops being one.
    void Add(std::int64_t r) { Change(r, 1); }
    void Remove(std::int64_t r) { Change(r, -1); }

    // The pair counts of row r's pair with each member, and the members
    // whose x equals r's (whose y equals r's); r must not be a member.
    MemberCounts Against(std::int64_t r) const;

  private:
    // One order's places. The group parts are read at consecutive places:
    // each place holds its row's place in the other order when the row is a
    // member, and NONE when it is not.
    static constexpr std::int32_t NONE = 0x7FFFFFFF;
    struct Order {
        std::vector<std::int32_t> place;     // each row's place
        std::vector<std::int32_t> below;     // rows of the segment with a smaller value
        std::vector<std::int32_t> notAbove;  // rows with a value at most the row's
        std::vector<std::int32_t> memberAt;  // at each place, the other place of a member, or NONE
        std::vector<std::int32_t> tree;      // Fenwick tree of the members per group
    };
    // The members at places begin .. end - 1 of an order, and those of them
    // whose other place is below first, and below second.
    struct Part {
        std::int64_t members, belowFirst, belowSecond;
    };
    static Part CountPart(const Order& order, std::int32_t begin, std::int32_t end, std::int32_t first,
                          std::int32_t second);

    static void Sort(const double* v, std::int64_t n, Order& order, std::vector<std::int32_t>& rowAt);
    void Change(std::int64_t r, std::int32_t by);
    std::int64_t GridBelow(std::int32_t xGroup, std::int32_t yGroup) const;
    static std::int64_t GroupsBelow(const Order& order, std::int32_t group);
    // Members with x place below p and y place below q.
    std::int64_t Below(std::int32_t p, std::int32_t q) const;
    // Members with a place below p in `order`.
    std::int64_t Below(const Order& order, std::int32_t p) const;

    Order x_, y_;
    std::vector<std::int32_t> grid_;  // (groups + 1)^2 Fenwick tree
    std::int32_t shift_ = 0;          // GROUP = 1 << shift_
    std::int32_t groups_ = 0;
    std::int64_t members_ = 0;
};

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_KENDALL_RANK_GRID_H
