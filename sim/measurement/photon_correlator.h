// What the measurement asks of a correlator of photons, whichever way it
// counts them: photons in, raw sums out, and the turns on runs of time that
// let threads share one correlation (see MultiTauCorrelator for the meaning
// of every call). A virtual call per batch of photons costs nothing beside
// the batch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "photon.h"

namespace virtual_correlator {

class PhotonCorrelator {
  public:
    virtual ~PhotonCorrelator() = default;

    virtual void addPhotons(const Photon* photons, std::size_t count) = 0;
    virtual void completeUntil(std::int64_t fineTime) = 0;
    virtual void readRawSums(std::int64_t fineTime, double* numerator, double* lagWeight, double* denomFirst,
                             double* denomSecond, bool latestRun = true) const = 0;
    virtual void restartAt(std::int64_t t0, const Photon* leadIn, std::size_t count) = 0;
    virtual std::int64_t leadInSpan() const = 0;

    virtual int lagCount() const = 0;
    virtual int columnCount() const = 0;
    // The rows of the correlator's own stages: firstRow() .. endRow() - 1.
    virtual int firstRow() const = 0;
    virtual int endRow() const = 0;

  protected:
    PhotonCorrelator() = default;
    PhotonCorrelator(const PhotonCorrelator&) = default;
    PhotonCorrelator& operator=(const PhotonCorrelator&) = default;
};

}  // namespace virtual_correlator
