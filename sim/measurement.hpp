// One measurement: the simulated sample feeding the correlator, the trace and
// the histogram, advanced to a chosen measurement time.
#pragma once

#include <cstdint>
#include <vector>

#include <memory>

#include "count_monitors.hpp"
#include "detector_model.hpp"
#include "multi_tau_correlator.hpp"
#include "photon_source.hpp"
#include "sample_settings.hpp"

namespace virtual_correlator {

struct DeviceLayout {
    int columns;
    int lags;
    int lagsPerStage;
};

// 'A' single, 'C' dual, 'B' quad; false for any other code.
bool layoutForCode(int code, DeviceLayout& layout);

// Which input channels feed each column, for kind 0 (auto) and 1 (cross).
std::vector<ChannelPair> columnAssignment(int columns, int kind);

// The buffers of one readout, in the layout the readout entry point fills.
struct ReadoutBuffers {
    double* numerator;     // 1248
    double* lagWeight;     // 1120
    double* denomFirst;    // 1248
    double* denomSecond;   // 1248
    float* traceFirst;     // 512
    float* traceSecond;    // 512
    double* histogramFirst;   // 2048
    double* histogramSecond;  // 2048
};

class Measurement {
public:
    Measurement(const DeviceLayout& layout, int kind, int binTicks, const SampleSettings& settings,
                std::uint64_t seed);

    // Simulates up to `fineTime` (never backwards) and completes all bins.
    void runUntil(std::int64_t fineTime);
    std::int64_t fineTime() const { return now_; }
    // Returns the number of valid trace entries.
    int read(const ReadoutBuffers& out) const;

    int kind() const { return kind_; }
    int binTicks() const { return binTicks_; }

private:
    int kind_;
    int binTicks_;
    PhotonSource source_;
    std::unique_ptr<DetectorModel> detectors_;  // null for ideal detectors
    MultiTauCorrelator correlator_;
    CountTrace trace_;
    CountHistogram histogram_;
    std::vector<Photon> batch_;
    std::vector<Photon> counted_;
    std::int64_t now_ = 0;
};

// Clears all readout buffers: the answer of a device that has not measured.
void clearReadout(const ReadoutBuffers& out);

}  // namespace virtual_correlator
