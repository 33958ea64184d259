// The three exports as the suites that call them all alike see them: the
// function, its guard result and its largest output selector, from the
// table of the measures in duostat.h.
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
    {"Kendall", Kendall, DUOSTAT_KENDALL_GUARD, DUOSTAT_KENDALL_LAST_OUTPUT},
    {"Pearson", Pearson, DUOSTAT_PEARSON_GUARD, DUOSTAT_PEARSON_LAST_OUTPUT},
    {"Spearman", Spearman, DUOSTAT_SPEARMAN_GUARD, DUOSTAT_SPEARMAN_LAST_OUTPUT},
};

}  // namespace duostat_test

#endif
