#include "numeric/erfc.h"

#include "numeric/elementary.h"

namespace duostat {

double Erfc(double z) {
    // The sign is folded here and the reflection decided from z itself below,
    // so that -0 is not reflected and a NaN goes to the reflected branch.
    const double a = z > 0.0 ? z : -z;
    const double t = 1.0 / (1.0 + 0.5 * a);

    // Horner's rule from the t^9 term down; each step rounded in this order.
    double h = ERFC_T9 * t - ERFC_T8;
    h = h * t + ERFC_T7;
    h = h * t - ERFC_T6;
    h = h * t + ERFC_T5;
    h = h * t - ERFC_T4;
    h = h * t + ERFC_T3;
    h = h * t + ERFC_T2;
    h = h * t + ERFC_T1;
    const double p = t * h;

    const double exponent = p - (a * a + ERFC_T0);
    const double r = Exp(exponent) * t;
    if (z >= 0.0) return r;
    return 2.0 - r;
}

}  // namespace duostat
