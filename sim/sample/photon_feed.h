// Where a measurement's photons come from: the simulated sample or a recorded
// photon file, each seen through the detector model.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "detector_model.h"
#include "photon_file.h"
#include "photon_source.h"
#include "sample_settings.h"

namespace virtual_correlator {

class PhotonFeed {
  public:
    virtual ~PhotonFeed() = default;
    // Appends the counted photons before `endFine` to `out`, in time order.
    // Returns the time up to which the photons are complete: `endFine`, or
    // less when the feed has ended (then finished() is true).
    virtual std::int64_t emitUntil(std::int64_t endFine, std::vector<Photon>& out) = 0;
    // No photon reaches the detectors before this time (measurement time, at
    // or after what emitUntil last returned): a stretch of a file without
    // photons can be emitted in one call. 0 when the feed cannot tell.
    virtual std::int64_t quietUntil() const { return 0; }
    bool finished() const { return finished_; }
    // Why a feed ended before its proper end; empty otherwise.
    const std::string& problem() const { return problem_; }
    // The expected count rate of the busier detector, photons per 1.5625 ns.
    double photonsPerFineBin() const { return photonsPerFineBin_; }
    // What a replayed file tells at its start (its end, sync period, shortest
    // gaps, ...) as key=value words, and once the feed has finished, how a
    // file's replay ended when it ended before the measurement's duration;
    // empty for the simulated sample.
    virtual std::string startNote() const { return {}; }
    virtual std::string endNote() const { return {}; }
    // For a file cut short, what it holds against what its header announces.
    virtual std::string cutShortNote() const { return {}; }
    // Once finished at its duration: carries on as the feed of the next part
    // of the same replay (`part`'s start and duration, detectors seeded with
    // `seed`) from where it stands, giving the photons a feed opened for that
    // part would. False when it cannot, and the part needs a feed of its own.
    virtual bool continueAt(const SampleSettings& part, std::uint64_t seed) {
        (void)part;
        (void)seed;
        return false;
    }

    // A stop, from any thread: emitUntil returns soon after, with the photons
    // complete up to a time short of endFine if it must, however long the
    // stretch of the file without detector photons. Until resume().
    void interrupt() { interrupted_.store(true); }
    void resume() { interrupted_.store(false); }

  protected:
    bool interrupted() const { return interrupted_.load(std::memory_order_relaxed); }
    // The feed ends here (measurement time, 1.5625 ns bins): the duration
    // of the settings, or never.
    std::int64_t limitFine_ = INT64_MAX;
    bool finished_ = false;
    std::string problem_;
    double photonsPerFineBin_ = 0;

  private:
    std::atomic<bool> interrupted_{false};
};

// The feed the settings ask for. Null with `reason` set when a file cannot be
// replayed (missing, unreadable, damaged, no such channel, ...).
std::unique_ptr<PhotonFeed> openPhotonFeed(const SampleSettings& settings, std::uint64_t seed, std::string& reason);

}  // namespace virtual_correlator
