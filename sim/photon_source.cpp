#include "photon_source.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace virtual_correlator {
namespace {

constexpr double never = std::numeric_limits<double>::infinity();

std::uint64_t splitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Focus shape h(x) at x = tau / tauD for structure parameter kappa.
double focusShape(double x, double kappa2) {
    return 1.0 / ((1.0 + x) * std::sqrt(1.0 + x / kappa2));
}

// h'(x) / h'(0): the survival function of the dwell time.
double dwellSurvival(double x, double kappa2) {
    const double slope = focusShape(x, kappa2) * (1.0 / (1.0 + x) + 0.5 / (kappa2 + x));
    return slope / (1.0 + 0.5 / kappa2);
}

// Solves f(x) = u for a decreasing f with f(0) = 1, by bisection.
template <class F>
double invertDecreasing(F f, double u) {
    double lo = 0, hi = 1;
    while (f(hi) > u) {
        lo = hi;
        hi *= 2;
    }
    for (int i = 0; i < 200 && hi - lo > 1e-13 * hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        (f(mid) > u ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

RandomStream::RandomStream(std::uint64_t seed) {
    for (auto& s : s_) s = splitMix(seed);
}

std::uint64_t RandomStream::next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

double RandomStream::uniform() { return (static_cast<double>(next() >> 11) + 1.0) * 0x1.0p-53; }

double RandomStream::exponential() { return -std::log(uniform()); }

PhotonSource::PhotonSource(const SampleSettings& settings, std::uint64_t seed)
    : settings_(settings), random_(seed) {
    const SampleSettings& s = settings_;
    if (s.source == SourceKind::pulsed) {
        periodFine_ = std::max<std::int64_t>(1, std::llround(s.period * fineBinsPerSecond));
        return;
    }
    const double rate0 = s.source == SourceKind::constant ? s.constantRate : s.background[0];
    const double rate1 = s.source == SourceKind::constant ? s.constantRate : s.background[1];
    if (rate0 > 0) pushEvent({random_.exponential() / rate0, background0, 0});
    if (rate1 > 0) pushEvent({random_.exponential() / rate1, background1, 0});
    if (s.source != SourceKind::diffusion || s.brightness <= 0) return;

    const double kappa2 = s.structure * s.structure;
    const double meanDwell = s.diffusionTime / (1.0 + 0.5 / kappa2);
    arrivalRate_ = s.molecules / meanDwell;
    photonRate_ = 2.0 * s.brightness;
    if (s.darkFraction > 0) {
        toDark_ = s.darkFraction / s.darkTime;
        toBright_ = (1.0 - s.darkFraction) / s.darkTime;
    }
    // The sample starts in equilibrium: a Poisson number of molecules with the
    // residual stay of a stationary infinite-server queue, whose survival is h.
    double sum = random_.exponential();
    while (sum < s.molecules) {
        addMolecule(0.0, sampleResidualDwell());
        sum += random_.exponential();
    }
    pushEvent({random_.exponential() / arrivalRate_, arrival, 0});
}

double PhotonSource::sampleDwell() {
    const double kappa2 = settings_.structure * settings_.structure;
    const double u = random_.uniform();
    return settings_.diffusionTime *
           invertDecreasing([kappa2](double x) { return dwellSurvival(x, kappa2); }, u);
}

double PhotonSource::sampleResidualDwell() {
    const double kappa2 = settings_.structure * settings_.structure;
    const double u = random_.uniform();
    return settings_.diffusionTime *
           invertDecreasing([kappa2](double x) { return focusShape(x, kappa2); }, u);
}

void PhotonSource::addMolecule(double now, double stay) {
    Molecule m;
    m.departure = now + stay;
    // The dark state starts from its equilibrium, independent of the stay.
    m.bright = random_.uniform() > settings_.darkFraction;
    m.nextPhoton = m.bright ? now + random_.exponential() / photonRate_ : never;
    m.nextSwitch = toDark_ > 0 ? now + random_.exponential() / (m.bright ? toDark_ : toBright_) : never;
    std::uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        molecules_[slot] = m;
    } else {
        slot = static_cast<std::uint32_t>(molecules_.size());
        molecules_.push_back(m);
    }
    pushEvent(eventOf(slot));
}

PhotonSource::Event PhotonSource::eventOf(std::uint32_t slot) const {
    const Molecule& m = molecules_[slot];
    return {std::min(m.departure, std::min(m.nextPhoton, m.nextSwitch)), molecule, slot};
}

void PhotonSource::pushEvent(const Event& e) {
    std::size_t i = events_.size();
    events_.push_back(e);
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        if (!(events_[parent] > e)) break;
        events_[i] = events_[parent];
        i = parent;
    }
    events_[i] = e;
}

void PhotonSource::siftDown(std::size_t i, const Event& e) {
    const std::size_t n = events_.size();
    for (;;) {
        std::size_t child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && events_[child] > events_[child + 1]) ++child;
        if (!(e > events_[child])) break;
        events_[i] = events_[child];
        i = child;
    }
    events_[i] = e;
}

void PhotonSource::replaceEarliest(const Event& e) { siftDown(0, e); }

void PhotonSource::popEarliest() {
    const Event last = events_.back();
    events_.pop_back();
    if (!events_.empty()) siftDown(0, last);
}

void PhotonSource::emitPulsed(std::int64_t endFine, std::vector<Photon>& out) {
    for (; nextPulse_ < endFine; nextPulse_ += periodFine_) {
        out.push_back({nextPulse_, 0});
        out.push_back({nextPulse_, 1});
    }
}

void PhotonSource::emitUntil(std::int64_t endFine, std::vector<Photon>& out) {
    if (settings_.source == SourceKind::pulsed) {
        emitPulsed(endFine, out);
        return;
    }
    while (!events_.empty()) {
        Event e = events_[0];
        // The 1.5625 ns bin of an event decides, so no rounding can reorder.
        const std::int64_t fine = static_cast<std::int64_t>(e.time * fineBinsPerSecond);
        if (fine >= endFine) return;
        switch (e.kind) {
            case background0:
            case background1: {
                const int detector = e.kind == background0 ? 0 : 1;
                out.push_back({fine, detector});
                const double rate = settings_.source == SourceKind::constant
                                        ? settings_.constantRate
                                        : settings_.background[detector];
                e.time += random_.exponential() / rate;
                replaceEarliest(e);
                break;
            }
            case arrival:
                // The new molecule's events all come later than this one,
                // which stays at the top until its successor replaces it.
                addMolecule(e.time, sampleDwell());
                e.time += random_.exponential() / arrivalRate_;
                replaceEarliest(e);
                break;
            default: {
                Molecule& m = molecules_[e.index];
                if (m.departure <= e.time) {
                    freeSlots_.push_back(e.index);
                    popEarliest();
                    break;
                }
                if (m.nextSwitch <= e.time) {
                    m.bright = !m.bright;
                    m.nextSwitch = e.time + random_.exponential() / (m.bright ? toDark_ : toBright_);
                    m.nextPhoton = m.bright ? e.time + random_.exponential() / photonRate_ : never;
                } else {
                    out.push_back({fine, static_cast<int>(random_.next() >> 63)});
                    m.nextPhoton = e.time + random_.exponential() / photonRate_;
                }
                replaceEarliest(eventOf(e.index));
            }
        }
    }
}

}  // namespace virtual_correlator
