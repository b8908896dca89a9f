// A measurement that runs in the background, as a hardware correlator does:
// one thread takes the photons from the feed (simulated or replayed), keeps
// the trace and the histogram and the coarse stages of the correlation, and
// hands the photons on in slices; up to three more threads take turns on runs
// of measurement time, each correlating the fine stages, where nearly all the
// work is, of the runs it is given. At intervals all of them publish their
// sums for one common measurement time, and a readout copies the latest
// publication: it never waits for the work.
//
// The feed thread's loop asks the clock (measurement_clock.h) how far to
// measure, takes the photons from the feed, counts its own share, has the run
// scheduler (run_scheduler.h) stamp the slice with its run and hands it on;
// the publication (publication.h) collects the threads' sums. A feed with
// lifetime filters is correlated by weighted correlators
// (weighted_multi_tau_correlator.h), the same way.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "count_monitors.h"
#include "interface/vendor_contract.h"
#include "measurement_clock.h"
#include "multi_tau_correlator.h"
#include "photon_correlator.h"
#include "photon.h"
#include "photon_feed.h"
#include "raw_snapshot.h"
#include "run_scheduler.h"

namespace virtual_correlator {

static_assert(CountTrace::kLength == kTraceCapacity && CountHistogram::kEntries == kHistogramBins,
              "the monitors fill the record's buffers");

class Publication;

struct LiveLayout {
    int lags;
    int lagsPerStage;
    std::vector<ColumnChannels> columns;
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

    // Waits until the measurement has ended, or less (Publication::waitForEnd).
    void waitForEnd(std::chrono::milliseconds patience, std::int64_t nearEnd, std::int64_t readBy) const;
    // Once stopped: the feed, to carry on with in the next measurement.
    std::unique_ptr<PhotonFeed> releaseFeed();

    // Copies the latest publication. Takes a lock only for as long as the copy.
    void readLatest(RawSnapshot& out) const;
    std::int64_t publishedTime() const;
    bool running() const { return running_; }
    // True once a replayed file has ended (or the work failed); failure() says
    // why the work failed (empty when it did not; the feed says how a
    // replay ended).
    bool ended() const;
    std::string failure() const;
    int binTicks() const { return binTicks_; }
    int threadCount() const { return 1 + static_cast<int>(workers_.size()); }

  private:
    struct Worker;  // a correlating thread and the fine stages of its runs

    void feedLoop();
    void workerLoop(Worker& worker);
    // The feed thread's own counts: the trace, the histogram and the stages
    // it correlates itself.
    void monitor(const std::vector<Photon>& photons);
    void contributeMonitors(std::uint64_t epoch, std::int64_t t);
    void handOn(const SlicePtr& slice);

    int binTicks_;
    std::unique_ptr<PhotonFeed> feed_;
    // Correlation on the feed's thread: all of it when there are no workers,
    // else the coarse stages (none when the fine ones are all).
    std::unique_ptr<PhotonCorrelator> inlineCorrelator_;
    CountTrace trace_;
    CountHistogram histogram_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::unique_ptr<MeasurementClock> clock_;
    std::unique_ptr<RunScheduler> scheduler_;
    std::unique_ptr<Publication> publication_;
    std::thread feedThread_;
    bool running_ = false;
    std::int64_t now_ = 0;  // the feed thread's time; read by others only while it is stopped
};

}  // namespace virtual_correlator
