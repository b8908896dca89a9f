// Where a measurement's photons come from: the simulated sample or a recorded
// photon file, each seen through the detector model.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detector_model.h"
#include "micro_time_filters.h"
#include "photon_file.h"
#include "photon_source.h"
#include "sample_settings.h"

namespace virtual_correlator {

// What a replayed file's first pass found, as the message file tells it.
struct FileFacts {
    std::string file;             // its path, as the settings name it
    std::string format;           // the format's name
    std::string identity;         // what changes when another file takes the path; empty: unknown
    std::int64_t endFine = 0;     // just after its last record, the file's time
    std::int64_t records = 0;     // read
    std::int64_t announced = -1;  // by its header; -1: the format announces none
    std::int64_t held = 0;        // whole records held
    bool cut = false;             // fewer than announced, or an end inside a record
    double syncPeriod = 0;        // s; 0 for T2 and the formats without syncs
    int channels[2] = {-1, -1};   // the file's channels of detectors 1 and 2; -1: none
    std::int64_t photons[2] = {0, 0};
    // The shortest gap between two photons of detector 1, of detector 2, and
    // between one of each (fine steps); -1: no two such photons.
    std::int64_t shortestGap[3] = {-1, -1, -1};
    // A T3 file's micro-time histogram of each detector over the whole file:
    // seconds per step (0 without micro times) and the photons per step,
    // both detectors on the same steps, to the last one either has photons in.
    double microStep = 0;
    std::vector<std::int64_t> decay[2];
};

// How a replay ended before the measurement's duration.
struct ReplayEnd {
    std::int64_t atFine = 0;     // just after the last record replayed, the file's time
    std::int64_t beganFine = 0;  // where the replay began, the file's time
    std::string problem;         // why it ended before the file's last record; empty when it reached it
};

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
    // What a replayed file's start learned of it; null for the simulated sample.
    virtual const FileFacts* fileFacts() const { return nullptr; }
    // A replayed T3 file's lifetime filters, which the correlation weighs
    // its photons with; null when the photons count as they are.
    virtual std::shared_ptr<const MicroTimeFilters> filters() const { return nullptr; }
    // Once the feed has finished: where a file's replay ended when that was
    // before the measurement's duration (or before the file's last record);
    // nothing otherwise, and for the simulated sample.
    virtual std::optional<ReplayEnd> replayEnd() const { return std::nullopt; }
    // For a file cut short, the sentence for the error stream (its first
    // start's only): what it holds against what its header announces.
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
