// Real detectors between the sample and the correlator: per detector a dead
// time and afterpulsing, and a delay of detector 2 against detector 1. All off
// by default, when the photons pass unchanged.
#pragma once

#include <cstdint>
#include <deque>
#include <queue>
#include <vector>

#include "photon_source.h"
#include "sample_settings.h"

namespace virtual_correlator {

class DetectorModel {
  public:
    // `laserPeriodFine`: under pulsed excitation the period that the photons'
    // micro times count in (0: none); a delayed count's micro time moves with
    // it, an afterpulse's is its place in the period.
    DetectorModel(const DetectorEffects& effects, std::uint64_t seed, std::int64_t laserPeriodFine = 0);

    // Takes the photons that reach the detectors before `endFine` (time order,
    // none earlier than the previous call's end) and appends to `out` the
    // counts before `endFine`, in time order. Counts that fall later (an
    // afterpulse, a delayed count) wait for a later call.
    void process(const std::vector<Photon>& in, std::int64_t endFine, std::vector<Photon>& out);

  private:
    struct Count {
        std::int64_t fineTime;
        std::int32_t microTime;
    };
    struct Channel {
        std::int64_t deadFine = 0;
        double afterpulseProbability = 0;
        double afterpulseFine = 0;
        std::int64_t shiftFine = 0;
        std::int64_t liveFrom = INT64_MIN;  // first time a count is possible again
        std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<std::int64_t>> afterpulses;
        std::int32_t shiftMicro = 0;
        std::deque<Count> counted;  // shifted times not handed on yet
    };
    void detect(Channel& c, std::int64_t t, std::int32_t micro, bool primary);
    std::int32_t microTimeAt(std::int64_t t) const;
    void afterpulsesBefore(Channel& c, std::int64_t limit, bool inclusive);

    Channel channel_[2];
    RandomStream random_;
    std::int64_t laserPeriodFine_ = 0;
    std::int64_t microPerPeriod_ = 0;
};

}  // namespace virtual_correlator
