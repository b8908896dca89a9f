// The measurement's publication: at intervals every thread of a measurement
// contributes its sums for one common measurement time to a staging snapshot,
// and the last to contribute makes it the latest, which readouts copy. A
// readout never waits for the work.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "photon_correlator.h"
#include "raw_snapshot.h"

namespace virtual_correlator {

class Publication {
  public:
    // `contributors`: the threads that take part in every publication.
    explicit Publication(int contributors) : contributors_(contributors) {}

    // Feed thread: the number of the next publication, from 1 on.
    std::uint64_t nextEpoch() { return ++epoch_; }
    // The measurement has ended once publication `epoch` is out (set before
    // anyone contributes to it).
    void endsWith(std::uint64_t epoch);

    // The staging snapshot of publication `epoch`. Several publications may
    // be under way at once, so a thread that is through with its work need
    // not wait for the others at every one; one more waits for the oldest.
    RawSnapshot& stagingFor(std::uint64_t epoch);
    // Adds a correlator's raw sums at `t`, the rows of its own stages, into
    // a staging snapshot; several threads may add into the same one.
    void addRawSums(RawSnapshot& staging, const PhotonCorrelator& correlator, std::int64_t t, bool latestRun);
    // A contributor is through with publication `epoch`, for the time `t`;
    // the last one publishes it.
    void contributed(std::uint64_t epoch, std::int64_t t);

    // Why the work stopped early (the first reason given), if it did.
    void noteFailure(const std::string& what);
    std::string failure() const;

    // Readers: a copy of the latest publication, taking a lock only for as
    // long as the copy; its time; a wait until it reaches `t` or the
    // measurement has ended.
    void readLatest(RawSnapshot& out) const;
    std::int64_t publishedTime() const;
    void waitUntil(std::int64_t t) const;
    // Waits until the measurement has ended, for at most `patience` or until
    // a publication reaches `readBy`, and on to the end when the latest
    // publication has reached `nearEnd`.
    void waitForEnd(std::chrono::milliseconds patience, std::int64_t nearEnd, std::int64_t readBy) const;
    bool ended() const { return ended_.load(); }

  private:
    struct Staging {
        RawSnapshot snapshot;
        int contributions = 0;
    };
    static constexpr std::uint64_t kStagingCount = 8;

    const int contributors_;
    std::uint64_t epoch_ = 0;  // feed thread only

    mutable std::mutex mutex_;  // staging_'s contributions and the epochs
    mutable std::condition_variable published_;
    Staging staging_[kStagingCount];
    std::uint64_t publishedEpoch_ = 0;
    std::uint64_t endingEpoch_ = 0;  // the publication after which the measurement has ended; 0: none yet
    std::atomic<bool> ended_{false};
    std::string failure_;

    std::mutex adding_;              // threads adding into the same staging snapshot
    mutable std::mutex latestLock_;  // latest_ changes under it and mutex_ both
    RawSnapshot latest_;
};

}  // namespace virtual_correlator
