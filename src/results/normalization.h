// One element of the normalised correlation from its raw sums, as the module
// returns it: a zero or NaN denominator product is passed through as it is,
// sign included, and nothing is divided by it. Shared with the virtual
// correlator's tests and benchmark, which compare against the module's
// figures.
#pragma once

inline double normalizedElement(double numerator, double lagWeight, double denomFirst, double denomSecond) {
    const double product = denomFirst * denomSecond;
    return (product == 0.0 || product != product) ? product : (numerator * lagWeight) / product;
}
