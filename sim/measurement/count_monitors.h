// Per-detector count rate trace and photon counting histogram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interface/vendor_contract.h"
#include "photon.h"

namespace virtual_correlator {

// Counts per window of 2^22 ticks (52.4288 ms), the latest 512 windows.
class CountTrace {
  public:
    static constexpr std::int64_t kWindowFine = std::int64_t{kTraceWindowTicks} * kFineStepsPerTick;
    static constexpr int kLength = kTraceCapacity;

    void addPhoton(std::int64_t fineTime, int detector);
    // The same for photons[0 .. count - 1] (detectors 0 and 1), in one loop.
    void addPhotons(const Photon* photons, std::size_t count);
    void completeUntil(std::int64_t fineTime);
    // Writes the complete windows, oldest first; returns how many.
    int read(float* first, float* second) const;

  private:
    void closeWindowsBefore(std::int64_t window);

    std::int64_t current_ = 0;  // window being filled
    double counts_[2] = {0, 0};
    float ring_[2][kLength] = {};
    std::int64_t closed_ = 0;  // complete windows so far
};

// Entry j: number of complete bins of the chosen width with j photons; bins
// with more than 2047 photons count in entry 2047.
class CountHistogram {
  public:
    static constexpr int kEntries = kHistogramBins;

    explicit CountHistogram(std::int64_t binFine) : binFine_(binFine), currentEnd_(binFine) {}
    void addPhoton(std::int64_t fineTime, int detector);
    // The same for photons[0 .. count - 1] (detectors 0 and 1), in one loop.
    void addPhotons(const Photon* photons, std::size_t count);
    void completeUntil(std::int64_t fineTime);
    void read(double* first, double* second) const;

  private:
    // A photon this many bins on or fewer finds its bin without a division.
    static constexpr std::int64_t kBinsStepped = 4;
    void closeBinsBefore(std::int64_t bin);
    // Closes the bins before the one of `fineTime`, at or after the current one's end.
    void moveOnTo(std::int64_t fineTime);

    std::int64_t binFine_;
    std::int64_t current_ = 0;
    std::int64_t currentEnd_;  // fine time where the current bin ends
    std::uint32_t counts_[2] = {0, 0};
    std::vector<double> histogram_[2] = {std::vector<double>(kEntries), std::vector<double>(kEntries)};
};

}  // namespace virtual_correlator
