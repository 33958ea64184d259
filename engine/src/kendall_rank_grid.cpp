// Kendall's pair counts against a window by counting over ranks
// (kendall_rank_grid.h).

#include "kendall_rank_grid.h"

#include <algorithm>
#include <cstddef>

namespace duostat_engine {
namespace {

// The fewest places in a group (1 << MIN_GROUP_SHIFT), and the most groups
// in each order: a count visits up to two group parts place by place, and
// the grid holds (groups + 1)^2 counters, whose random steps cost more the
// less of them the cache holds. Shift and most groups against the grid's
// time at periods 500, 2,000 and 10,000 (duostat_engine_bench
// RollingPeriods/1/<period>/2, ms, one pinned core): 5 and 1,024: 110, 147,
// 247; 6 and 256: 113, 131, 175; 7 and 256: 116, 130, 179; 7 and 128: 112,
// 125, 183; 8 and 128: 130, 163, 191.
constexpr std::int32_t MIN_GROUP_SHIFT = 6;
constexpr std::int64_t MAX_GROUPS = 256;

inline std::int32_t LowestBit(std::int32_t i) { return i & -i; }

}  // namespace

void RankGrid::Sort(const double* v, std::int64_t n, Order& order, std::vector<std::int32_t>& rowAt) {
    const std::size_t size = static_cast<std::size_t>(n);
    rowAt.resize(size);
    order.place.resize(size);
    order.below.resize(size);
    order.notAbove.resize(size);
    for (std::size_t r = 0; r < size; ++r) rowAt[r] = static_cast<std::int32_t>(r);
    std::sort(rowAt.begin(), rowAt.end(), [v](std::int32_t a, std::int32_t b) { return v[a] < v[b]; });
    // Runs of equal values (by IEEE equality, so -0 equals +0, as the pair
    // rule compares them).
    const std::int32_t last = static_cast<std::int32_t>(size) - 1;
    std::int32_t start = 0;
    for (std::int32_t p = 0; p <= last; ++p) {
        if (v[rowAt[p]] != v[rowAt[start]]) start = p;
        order.place[rowAt[p]] = p;
        order.below[rowAt[p]] = start;
    }
    std::int32_t end = last + 1;
    for (std::int32_t p = last; p >= 0; --p) {
        if (p < last && v[rowAt[p]] != v[rowAt[p + 1]]) end = p + 1;
        order.notAbove[rowAt[p]] = end;
    }
}

void RankGrid::Build(const double* x, const double* y, std::int64_t n) {
    std::vector<std::int32_t> xRows, yRows;
    Sort(x, n, x_, xRows);
    Sort(y, n, y_, yRows);
    const std::size_t size = static_cast<std::size_t>(n);
    x_.memberAt.assign(size, NONE);
    y_.memberAt.assign(size, NONE);
    shift_ = MIN_GROUP_SHIFT;
    while (((n - 1) >> shift_) + 1 > MAX_GROUPS) ++shift_;
    groups_ = static_cast<std::int32_t>(((n - 1) >> shift_) + 1);
    const std::size_t side = static_cast<std::size_t>(groups_) + 1;
    grid_.assign(side * side, 0);
    x_.tree.assign(side, 0);
    y_.tree.assign(side, 0);
    members_ = 0;
}

void RankGrid::Clear() {
    std::fill(grid_.begin(), grid_.end(), 0);
    std::fill(x_.tree.begin(), x_.tree.end(), 0);
    std::fill(y_.tree.begin(), y_.tree.end(), 0);
    std::fill(x_.memberAt.begin(), x_.memberAt.end(), NONE);
    std::fill(y_.memberAt.begin(), y_.memberAt.end(), NONE);
    members_ = 0;
}

void RankGrid::Change(std::int64_t r, std::int32_t by) {
    const std::size_t row = static_cast<std::size_t>(r);
    const std::int32_t px = x_.place[row], py = y_.place[row];
    x_.memberAt[static_cast<std::size_t>(px)] = by > 0 ? py : NONE;
    y_.memberAt[static_cast<std::size_t>(py)] = by > 0 ? px : NONE;
    members_ += by;
    const std::int32_t gx = (px >> shift_) + 1, gy = (py >> shift_) + 1;
    const std::size_t side = static_cast<std::size_t>(groups_) + 1;
    for (std::int32_t i = gx; i <= groups_; i += LowestBit(i)) {
        std::int32_t* line = grid_.data() + static_cast<std::size_t>(i) * side;
        for (std::int32_t j = gy; j <= groups_; j += LowestBit(j)) line[j] += by;
        x_.tree[static_cast<std::size_t>(i)] += by;
    }
    for (std::int32_t j = gy; j <= groups_; j += LowestBit(j)) y_.tree[static_cast<std::size_t>(j)] += by;
}

std::int64_t RankGrid::GridBelow(std::int32_t xGroup, std::int32_t yGroup) const {
    const std::size_t side = static_cast<std::size_t>(groups_) + 1;
    std::int64_t sum = 0;
    for (std::int32_t i = xGroup; i > 0; i -= LowestBit(i)) {
        const std::int32_t* line = grid_.data() + static_cast<std::size_t>(i) * side;
        for (std::int32_t j = yGroup; j > 0; j -= LowestBit(j)) sum += line[j];
    }
    return sum;
}

std::int64_t RankGrid::GroupsBelow(const Order& order, std::int32_t group) {
    std::int64_t sum = 0;
    for (std::int32_t i = group; i > 0; i -= LowestBit(i)) sum += order.tree[static_cast<std::size_t>(i)];
    return sum;
}

RankGrid::Part RankGrid::CountPart(const Order& order, std::int32_t begin, std::int32_t end, std::int32_t first,
                                   std::int32_t second) {
    // 32-bit counters over consecutive places, which the compiler keeps in
    // vector lanes; a part is shorter than a group.
    std::int32_t members = 0, belowFirst = 0, belowSecond = 0;
    const std::int32_t* at = order.memberAt.data();
    for (std::int32_t p = begin; p < end; ++p) {
        members += at[p] != NONE;
        belowFirst += at[p] < first;
        belowSecond += at[p] < second;
    }
    return {members, belowFirst, belowSecond};
}

std::int64_t RankGrid::Below(std::int32_t p, std::int32_t q) const {
    const std::int32_t gp = p >> shift_, gq = q >> shift_;
    const std::int32_t xStart = gp << shift_, yStart = gq << shift_;
    return GridBelow(gp, gq) + CountPart(x_, xStart, p, q, q).belowFirst +
           CountPart(y_, yStart, q, xStart, xStart).belowFirst;
}

std::int64_t RankGrid::Below(const Order& order, std::int32_t p) const {
    const std::int32_t g = p >> shift_;
    return GroupsBelow(order, g) + CountPart(order, g << shift_, p, 0, 0).members;
}

MemberCounts RankGrid::Against(std::int64_t r) const {
    const std::size_t row = static_cast<std::size_t>(r);
    // Places below p1 (q1) hold smaller values than r's, below p2 (q2)
    // values at most r's.
    const std::int32_t p1 = x_.below[row], p2 = x_.notAbove[row];
    const std::int32_t q1 = y_.below[row], q2 = y_.notAbove[row];
    // With [v < a] + [v <= a] - 1 the sign of a - v, the sum over the
    // members of the product of the two signs is
    //   F(p1, q1) + F(p1, q2) + F(p2, q1) + F(p2, q2)
    //     - (Lx(p1) + Lx(p2)) - (Ly(q1) + Ly(q2)) + m,
    // F(p, q) the members below p in x and q in y, Lx and Ly those below a
    // place in one order.
    std::int64_t f11, f12, f21, f22, lx1, lx2, ly1, ly2;
    const std::int32_t gp = p1 >> shift_, gq = q1 >> shift_;
    if (((p2 - 1) >> shift_) == gp && ((q2 - 1) >> shift_) == gq) {
        // Both places of each order in one group (every value whose run of
        // ties stays in a group): one prefix of each tree and one pass over
        // each group part give all eight.
        const std::int32_t xStart = gp << shift_, yStart = gq << shift_;
        f11 = f12 = f21 = f22 = GridBelow(gp, gq);
        lx1 = lx2 = GroupsBelow(x_, gp);
        ly1 = ly2 = GroupsBelow(y_, gq);
        // Places xStart .. p1 - 1 hold values below r's x, p1 .. p2 - 1
        // values equal to it; the y part's members left of xStart are below
        // both x places.
        const Part xBelow = CountPart(x_, xStart, p1, q1, q2), xEqual = CountPart(x_, p1, p2, q1, q2);
        const Part yBelow = CountPart(y_, yStart, q1, xStart, xStart), yEqual = CountPart(y_, q1, q2, xStart, xStart);
        lx1 += xBelow.members;
        lx2 += xBelow.members + xEqual.members;
        ly1 += yBelow.members;
        ly2 += yBelow.members + yEqual.members;
        f11 += xBelow.belowFirst + yBelow.belowFirst;
        f12 += xBelow.belowSecond + yBelow.belowFirst + yEqual.belowFirst;
        f21 += xBelow.belowFirst + xEqual.belowFirst + yBelow.belowFirst;
        f22 += xBelow.belowSecond + xEqual.belowSecond + yBelow.belowFirst + yEqual.belowFirst;
    } else {
        f11 = Below(p1, q1);
        f12 = Below(p1, q2);
        f21 = Below(p2, q1);
        f22 = Below(p2, q2);
        lx1 = Below(x_, p1);
        lx2 = Below(x_, p2);
        ly1 = Below(y_, q1);
        ly2 = Below(y_, q2);
    }
    const std::int64_t m = members_;
    const std::int64_t xEqual = lx2 - lx1, yEqual = ly2 - ly1;
    const std::int64_t concordance = f11 + f12 + f21 + f22 - (lx1 + lx2) - (ly1 + ly2) + m;
    return {{concordance, m - xEqual, m - yEqual}, xEqual, yEqual};
}

}  // namespace duostat_engine
