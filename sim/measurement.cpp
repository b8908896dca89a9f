#include "measurement.hpp"

#include <algorithm>

namespace virtual_correlator {
namespace {
constexpr int rawColumnEntries = 1248;
constexpr int rawLagEntries = 1120;
// Simulating in slices bounds the photon batch at any count rate.
constexpr std::int64_t sliceFine = 640000;  // 1 ms
}  // namespace

bool layoutForCode(int code, DeviceLayout& layout) {
    switch (code) {
        case 'A': layout = {1, 1120, 32}; return true;
        case 'C': layout = {2, 624, 16}; return true;
        case 'B': layout = {4, 288, 8}; return true;
        default: return false;
    }
}

std::vector<ChannelPair> columnAssignment(int columns, int kind) {
    const ChannelPair auto1{0, 0}, auto2{1, 1}, cross12{0, 1}, cross21{1, 0};
    switch (columns) {
        case 1: return {kind == 0 ? auto1 : cross12};
        case 2: return kind == 0 ? std::vector<ChannelPair>{auto1, auto2}
                                 : std::vector<ChannelPair>{cross12, cross21};
        default: return kind == 0 ? std::vector<ChannelPair>{auto1, auto2, cross12, cross21}
                                  : std::vector<ChannelPair>{cross12, cross21, auto1, auto2};
    }
}

Measurement::Measurement(const DeviceLayout& layout, int kind, int binTicks,
                         const SampleSettings& settings, std::uint64_t seed)
    : kind_(kind),
      binTicks_(binTicks),
      source_(settings, seed),
      correlator_(layout.lagsPerStage, layout.lags, columnAssignment(layout.columns, kind),
                  std::max(meanRate(settings, 0), meanRate(settings, 1)) / fineBinsPerSecond),
      histogram_(static_cast<std::int64_t>(binTicks) * fineBinsPerTick) {
    if (settings.detectors.any())
        detectors_ = std::make_unique<DetectorModel>(settings.detectors, seed ^ 0xD1B54A32D192ED03ull);
}

void Measurement::runUntil(std::int64_t fineTime) {
    while (now_ < fineTime) {
        const std::int64_t end = std::min(fineTime, now_ + sliceFine);
        batch_.clear();
        source_.emitUntil(end, batch_);
        if (detectors_) {
            counted_.clear();
            detectors_->process(batch_, end, counted_);
            batch_.swap(counted_);
        }
        for (const Photon& p : batch_) {
            correlator_.addPhoton(p.fineTime, p.detector);
            trace_.addPhoton(p.fineTime, p.detector);
            histogram_.addPhoton(p.fineTime, p.detector);
        }
        now_ = end;
    }
    correlator_.completeUntil(now_);
    trace_.completeUntil(now_);
    histogram_.completeUntil(now_);
}

void clearReadout(const ReadoutBuffers& out) {
    std::fill(out.numerator, out.numerator + rawColumnEntries, 0.0);
    std::fill(out.lagWeight, out.lagWeight + rawLagEntries, 0.0);
    std::fill(out.denomFirst, out.denomFirst + rawColumnEntries, 0.0);
    std::fill(out.denomSecond, out.denomSecond + rawColumnEntries, 0.0);
    std::fill(out.traceFirst, out.traceFirst + CountTrace::length, 0.0f);
    std::fill(out.traceSecond, out.traceSecond + CountTrace::length, 0.0f);
    std::fill(out.histogramFirst, out.histogramFirst + CountHistogram::entries, 0.0);
    std::fill(out.histogramSecond, out.histogramSecond + CountHistogram::entries, 0.0);
}

int Measurement::read(const ReadoutBuffers& out) const {
    clearReadout(out);
    correlator_.readRawSums(now_, out.numerator, out.lagWeight, out.denomFirst, out.denomSecond);
    histogram_.read(out.histogramFirst, out.histogramSecond);
    return trace_.read(out.traceFirst, out.traceSecond);
}

}  // namespace virtual_correlator
