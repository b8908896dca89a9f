// The measurement's clock: how far the feed thread may measure (on the wall
// clock, in virtual steps, or as fast as it goes), where a stop ends the
// measurement, and when the sums are due for publication. The caller's thread
// starts, steps and stops it; the feed thread asks it for its targets.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace virtual_correlator {

enum class Pacing {
    kWallClock,     // measurement time follows the wall clock
    kVirtualSteps,  // each advance() adds one step
    kFast,          // as fast as the threads go
};

class MeasurementClock {
  public:
    // A measurement that is behind the wall clock by more than `catchUpFine`
    // at a stop ends where it stands; one closer catches up.
    explicit MeasurementClock(std::int64_t catchUpFine) : catchUpFine_(catchUpFine) {}

    // Before the feed thread starts: measurement time runs on from `now`.
    void start(Pacing pacing, std::int64_t stepFine, std::int64_t now);
    // Virtual steps only: adds one step and sets `target` to the time it
    // reaches; false in any other pace.
    bool step(std::int64_t& target);
    // Asks the feed thread to stop; on the wall clock at the measurement time
    // this moment stands for.
    void requestStop();

    // Feed thread: waits until there is measurement time beyond `now` to take
    // and sets `target` to where it ends; false when the measurement is to
    // stop at `now`.
    bool nextTarget(std::int64_t now, std::int64_t& target);
    // Feed thread: whether the sums at `now`, on the way to `target`, are to
    // be published.
    bool publishDue(std::int64_t now, std::int64_t target);

  private:
    std::int64_t targetTime() const;  // under mutex_

    const std::int64_t catchUpFine_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Pacing pacing_ = Pacing::kWallClock;  // set only while the feed thread is not running
    std::int64_t stepFine_ = 0;
    std::int64_t virtualTarget_ = 0;
    std::chrono::steady_clock::time_point startWall_;  // the wall clock at the start ...
    std::int64_t startFine_ = 0;                       // ... and the measurement time then
    bool stopRequested_ = false;
    std::int64_t stopTarget_ = 0;                        // wall clock: the measurement time at the stop
    bool finishing_ = false;                             // the last target, the stop's, is handed out
    std::chrono::steady_clock::time_point lastPublish_;  // feed thread only
};

}  // namespace virtual_correlator
