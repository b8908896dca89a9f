#include "detector_model.h"

#include <cmath>

namespace virtual_correlator {

bool DetectorEffects::any() const {
    for (const DetectorSettings& d : detector) {
        if (d.deadTime > 0 || d.afterpulseProbability > 0) {
            return true;
        }
    }
    return delay2 != 0;
}

DetectorModel::DetectorModel(const DetectorEffects& effects, std::uint64_t seed, std::int64_t laserPeriodFine)
    : random_(seed), laserPeriodFine_(laserPeriodFine), microPerPeriod_(laserPeriodFine * kMicroStepsPerFineStep) {
    for (int d = 0; d < 2; ++d) {
        Channel& c = channel_[d];
        c.deadFine = std::llround(effects.detector[d].deadTime * kFineStepsPerSecond);
        c.afterpulseProbability = effects.detector[d].afterpulseProbability;
        c.afterpulseFine = effects.detector[d].afterpulseTime * kFineStepsPerSecond;
    }
    // Delays are kept non-negative: a negative delay of detector 2 delays detector 1.
    const std::int64_t delay = std::llround(effects.delay2 * kFineStepsPerSecond);
    Channel& delayed = channel_[delay >= 0 ? 1 : 0];
    delayed.shiftFine = delay >= 0 ? delay : -delay;
    if (microPerPeriod_ > 0) {
        delayed.shiftMicro = static_cast<std::int32_t>((delayed.shiftFine * kMicroStepsPerFineStep) % microPerPeriod_);
    }
}

std::int32_t DetectorModel::microTimeAt(std::int64_t t) const {
    return laserPeriodFine_ > 0 ? static_cast<std::int32_t>((t % laserPeriodFine_) * kMicroStepsPerFineStep) : 0;
}

// One pulse of a detector at t: counted unless the detector is dead; a counted
// photon (not an afterpulse) may leave an afterpulse behind.
void DetectorModel::detect(Channel& c, std::int64_t t, std::int32_t micro, bool primary) {
    if (t < c.liveFrom) {
        return;
    }
    c.liveFrom = t + c.deadFine;
    // Without the simulation's laser period (a replayed file) a photon keeps
    // the micro time it came with, which lifetime filters weigh it by.
    std::int32_t shiftedMicro = micro;
    if (microPerPeriod_ > 0) {
        shiftedMicro = micro + c.shiftMicro;
        if (shiftedMicro >= microPerPeriod_) {
            shiftedMicro -= static_cast<std::int32_t>(microPerPeriod_);
        }
    }
    c.counted.push_back({t + c.shiftFine, shiftedMicro});
    if (primary && c.afterpulseProbability > 0 && random_.uniform() <= c.afterpulseProbability) {
        c.afterpulses.push(t + static_cast<std::int64_t>(random_.exponential() * c.afterpulseFine));
    }
}

void DetectorModel::afterpulsesBefore(Channel& c, std::int64_t limit, bool inclusive) {
    while (!c.afterpulses.empty() && (c.afterpulses.top() < limit || (inclusive && c.afterpulses.top() == limit))) {
        const std::int64_t t = c.afterpulses.top();
        c.afterpulses.pop();
        detect(c, t, microTimeAt(t), false);
    }
}

void DetectorModel::process(const std::vector<Photon>& in, std::int64_t endFine, std::vector<Photon>& out) {
    for (const Photon& p : in) {
        Channel& c = channel_[p.detector];
        afterpulsesBefore(c, p.fineTime, true);
        detect(c, p.fineTime, p.microTime, true);
    }
    for (Channel& c : channel_) {
        afterpulsesBefore(c, endFine, false);
    }
    // Every later count of either detector lies at endFine or after: merge
    // what lies before.
    std::deque<Count>& a = channel_[0].counted;
    std::deque<Count>& b = channel_[1].counted;
    for (;;) {
        const bool aReady = !a.empty() && a.front().fineTime < endFine;
        const bool bReady = !b.empty() && b.front().fineTime < endFine;
        if (!aReady && !bReady) {
            return;
        }
        if (aReady && (!bReady || a.front().fineTime <= b.front().fineTime)) {
            out.push_back({a.front().fineTime, 0, a.front().microTime});
            a.pop_front();
        } else {
            out.push_back({b.front().fineTime, 1, b.front().microTime});
            b.pop_front();
        }
    }
}

}  // namespace virtual_correlator
