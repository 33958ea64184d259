#!/usr/bin/env python3
"""Writes the seed corpus of duostat_paths_fuzzer into fuzz/paths_corpus/, one
file per seed, in the input layout that paths_fuzzer.cpp describes. Run it
again after changing that layout."""
import os
import struct

# Values are tagged as the call fuzzer tags them: both targets draw their
# special values from one table, fuzz/special_values.h.
from make_seeds import value

X_FORWARD, Y_FORWARD = 1, 2
ANY_BITS, TEN_INTEGERS, SPECIALS, TREND = 0, 1, 2, 3
# Longest window of each size class, as in paths_fuzzer.cpp.
LONGEST = [8, 8, 12, 12, 16, 16, 24, 24, 32, 32, 48, 64, 96, 128, 200, 520]


def seed(n, size_class, x=(), y=(), flags=X_FORWARD | Y_FORWARD, continuation=ANY_BITS):
    assert 2 <= n <= LONGEST[size_class]
    data = bytes([flags | continuation << 2 | size_class << 4]) + struct.pack("<H", n - 2)
    for a, b in zip(x, y):
        data += value(a) + value(b)
    return data


SEEDS = {
    "short_ties": seed(12, 4, [1, 1, 2, 3, 3, 3, 5, 5, 0, -1, 7, 7], [4, 4, 4, 4, 1, 2, 2, 7, 0, 0, 1, 1]),
    "signed_zeros_and_subnormals": seed(10, 3, ["0", "-0", "min-subnormal", "-min-subnormal", "-0", 0, 1, -1,
                                                "max-subnormal", "0"],
                                        ["-0", "0", "0", "-min-subnormal", 1, "-0", -1, 2, "0", 3], flags=X_FORWARD),
    "infinities": seed(9, 2, ["inf", "-inf", "inf", 0, 1, "-inf", "max", "-max", 2],
                       [1, 2, 3, "inf", "inf", "-inf", 0, 1, 1], flags=0),
    "nan": seed(8, 1, [3, "nan", 1, 2, "-nan", 0, 5, 5], [1, 2, "nan", 3, 4, 4, 0, -1], flags=Y_FORWARD),
    "huge": seed(7, 1, ["max", "-max", 1e308, -1e308, 1e300, "max", 0],
                 [1e-300, "-max", "max", 0, 1, 2, 3]),
    "counting_limit": seed(80, 12, continuation=TEN_INTEGERS),
    "past_counting_limit": seed(81, 12, continuation=ANY_BITS),
    "specials_in_buckets": seed(129, 14, continuation=SPECIALS, flags=X_FORWARD),
    "merge_limit_trend": seed(196, 14, continuation=TREND),
    "long_ties": seed(515, 15, continuation=TEN_INTEGERS, flags=Y_FORWARD),
    "long_any_bits": seed(520, 15, continuation=ANY_BITS, flags=0),
    "long_trend": seed(513, 15, continuation=TREND),
}

if __name__ == "__main__":
    directory = os.path.join(os.path.dirname(os.path.abspath(__file__)), "paths_corpus")
    os.makedirs(directory, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    print(f"{len(SEEDS)} seeds in {directory}")
