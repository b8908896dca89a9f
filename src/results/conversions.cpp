#include "results/conversions.h"

#include <cstdint>
#include <cstring>

#include "interface/device_interface.h"
#include "results/readout_buffers.h"

namespace {

void normalize(double* out, int columns, int lags) {
    resetFpu();
    const ReadoutBuffers& raw = readoutBuffers;
    for (int c = columns - 1; c >= 0; --c) {
        for (int i = lags - 1; i >= 0; --i) {
            const int k = c * lags + i;
            const double product = raw.rawDenomFirst[k] * raw.rawDenomSecond[k];
            // A zero or NaN product is passed through as it is, sign included.
            out[k] = (product == 0.0 || product != product) ? product
                                                             : (raw.rawNumerator[k] * raw.rawLagWeight[i]) / product;
        }
    }
}

// 10^7 / 2^19 = 1 / (2^22 ticks x 12.5 ns): counts per trace window to counts
// per second, exact in double.
constexpr double kTraceCountsToRate = 19.073486328125;

// The single-precision NaN 0xFFC00000 widened to double. Stored as bits so no
// floating-point unit touches it.
constexpr std::uint64_t kNoDataBits = 0xFFF8000000000000ull;

constexpr double kFirstLagStep = 1.5625e-9;  // one eighth of a 12.5 ns tick

}  // namespace

void normalizeSingle(double* out) { normalize(out, 1, 1120); }
void normalizeDual(double* out) { normalize(out, 2, 624); }
void normalizeQuad(double* out) { normalize(out, 4, 288); }

void scaleTrace(double* out, const float* trace, int n) {
    resetFpu();
    for (int i = 0; i < n; ++i) {
        out[i] = static_cast<double>(trace[i]) * kTraceCountsToRate;
    }
}

void fillNaN(double* out, int n) {
    for (int i = 0; i < n; ++i) {
        std::memcpy(out + i, &kNoDataBits, sizeof kNoDataBits);
    }
}

void copyHistogram(double* out, int n) {
    std::memcpy(out, readoutBuffers.histogram, static_cast<std::size_t>(n) * sizeof(double));
}

void buildLagAxis(double* out, int L, int k) {
    // A running sum, rounded at every addition, as the correlator's own
    // channel times are.
    double t = 0.0;
    double step = kFirstLagStep;
    int row = 0;
    for (int j = 0; j < 2 * k; ++j) {
        t += step;
        out[row++] = t;
    }
    const int stages = L / k - 2;
    for (int s = 0; s < stages; ++s) {
        step *= 2.0;
        for (int j = 0; j < k; ++j) {
            t += step;
            out[row++] = t;
        }
    }
}
