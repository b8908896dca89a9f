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

DetectorModel::DetectorModel(const DetectorEffects& effects, std::uint64_t seed) : random_(seed) {
    for (int d = 0; d < 2; ++d) {
        Channel& c = channel_[d];
        c.deadFine = std::llround(effects.detector[d].deadTime * kFineStepsPerSecond);
        c.afterpulseProbability = effects.detector[d].afterpulseProbability;
        c.afterpulseFine = effects.detector[d].afterpulseTime * kFineStepsPerSecond;
    }
    // Delays are kept non-negative: a negative delay of detector 2 delays detector 1.
    const std::int64_t delay = std::llround(effects.delay2 * kFineStepsPerSecond);
    channel_[delay >= 0 ? 1 : 0].shiftFine = delay >= 0 ? delay : -delay;
}

// One pulse of a detector at t: counted unless the detector is dead; a counted
// photon (not an afterpulse) may leave an afterpulse behind.
void DetectorModel::detect(Channel& c, std::int64_t t, bool primary) {
    if (t < c.liveFrom) {
        return;
    }
    c.liveFrom = t + c.deadFine;
    c.counted.push_back(t + c.shiftFine);
    if (primary && c.afterpulseProbability > 0 && random_.uniform() <= c.afterpulseProbability) {
        c.afterpulses.push(t + static_cast<std::int64_t>(random_.exponential() * c.afterpulseFine));
    }
}

void DetectorModel::afterpulsesBefore(Channel& c, std::int64_t limit, bool inclusive) {
    while (!c.afterpulses.empty() && (c.afterpulses.top() < limit || (inclusive && c.afterpulses.top() == limit))) {
        const std::int64_t t = c.afterpulses.top();
        c.afterpulses.pop();
        detect(c, t, false);
    }
}

void DetectorModel::process(const std::vector<Photon>& in, std::int64_t endFine, std::vector<Photon>& out) {
    for (const Photon& p : in) {
        Channel& c = channel_[p.detector];
        afterpulsesBefore(c, p.fineTime, true);
        detect(c, p.fineTime, true);
    }
    for (Channel& c : channel_) {
        afterpulsesBefore(c, endFine, false);
    }
    // Every later count of either detector lies at endFine or after: merge
    // what lies before.
    std::deque<std::int64_t>& a = channel_[0].counted;
    std::deque<std::int64_t>& b = channel_[1].counted;
    for (;;) {
        const bool aReady = !a.empty() && a.front() < endFine;
        const bool bReady = !b.empty() && b.front() < endFine;
        if (!aReady && !bReady) {
            return;
        }
        if (aReady && (!bReady || a.front() <= b.front())) {
            out.push_back({a.front(), 0});
            a.pop_front();
        } else {
            out.push_back({b.front(), 1});
            b.pop_front();
        }
    }
}

}  // namespace virtual_correlator
