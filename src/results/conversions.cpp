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

template <int L>
struct LagAxisTable {
    double seconds[L];
};

// The lag times of a layout of L lags, k per stage: 2k steps of the first
// spacing, then stages of k whose spacing doubles. Each value is the running
// sum after its addition, rounded to double at every addition as the
// correlator's own channel times are.
template <int L, int k>
constexpr LagAxisTable<L> sumLagAxis() {
    LagAxisTable<L> table{};
    double t = 0.0;
    double step = kFirstLagStep;
    int row = 0;
    for (int j = 0; j < 2 * k; ++j) {
        t += step;
        table.seconds[row++] = t;
    }
    for (int stage = 0; stage < L / k - 2; ++stage) {
        step *= 2.0;
        for (int j = 0; j < k; ++j) {
            t += step;
            table.seconds[row++] = t;
        }
    }
    return table;
}

// Summed by the compiler in plain double arithmetic. At run time the sum
// would cost a dependent chain of additions per call, and an x87 unit would
// carry it in extended precision between additions.
constexpr LagAxisTable<1120> kSingleLagAxis = sumLagAxis<1120, 32>();
constexpr LagAxisTable<624> kDualLagAxis = sumLagAxis<624, 16>();
constexpr LagAxisTable<288> kQuadLagAxis = sumLagAxis<288, 8>();

}  // namespace

void normalizeSingle(double* out) { normalize(out, 1, 1120); }
void normalizeDual(double* out) { normalize(out, 2, 624); }
void normalizeQuad(double* out) { normalize(out, 4, 288); }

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

void copyHistogram(double* out, int n) {
    std::memcpy(out, readoutBuffers.histogram, static_cast<std::size_t>(n) * sizeof(double));
}

void buildLagAxis(double* out, int L, int k) {
    const double* table = kSingleLagAxis.seconds;
    if (L == 624 && k == 16) {
        table = kDualLagAxis.seconds;
    } else if (L == 288 && k == 8) {
        table = kQuadLagAxis.seconds;
    }
    std::memcpy(out, table, static_cast<std::size_t>(L) * sizeof(double));
}
