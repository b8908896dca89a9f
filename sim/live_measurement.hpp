// A measurement that runs in the background, as a hardware correlator does:
// one thread takes the photons from the feed (simulated or replayed), keeps
// the trace and the histogram and the coarse stages of the correlation, and
// hands the photons on in slices; up to three more threads take turns on runs
// of measurement time, each correlating the fine stages, where nearly all the
// work is, of the runs it is given. At intervals all of them publish their
// sums for one common measurement time, and a readout copies the latest
// publication: it never waits for the work.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "count_monitors.hpp"
#include "interface/vendor_contract.h"
#include "multi_tau_correlator.hpp"
#include "photon_feed.hpp"

namespace virtual_correlator {

// Everything one readout returns, in the vendor contract's record (its scalar
// is the readout's to set), and the measurement time the sums are complete
// to. The record is held on the heap, so that a publication swaps it in place
// of copying it; a copy of the snapshot copies the record.
struct RawSnapshot {
    std::unique_ptr<ReadoutRecord> raw = std::make_unique<ReadoutRecord>();
    std::int64_t fineTime = 0;

    RawSnapshot() = default;
    RawSnapshot(const RawSnapshot& other)
        : raw(std::make_unique<ReadoutRecord>(*other.raw)), fineTime(other.fineTime) {}
    RawSnapshot& operator=(const RawSnapshot& other) {
        *raw = *other.raw;
        fineTime = other.fineTime;
        return *this;
    }
    RawSnapshot(RawSnapshot&&) noexcept = default;
    RawSnapshot& operator=(RawSnapshot&&) noexcept = default;
};
static_assert(CountTrace::length == kTraceCapacity && CountHistogram::entries == kHistogramBins,
              "the monitors fill the record's buffers");

enum class Pacing {
    wallClock,     // measurement time follows the wall clock
    virtualSteps,  // each advance() adds one step
    fast,          // as fast as the threads go
};

struct LiveLayout {
    int lags;
    int lagsPerStage;
    std::vector<ChannelPair> columns;
};

class LiveMeasurement {
  public:
    // `threads` (1 to 4) is the most threads the measurement runs on.
    LiveMeasurement(const LiveLayout& layout, int binTicks, std::unique_ptr<PhotonFeed> feed, int threads);
    ~LiveMeasurement();
    LiveMeasurement(const LiveMeasurement&) = delete;
    LiveMeasurement& operator=(const LiveMeasurement&) = delete;

    // Starts the threads, or starts them again after stop(): the measurement
    // carries on from where it stood.
    void run(Pacing pacing, std::int64_t stepFine);
    // Virtual steps only: adds one step and waits until it is published.
    void advance();
    // Freezes the measurement at the time it reached and ends the threads.
    void stop();
    // For process exit on Windows, where the threads have been ended by the
    // system: lets them go without waiting. The object must then never be
    // destroyed (its threads' stacks may still name it).
    void abandon();

    // Copies the latest publication. Takes a lock only for as long as the copy.
    void readLatest(RawSnapshot& out) const;
    std::int64_t publishedTime() const;
    bool running() const { return running_; }
    // True once a replayed file has ended (or the work failed); problem() says
    // why when it ended early.
    bool ended() const { return ended_.load(); }
    std::string problem() const;
    int binTicks() const { return binTicks_; }
    int threadCount() const { return 1 + static_cast<int>(workers_.size()); }

  private:
    // Every slice goes to every worker; only its owner correlates its photons.
    struct Slice {
        std::vector<Photon> photons;
        std::int64_t start = 0;      // the photons from this time ...
        std::int64_t end = 0;        // ... to before this one, all of them
        std::uint64_t epoch = 0;     // publish the sums at `end` under this number; 0: do not
        bool last = false;           // the worker ends after this slice
        std::size_t owner = 0;       // the worker of the run that holds the slice
        bool runStarts = false;      // the first slice of its owner's run: then
        std::vector<Photon> leadIn;  // the photons just before it
        bool runEnds = false;        // the last slice of its run
    };
    using SlicePtr = std::shared_ptr<const Slice>;

    // A bounded queue of slices: the feed waits when a worker falls behind,
    // so nothing piles up.
    class SliceQueue {
      public:
        void push(SlicePtr slice);
        SlicePtr pop();

      private:
        // A worker's own slices are a few of every worker's: room for several
        // runs of slices, so the others need not wait while it works.
        static constexpr std::size_t capacity = 64;
        std::mutex mutex_;
        std::condition_variable changed_;
        std::deque<SlicePtr> slices_;
    };

    struct Worker {
        Worker(const LiveLayout& layout, int fineStages, double photonsPerFineBin, std::size_t index);
        MultiTauCorrelator correlator;  // the fine stages, of the runs this worker takes
        std::size_t index;
        std::atomic<int> runsInHand{0};  // runs given to it and not yet correlated
        SliceQueue queue;
        std::thread thread;
    };

    struct Staging {
        RawSnapshot snapshot;
        int contributions = 0;
    };

    void feedLoop();
    void workerLoop(Worker& worker);
    // Adds a worker's raw sums at time t into the staging snapshot.
    void addRawSums(RawSnapshot& snapshot, const MultiTauCorrelator& correlator, std::int64_t t, bool latestRun);
    // The photons of the last lead-in span before `t`, from the recent slices.
    std::vector<Photon> photonsBefore(std::int64_t t) const;
    void noteFailure(const std::string& what);
    void contributeMonitors(std::uint64_t epoch, std::int64_t t);
    Staging& stagingFor(std::uint64_t epoch);
    void finishContribution(std::uint64_t epoch, std::int64_t t);
    std::int64_t targetTime() const;  // under control_

    LiveLayout layout_;
    int binTicks_;
    std::unique_ptr<PhotonFeed> feed_;
    // Correlation on the feed's thread: all of it when there are no workers,
    // else the coarse stages (none when the fine ones are all).
    std::unique_ptr<MultiTauCorrelator> inlineCorrelator_;
    std::vector<std::unique_ptr<Worker>> workers_;
    // Runs of time: runLength_ long, starting on multiples of it (which lie
    // on the bins of every fine stage), each on the worker with the fewest
    // runs in hand.
    std::int64_t runLength_ = 0;
    std::int64_t leadInSpan_ = 0;
    std::size_t owner_ = 0;        // the worker of the latest run
    bool runStarts_ = true;        // the next slice with time in it begins a run
    std::deque<SlicePtr> recent_;  // the last slices, back to leadInSpan_ before now_
    CountTrace trace_;
    CountHistogram histogram_;
    std::thread feedThread_;
    bool running_ = false;

    // Control of the feed thread.
    mutable std::mutex control_;
    std::condition_variable controlChanged_;
    bool stopRequested_ = false;
    std::int64_t stopTarget_ = 0;  // wall clock: the measurement time at the stop
    Pacing pacing_ = Pacing::wallClock;
    std::int64_t stepFine_ = 0;
    std::int64_t virtualTarget_ = 0;
    std::chrono::steady_clock::time_point runStart_;
    std::int64_t runBase_ = 0;
    std::int64_t now_ = 0;  // the feed thread's time; read by others only while it is stopped
    std::uint64_t epoch_ = 0;
    std::atomic<bool> ended_{false};

    // Publication.
    mutable std::mutex publication_;
    std::condition_variable published_;
    static constexpr std::uint64_t stagingCount = 8;
    Staging staging_[stagingCount];
    std::mutex adding_;  // workers adding into the same staging snapshot
    std::uint64_t publishedEpoch_ = 0;
    std::uint64_t endingEpoch_ = 0;  // the publication after which the feed has ended; 0: none yet
    mutable std::mutex latestLock_;  // latest_ changes under it and publication_ both
    RawSnapshot latest_;
    std::string failure_;  // why the work stopped early, if it did
    int contributors_ = 1;
    std::int64_t sliceFine_ = 0;  // the longest slice, in 1.5625 ns bins
};

}  // namespace virtual_correlator
