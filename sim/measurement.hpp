// One measurement: the simulated sample feeding the correlator, the trace and
// the histogram, advanced to a chosen measurement time.
#pragma once

#include <cstdint>
#include <vector>

#include "correlator/modes.h"
#include "count_monitors.hpp"
#include "multi_tau_correlator.hpp"
#include "photon_source.hpp"
#include "sample_settings.hpp"

namespace virtual_correlator {

// The module's modes: columns, lags and lags per stage of each.
using DeviceLayout = CorrelatorMode;

// Which input channels feed each column, for kind 0 (auto) and 1 (cross).
std::vector<ChannelPair> columnAssignment(int columns, int kind);

// Where one readout goes: the caller's buffers, of the capacities of the
// vendor contract, in the layout the readout entry point fills.
struct ReadoutTargets {
    double* numerator;
    double* lagWeight;
    double* denomFirst;
    double* denomSecond;
    float* traceFirst;
    float* traceSecond;
    double* histogramFirst;
    double* histogramSecond;
};

class Measurement {
public:
    Measurement(const DeviceLayout& layout, int kind, int binTicks, const SampleSettings& settings,
                std::uint64_t seed);

    // Simulates up to `fineTime` (never backwards) and completes all bins.
    void runUntil(std::int64_t fineTime);
    std::int64_t fineTime() const { return now_; }
    // Returns the number of valid trace entries.
    int read(const ReadoutTargets& out) const;

    int kind() const { return kind_; }
    int binTicks() const { return binTicks_; }

private:
    int kind_;
    int binTicks_;
    PhotonSource source_;
    MultiTauCorrelator correlator_;
    CountTrace trace_;
    CountHistogram histogram_;
    std::vector<Photon> batch_;
    std::int64_t now_ = 0;
};

// Clears all readout buffers: the answer of a device that has not measured.
void clearReadout(const ReadoutTargets& out);

}  // namespace virtual_correlator
