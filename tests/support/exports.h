// The three exports as the suites that call them all alike see them: the
// function, its guard result and its largest output selector.
#ifndef DUOSTAT_TEST_EXPORTS_H
#define DUOSTAT_TEST_EXPORTS_H

#include <cstdint>

#include "duostat.h"

namespace duostat_test {

using Measure = double(DUOSTAT_CALL*)(const double*, std::int32_t, const double*, std::int32_t, std::int32_t,
                                      std::int32_t, std::int32_t, std::int32_t);

struct Export {
    const char* name;
    Measure function;
    double guardResult;
    int lastOutput;
};

constexpr Export EXPORTS[] = {
    {"Kendall", Kendall, -1.0, 3},
    {"Pearson", Pearson, -1.0, 2},
    {"Spearman", Spearman, 0.0, 5},
};

}  // namespace duostat_test

#endif
