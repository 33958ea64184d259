#!/usr/bin/env python3
"""Writes the seed corpus of duostat_engine_fuzzer into fuzz/engine_corpus/,
one file per seed, in the input layout that engine_fuzzer.cpp describes. Run
it again after changing that layout."""
import os
import struct

# Values are tagged as the call fuzzer tags them.
from make_seeds import value

PEARSON, KENDALL, SPEARMAN = 0, 1, 2
PROPAGATE, OMIT, RAISE, LIBRARY = 0, 1, 2, 3
NEWEST_FIRST = 0x10
ANY_BITS, TEN_INTEGERS, SPECIALS, TREND = 0, 1, 2, 3
THREADS = 0x80


def period_byte(period):
    """The byte that selects `period` (2 to 25, or 64 to 312 in steps of 8)."""
    if 2 <= period <= 25:
        return period - 2
    assert 64 <= period <= 312 and period % 8 == 0
    return 224 + (period - 64) // 8


def seed(measure, policy, period, min_periods, count, x=(), y=(), flags=0, continuation=ANY_BITS):
    data = bytes([measure | policy << 2 | continuation << 5 | flags, period_byte(period), min_periods - 1])
    data += struct.pack("<H", count)
    for a, b in zip(x, y):
        data += value(a) + value(b)
    return data


TIES_X = [1, 1, 2, 3, 3, 3, 5, 5, 0, -1, 7, 7]
TIES_Y = [4, 4, 4, 4, 1, 2, 2, 7, 0, 0, 1, 1]
GAPS_X = [3, "nan", 1, 2, 5, 0, "nan", 4, 6, 2, 1, 0]
GAPS_Y = [1, 2, 3, "nan", 4, 4, 0, -1, 2, "nan", 3, 3]

SEEDS = {
    "pearson_short_windows": seed(PEARSON, PROPAGATE, 5, 2, 12, TIES_X, TIES_Y),
    "pearson_huge_newest_first": seed(PEARSON, LIBRARY, 7, 7, 10, ["max", "-max", 1e308, -1e308, 1e300, 0, 1, 2, 3, 4],
                                      [1e-300, "-max", "max", 0, 1, 2, 3, 4, 5, 6], NEWEST_FIRST),
    "kendall_ties": seed(KENDALL, PROPAGATE, 6, 3, 12, TIES_X, TIES_Y),
    "kendall_nan_passed": seed(KENDALL, LIBRARY, 4, 4, 12, GAPS_X, GAPS_Y, NEWEST_FIRST),
    "kendall_infinities": seed(KENDALL, OMIT, 5, 2, 10, ["inf", "-inf", "inf", 0, 1, "-inf", "max", "-max", 2, "inf"],
                               [1, 2, 3, "inf", "inf", "-inf", 0, 1, 1, "nan"]),
    "kendall_merge_limit": seed(KENDALL, PROPAGATE, 200, 200, 260, continuation=TREND, flags=THREADS),
    "spearman_gaps_omitted": seed(SPEARMAN, OMIT, 5, 3, 12, GAPS_X, GAPS_Y),
    "spearman_nan_passed": seed(SPEARMAN, LIBRARY, 6, 1, 12, GAPS_X, GAPS_Y),
    "spearman_signed_zeros": seed(SPEARMAN, PROPAGATE, 4, 2, 10, ["0", "-0", "0", 1, "-0", 0, 1, -1, "-0", "0"],
                                  ["-0", "0", 1, "-0", -1, 2, "0", 3, 0, "-0"], NEWEST_FIRST),
    "spearman_counting_limit": seed(SPEARMAN, LIBRARY, 88, 40, 200, continuation=TEN_INTEGERS, flags=THREADS),
    "raise_first_gap": seed(PEARSON, RAISE, 3, 3, 12, GAPS_X, GAPS_Y),
    "specials": seed(KENDALL, LIBRARY, 9, 1, 64, continuation=SPECIALS),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "engine_corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    print(f"{len(SEEDS)} seeds written to {folder}")
