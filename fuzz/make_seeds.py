#!/usr/bin/env python3
"""Writes the seed corpus of duostat_call_fuzzer into fuzz/corpus/, one file
per seed, in the input layout that call_fuzzer.cpp describes. Run it again
after changing that layout."""
import os
import struct

PEARSON, KENDALL, SPEARMAN = 0, 1, 2
GENERATED, TIES, TREND, REPEAT = 0, 1, 2, 3
Y_FALLS = 0x10
X_NULL = 0x3C
LONG = 0x40
KENDALL_LONG = 0x80  # with LONG: Kendall takes a long array too

# The special values by name, at their indices in fuzz/special_values.h.
SPECIAL = {
    "nan": 0, "-nan": 1, "snan": 2, "nan-payload": 3, "inf": 4, "-inf": 5, "0": 6, "-0": 7,
    "min-subnormal": 8, "-min-subnormal": 9, "max-subnormal": 10, "min-normal": 11,
    "-min-normal": 12, "max": 13, "-max": 14, "1e308": 15, "-1e300": 16, "1e200": 17, "1e154": 18,
    "-1e155": 19, "1e-154": 20, "1e-160": 21, "1e-300": 22, "2^53": 23, "2^53+2": 24,
}


def value(v):
    """One value: a small integer, a named special value, or any double."""
    if isinstance(v, str):
        return bytes([0x40 + SPECIAL[v]])
    if isinstance(v, int) and -8 <= v <= 7:
        return bytes([v + 8])
    return b"\x80" + struct.pack("<d", float(v))


def seed(measure, x, y, length, shift, period, output, x_forward=1, y_forward=1, options=0):
    data = bytes([measure, options])
    data += struct.pack("<6i", x_forward, y_forward, length, shift, period, output)
    for a, b in zip(x, y):
        data += value(a) + value(b)
    return data


ASCENDING = [1, 2, 3, 4, 5, 6]
SHUFFLED = [1, 3, 2, 5, 4, 6]
INT_MIN, INT_MAX = -2**31, 2**31 - 1

SEEDS = {
    # Ordinary windows, every direction.
    "pearson_ordered": seed(PEARSON, ASCENDING, SHUFFLED, 6, 0, 6, 2),
    "pearson_mixed_directions": seed(PEARSON, range(8), [3, 1, 4, 1, 5, 9, 2, 6], 8, 2, 3, 1, 1, 0),
    "kendall_ordered": seed(KENDALL, ASCENDING, SHUFFLED, 6, 0, 6, 3, 0, 0),
    "kendall_ties": seed(KENDALL, [1, 2, 2, 4, 5, 6], [1, 3, 2, 5, 5, 6], 6, 0, 6, 2),
    "spearman_ordered": seed(SPEARMAN, ASCENDING, SHUFFLED, 6, 0, 6, 5, 0, 1),
    "spearman_ties": seed(SPEARMAN, [1, 1, 2, 3, 3, 3, 5, 5], [4, 4, 4, 4, 1, 2, 2, 7], 8, 1, 7, 4),
    "spearman_one_series_constant": seed(SPEARMAN, [3] * 7, [2, 7, 1, 8, 2, 8, 1], 7, 0, 7, 2),
    # Two pairs: length 6, shift 4.
    "kendall_two_pairs": seed(KENDALL, ASCENDING, [6, 1, 5, 2, 4, 3], 6, 4, 9, 1),
    "spearman_two_pairs": seed(SPEARMAN, ASCENDING, [5, 5, 5, 5, 5, 5], 6, 4, 9, 2),
    # Values that IEEE arithmetic treats specially.
    "pearson_nan": seed(PEARSON, [1, "nan", 3, 4, 5, 6], ASCENDING, 6, 0, 6, 0),
    "kendall_equal_infinities": seed(KENDALL, ["inf", "inf", 3, 4, 5, 6], ASCENDING, 6, 0, 6, 0),
    "kendall_nans_and_zeros": seed(KENDALL, ["-0", "0", "nan", "-nan", 1, "-inf", 2],
                                   ["min-subnormal", "-min-subnormal", 0, "max", "-max", 1, 1], 7, 0, 7, 3),
    "spearman_nans": seed(SPEARMAN, ["nan", 3, 1, "nan", 2, 0, "snan"], [1, "nan", 2, 3, "inf", 4, 5],
                          7, 0, 7, 0, 1, 0),
    "pearson_huge": seed(PEARSON, ["1e200", "-1e300", "1e154", "max", 2.5e250, -7e260],
                         [1e-300, "1e308", "-1e155", 3e200, "-max", 4e201], 6, 0, 6, 2),
    "pearson_overflowing_product": seed(PEARSON, [1e100, -2e100, 3e100, 4e99, -5e100, 6e100],
                                        [2e120, 1e120, -3e119, 5e120, -4e120, 6e120], 6, 0, 6, 0),
    "pearson_tiny": seed(PEARSON, ["1e-160", "1e-154", "min-normal", "max-subnormal", "1e-300", 5e-324],
                         [1, 2, 3, 4, 5, 6], 6, 0, 6, 1),
    "spearman_subnormals": seed(SPEARMAN, ["min-subnormal", "max-subnormal", "min-normal", "-0", "0", "2^53",
                                           "2^53+2", 0.1],
                                [0.1, 0.2, 0.3, 0.1, 0.2, 0.3, 0.1, 0.2], 8, 0, 8, 3),
    # The guard, and arguments that a careless caller passes.
    "pearson_guard_length_5": seed(PEARSON, ASCENDING, ASCENDING, 5, 0, 5, 1),
    "kendall_guard_single_pair": seed(KENDALL, ASCENDING, ASCENDING, 6, 5, 9, 0),
    "spearman_guard_negative_shift": seed(SPEARMAN, ASCENDING, ASCENDING, 6, -1, 6, 5),
    "pearson_guard_negative_period": seed(PEARSON, ASCENDING, ASCENDING, 6, 0, INT_MIN, 0),
    "kendall_guard_negative_length": seed(KENDALL, [], [], -3, 0, 4, 1),
    "spearman_guard_null": seed(SPEARMAN, ASCENDING, ASCENDING, 6, 0, 6, 0, options=X_NULL),
    "kendall_flags_and_outputs": seed(KENDALL, range(7), [2, 1, 4, 3, 6, 5, 7], 7, 0, INT_MAX, 42, -1, 7),
    "spearman_output_min": seed(SPEARMAN, range(9), [9, 1, 8, 2, 7, 3, 6, 4, 5], 9, 2, 100, INT_MIN, 0, 0),
    # Long windows made by the generator from a few values.
    "pearson_long_generated": seed(PEARSON, [1], [2], 4000, 17, 3900, 2, options=LONG | GENERATED),
    "kendall_long_ties": seed(KENDALL, [0], [1], 2000, 3, 1990, 3, 1, 0, options=LONG | KENDALL_LONG | TIES),
    "spearman_long_ties": seed(SPEARMAN, [0], [0], 2000, 0, 2000, 5, options=LONG | TIES),
    "spearman_long_trend": seed(SPEARMAN, [0], [0], 2048, 1, 2000, 0, 0, 1, options=LONG | TREND | Y_FALLS),
    "kendall_long_repeat": seed(KENDALL, [1, 2, "nan", 2], [5, 3, 3, "inf"], 1500, 0, 1500, 2,
                                  options=LONG | KENDALL_LONG | REPEAT),
}


def main():
    directory = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(directory, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
