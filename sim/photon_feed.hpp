// Where a measurement's photons come from: the simulated sample or a recorded
// photon file, each seen through the detector model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "detector_model.hpp"
#include "photon_file.hpp"
#include "photon_source.hpp"
#include "sample_settings.hpp"

namespace virtual_correlator {

class PhotonFeed {
  public:
    virtual ~PhotonFeed() = default;
    // Appends the counted photons before `endFine` to `out`, in time order.
    // Returns the time up to which the photons are complete: `endFine`, or
    // less when the feed has ended (then finished() is true).
    virtual std::int64_t emitUntil(std::int64_t endFine, std::vector<Photon>& out) = 0;
    bool finished() const { return finished_; }
    // Why a feed ended before its proper end; empty otherwise.
    const std::string& problem() const { return problem_; }
    // The expected count rate of the busier detector, photons per 1.5625 ns.
    double photonsPerFineBin() const { return photonsPerFineBin_; }

  protected:
    bool finished_ = false;
    std::string problem_;
    double photonsPerFineBin_ = 0;
};

// The feed the settings ask for. Null with `reason` set when a file cannot be
// replayed (missing, unreadable, damaged, no such channel, ...).
std::unique_ptr<PhotonFeed> openPhotonFeed(const SampleSettings& settings, std::uint64_t seed, std::string& reason);

}  // namespace virtual_correlator
