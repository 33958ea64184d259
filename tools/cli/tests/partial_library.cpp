// A stand-in for the library that exports Pearson and nothing else, as a
// build of it without the other measures would: the program must say which
// export is missing instead of calling through a null pointer.
#include <cstdint>

#include "duostat.h"

#if defined(_WIN32)
#define PARTIAL_EXPORT
#else
#define PARTIAL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" PARTIAL_EXPORT double DUOSTAT_CALL Pearson(const double*, std::int32_t, const double*, std::int32_t,
                                                      std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    return 0.25;
}
