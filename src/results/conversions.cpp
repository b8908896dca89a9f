#include "results/conversions.h"

#include <cstdint>
#include <cstring>

#include "interface/device_constants.h"
#include "interface/fpu_reset.h"
#include "results/normalization.h"

namespace {

// 10^7 / 2^19 = 1 / (2^22 ticks x 12.5 ns): counts per trace window to counts
// per second, exact in double (a division by a power of two).
constexpr double kTraceCountsToRate = kTicksPerSecond / static_cast<double>(kTraceWindowTicks);

// The single-precision NaN 0xFFC00000 widened to double. Stored as bits so no
// floating-point unit touches it.
constexpr std::uint64_t kNoDataBits = 0xFFF8000000000000ull;

}  // namespace

void normalizeCorrelation(double* out, const ReadoutRecord& record, const CorrelatorMode& mode) {
    resetFpu();
    const int columns = mode.columns;
    const int lags = mode.lags;
    for (int c = columns - 1; c >= 0; --c) {
        for (int i = lags - 1; i >= 0; --i) {
            const int k = c * lags + i;
            // The weight belongs to the lag: every column of lag i uses entry i.
            out[k] = normalizedElement(record.numerator[k], record.lagWeight[i], record.denomFirst[k],
                                       record.denomSecond[k]);
        }
    }
}

void scaleTrace(double* out, const float* trace, int n) {
    resetFpu();
    int i = 0;
    // Four at a time, so the compiler converts them as vectors.
    for (; i + 4 <= n; i += 4) {
        out[i] = static_cast<double>(trace[i]) * kTraceCountsToRate;
        out[i + 1] = static_cast<double>(trace[i + 1]) * kTraceCountsToRate;
        out[i + 2] = static_cast<double>(trace[i + 2]) * kTraceCountsToRate;
        out[i + 3] = static_cast<double>(trace[i + 3]) * kTraceCountsToRate;
    }
    for (; i < n; ++i) {
        out[i] = static_cast<double>(trace[i]) * kTraceCountsToRate;
    }
}

void fillNaN(double* out, int n) {
    std::memcpy(out, &kNoDataBits, sizeof kNoDataBits);
    // Each copy doubles what is filled: a handful of block copies instead of
    // one store per value.
    for (int filled = 1; filled < n;) {
        const int chunk = filled < n - filled ? filled : n - filled;
        std::memcpy(out + filled, out, static_cast<std::size_t>(chunk) * sizeof(double));
        filled += chunk;
    }
}

void copyHistogram(double* out, const ReadoutRecord& record, int n) {
    std::memcpy(out, record.histogram, static_cast<std::size_t>(n) * sizeof(double));
}

void buildLagAxis(double* out, const CorrelatorMode& mode) {
    std::memcpy(out, mode.lagAxis, static_cast<std::size_t>(mode.lags) * sizeof(double));
}
