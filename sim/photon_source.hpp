// Simulated sample: photon arrival times on two detectors watching one focus.
#pragma once

#include <cstdint>
#include <vector>

#include "sample_settings.hpp"

namespace virtual_correlator {

// The correlator's time base: 1.5625 ns, one eighth of a 12.5 ns tick.
constexpr double fineBinsPerSecond = 640e6;
constexpr std::int64_t fineBinsPerTick = 8;

// Small fast generator with a fixed algorithm, so a seed gives the same
// photons on every platform and library version.
class RandomStream {
public:
    explicit RandomStream(std::uint64_t seed);
    std::uint64_t next();
    double uniform();       // in (0, 1]
    double exponential();   // mean 1
private:
    std::uint64_t s_[4];
};

struct Photon {
    std::int64_t fineTime;  // 1.5625 ns bins since the start
    int detector;           // 0 or 1
};

// Generates photons in time order. Diffusion: molecules enter the focus as a
// Poisson process, stay for a dwell time whose distribution makes the
// correlation exactly 1 + h(tau)/N (see docs/virtual-correlator.md), blink
// through an optional dark state and emit Poisson photons on both detectors.
class PhotonSource {
public:
    PhotonSource(const SampleSettings& settings, std::uint64_t seed);

    // Appends all photons earlier than `endFine` (not yet emitted) to `out`.
    void emitUntil(std::int64_t endFine, std::vector<Photon>& out);

private:
    enum EventKind : std::uint32_t { arrival, background0, background1, molecule };
    struct Event {
        double time;
        std::uint32_t kind;
        std::uint32_t index;  // molecule slot for kind == molecule
        bool operator>(const Event& o) const { return time > o.time; }
    };
    struct Molecule {
        double departure;
        double nextPhoton;
        double nextSwitch;
        bool bright;
    };

    double sampleDwell();          // full stay of a molecule entering now
    double sampleResidualDwell();  // remaining stay of a molecule present at t = 0
    void addMolecule(double now, double stay);
    Event eventOf(std::uint32_t slot) const;  // a molecule's next event
    // The events, earliest first, in a binary heap of our own: most events
    // (a photon, a background photon) put their successor in their own place
    // at the top, one pass down the heap instead of a removal and an insertion.
    void pushEvent(const Event& e);
    void replaceEarliest(const Event& e);
    void popEarliest();
    void siftDown(std::size_t i, const Event& e);
    void emitPulsed(std::int64_t endFine, std::vector<Photon>& out);

    SampleSettings settings_;
    RandomStream random_;
    std::vector<Event> events_;  // a heap: events_[0] the earliest
    std::vector<Molecule> molecules_;
    std::vector<std::uint32_t> freeSlots_;
    double arrivalRate_ = 0;   // per s
    double photonRate_ = 0;    // per s per molecule, both detectors together
    double toDark_ = 0;        // per s, bright -> dark
    double toBright_ = 0;      // per s, dark -> bright
    std::int64_t periodFine_ = 0;
    std::int64_t nextPulse_ = 0;
};

}  // namespace virtual_correlator
