// The 32 special values that both fuzz targets draw from (tags 0x40-0x5f
// of their inputs, and the paths fuzzer's special continuation): NaNs of
// every kind, infinities, signed zeros, subnormals, the extremes, values
// whose squares or products leave the range, integers where doubles stop
// being consecutive, and neighbours a unit in the last place apart. The
// seed scripts (make_seeds.py) name them by their index here.
#ifndef DUOSTAT_FUZZ_SPECIAL_VALUES_H
#define DUOSTAT_FUZZ_SPECIAL_VALUES_H

#include <cfloat>
#include <limits>

#include "bits.h"

namespace duostat_fuzz {

const double SPECIAL_VALUES[32] = {
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    duostat_test::FromBits(0x7FF0000000000001ull),  // signalling NaN
    duostat_test::FromBits(0xFFF8000000000123ull),  // negative NaN with a payload
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    0.0,
    -0.0,
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    duostat_test::FromBits(0x000FFFFFFFFFFFFFull),  // largest subnormal
    DBL_MIN,
    -DBL_MIN,
    DBL_MAX,
    -DBL_MAX,
    1e308,
    -1e300,
    1e200,
    1e154,  // its square is near the top of the range
    -1e155,
    1e-154,
    1e-160,  // its square underflows
    1e-300,
    9007199254740992.0,  // 2^53
    9007199254740994.0,
    1e16,
    0.1,
    0.3,
    0.30000000000000004,  // 0.1 + 0.2, the next double above 0.3
    1.0 / 3.0,
    -0.5,
    1.0000000000000002,  // the next double above 1
};

}  // namespace duostat_fuzz

#endif
