// Pearson's rolling run under DUOSTAT_MODE_RUNNING: the window's sums of
// x, y, x^2, y^2 and xy kept exactly, in fixed point, and updated by the
// entering and the leaving row at each step, so that a step costs the same
// at any period; r is formed from them with an error below one ulp of the
// exact coefficient of the window's values.
//
// Each finite value is m 2^e with m an odd integer below 2^53; the sums of
// a series are integers in units of 2^L, L at or below every e of the
// window, in K limbs of 64 bits (two's complement). K and L are chosen from
// the window's exponents, with room for values 2^8 times larger and more
// than 2^8 times finer than those of the window; a value outside that room
// chooses them again from the window and sums it afresh (O(period), rare on
// any data whose exponents do not keep moving). The widest K holds every
// pair of doubles, so no window falls back to anything inexact.
//
// From the sums, exactly in integers: N = n Sxy - Sx Sy, A = n Sxx - Sx^2,
// B = n Syy - Sy^2; r = N / sqrt(A B), each of N, A, B taken to 105 bits
// and the quotient and root formed in double-double arithmetic, then
// rounded once. The result does not depend on K or L (the top bits of N,
// A and B are the same in any units), so a window summed afresh and one
// reached by sliding give the same bits, in any order and on any thread.
//
// The window's values, policies and minPeriods are a library-mode run's: a
// window with a NaN left in it (propagate, library) or an infinity gives
// NaN for every output. Without spread (A or B zero) r is 0 under the
// library's rules (what its TINY gives for an exact zero) and NaN under the
// statistic's. FisherZ and the significance are the library's formulas
// applied to r (PearsonFromDeviationSums of the sums 1, 1, r, whose root
// is exactly 1 and whose quotient is exactly r).
#ifndef DUOSTAT_ENGINE_ROLLING_RUNNING_H
#define DUOSTAT_ENGINE_ROLLING_RUNNING_H

#include <cstdint>

#include "rolling.h"

namespace duostat_engine {

// The running run of steps begin .. end - 1 of a Pearson job whose plan
// has DUOSTAT_MODE_RUNNING. A thread that goes on with the next steps of
// the same job keeps its sums; any other chunk first sums its window.
void RollRunning(const RollingJob& job, std::int64_t begin, std::int64_t end, RollingScratch& scratch);

// One window summed afresh, the definition the sliding run is held to: the
// output of pairs (its NaN pairs already omitted) under `rules`. NaN when
// a value is a NaN or an infinity, or fewer than two pairs.
double RunningWindow(std::int32_t output, std::int32_t rules, const Pairs& pairs);

// The word arithmetic of the sums as every target can do it, without a
// 128-bit type (exposed to test against the compiler's 128-bit integers
// where there are some, which the sums use then): the product of two words
// as high and low words; a b + addend + carry, carry becoming the high
// word; a + b + carry (carry 0 or 1), carry becoming the carry out.
void MultiplyWords(std::uint64_t a, std::uint64_t b, std::uint64_t& high, std::uint64_t& low);
std::uint64_t MultiplyAddWords(std::uint64_t a, std::uint64_t b, std::uint64_t addend, std::uint64_t& carry);
std::uint64_t AddWords(std::uint64_t a, std::uint64_t b, std::uint64_t& carry);

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_ROLLING_RUNNING_H
