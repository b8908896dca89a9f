#include "measurement_clock.h"

#include <limits>

namespace virtual_correlator {
namespace {

// How often the sums are published on the wall clock and in fast pace.
constexpr auto kPublishInterval = std::chrono::milliseconds(2);
// How long the feed thread sleeps when it is ahead of the wall clock.
constexpr auto kIdleWait = std::chrono::microseconds(500);

std::int64_t wallFineSince(std::chrono::steady_clock::time_point start) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    return static_cast<std::int64_t>(ns.count()) * 16 / 25;  // 0.64 bins per ns
}

}  // namespace

void MeasurementClock::start(Pacing pacing, std::int64_t stepFine, std::int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = false;
    finishing_ = false;
    pacing_ = pacing;
    stepFine_ = stepFine;
    virtualTarget_ = now;
    startFine_ = now;
    startWall_ = std::chrono::steady_clock::now();
    lastPublish_ = startWall_;
}

bool MeasurementClock::step(std::int64_t& target) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pacing_ != Pacing::kVirtualSteps) {
            return false;
        }
        virtualTarget_ += stepFine_;
        target = virtualTarget_;
    }
    changed_.notify_all();
    return true;
}

void MeasurementClock::requestStop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
        stopTarget_ = pacing_ == Pacing::kWallClock ? targetTime() : 0;
    }
    changed_.notify_all();
}

bool MeasurementClock::nextTarget(std::int64_t now, std::int64_t& target) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopRequested_) {
            // A measurement that keeps up ends at the moment of the stop; one
            // that has fallen behind ends where it stands.
            if (finishing_ || stopTarget_ <= now || stopTarget_ - now > catchUpFine_) {
                return false;
            }
            finishing_ = true;
            target = stopTarget_;
        } else {
            target = targetTime();
        }
        if (target > now) {
            return true;
        }
        if (pacing_ == Pacing::kVirtualSteps) {
            changed_.wait(lock);
        } else {
            changed_.wait_for(lock, kIdleWait);
        }
    }
}

bool MeasurementClock::publishDue(std::int64_t now, std::int64_t target) {
    if (pacing_ == Pacing::kVirtualSteps) {
        return now >= target;  // every step, once reached
    }
    const auto wall = std::chrono::steady_clock::now();
    if (wall - lastPublish_ < kPublishInterval) {
        return false;
    }
    lastPublish_ = wall;
    return true;
}

std::int64_t MeasurementClock::targetTime() const {
    switch (pacing_) {
        case Pacing::kWallClock: return startFine_ + wallFineSince(startWall_);
        case Pacing::kVirtualSteps: return virtualTarget_;
        case Pacing::kFast: break;
    }
    return std::numeric_limits<std::int64_t>::max();
}

}  // namespace virtual_correlator
