/*
 * Maps a coefficient to Fisher's z.
 */
#include "measures/window.h"

#include "numeric/elementary.h"

namespace duostat {

double FisherTransform(double c) {
    // TINY is added last, since 1.0 + TINY rounds to 1.0.
    const double numerator = (c + 1.0) + TINY;
    const double denominator = (1.0 - c) + TINY;
    return 0.5 * Log(numerator / denominator);
}

}  // namespace duostat
