// Simulated sample: photon arrival times on two detectors watching one focus.
#pragma once

#include <cstdint>
#include <vector>

#include "photon.h"
#include "sample_settings.h"

namespace virtual_correlator {

// Small fast generator with a fixed algorithm, so a seed gives the same
// photons on every platform and library version.
class RandomStream {
  public:
    explicit RandomStream(std::uint64_t seed);
    std::uint64_t next();
    double uniform();      // in (0, 1]
    double exponential();  // mean 1
  private:
    std::uint64_t s_[4];
};

// Exponential variates (mean 1) by the ziggurat method: the density cut into
// 256 layers of equal area, so that about 98 of 100 draws take one random
// number, a multiplication and a comparison instead of a logarithm. Exact
// like the logarithm: the rest are drawn by rejection from the layer's edge,
// or from the tail, which is an exponential again beyond its start.
class ZigguratExponential {
  public:
    ZigguratExponential();
    double draw(RandomStream& random) const;

  private:
    // The draws that fall outside the curve's core: the tail, or a layer's edge.
    double drawOutside(RandomStream& random, unsigned layer, double x) const;

    static constexpr int kLayers = 256;
    double width_[kLayers + 1];        // x_i: layer i spans [0, x_i), x_0 = r + 1 (with the tail)
    double density_[kLayers + 1];      // e^-x_i: layer i lies between density_[i] and density_[i + 1]
    double widthPerBit_[kLayers + 1];  // x_i / 2^53, for a draw from 53 random bits
};

// The stays, in units of tauD, whose survival is u (0 < u <= 1) for the
// structure parameter squared: a whole stay, survival h'(x)/h'(0), and the
// rest of the stay of a molecule present at the start, survival h(x), with
// h(x) = (1 + x)^-1 (1 + x / kappa^2)^-1/2. Drawn with a uniform u, they give
// the stays of the diffusion model.
double dwellQuantile(double u, double kappa2);
double residualDwellQuantile(double u, double kappa2);

// Generates photons in time order. Diffusion: molecules enter the focus as a
// Poisson process, stay for a dwell time whose distribution makes the
// correlation exactly 1 + h(tau)/N (see docs/virtual-correlator.md), blink
// through an optional dark state and emit Poisson photons on both detectors.
// A two-colour sample holds up to three kinds of molecule, each its own such
// process with its own diffusion time and count rate on each detector.
//
// Between two molecule events (an arrival, a departure, a switch between
// bright and dark) the photons of all bright molecules and both backgrounds
// form one Poisson process of the summed rate, each photon on a detector with
// that detector's share of the rate. The photons are drawn as that one
// process, in a tight loop; at every molecule event that changes the rate it
// starts afresh, which memorylessness makes exact.
class PhotonSource {
  public:
    PhotonSource(const SampleSettings& settings, std::uint64_t seed);

    // Appends all photons earlier than `endFine` (not yet emitted) to `out`.
    void emitUntil(std::int64_t endFine, std::vector<Photon>& out);

  private:
    enum EventKind : std::uint32_t { kArrival, kMolecule };
    struct Event {
        double time;
        std::uint32_t kind;
        std::uint32_t index;  // molecule slot for kind == molecule
        bool operator>(const Event& o) const { return time > o.time; }
    };
    struct Molecule {
        double departure;
        double nextSwitch;
        bool bright;
        std::uint8_t species;
    };

    double sampleDwell(int species);          // full stay of a molecule entering now
    double sampleResidualDwell(int species);  // remaining stay of a molecule present at t = 0
    void addMolecule(double now, double stay, int species);
    int arrivingSpecies();  // the kind of the next molecule to enter
    // Handles the molecule event at the top of the heap (a copy: the heap changes).
    void moleculeEvent(Event e);
    Event eventOf(std::uint32_t slot) const;  // a molecule's next event
    // The photon process for the molecules bright now, from `now` on.
    void restartPhotons(double now);
    // The photons before `until` and before the bin `endBins`; false when
    // the next one lies at `endBins` or later.
    bool photonsBefore(double until, double endBins, std::vector<Photon>& out);
    // The molecule events, earliest first, in a binary heap of our own: most
    // events put their successor in their own place at the top, one pass down
    // the heap instead of a removal and an insertion.
    void pushEvent(const Event& e);
    void replaceEarliest(const Event& e);
    void popEarliest();
    void siftDown(std::size_t i, const Event& e);
    void emitPulsed(std::int64_t endFine, std::vector<Photon>& out);

    // Pulsed excitation: every photon of the process above is put after the
    // last pulse before it, at its delay after that pulse. The photons of a
    // period all lie in it (a delay beyond the period wraps, as its micro time
    // does), so the periods stay in order and only a period's photons need
    // sorting; a period is drawn whole before any of it is handed out.
    void setUpPulses();
    void emitExcited(std::int64_t endFine, std::vector<Photon>& out);
    bool excitedPhotonsBefore(double until, double endBins);
    Photon excitedPhoton(double bins);
    double gaussian();  // mean 0, standard deviation 1
    // Where a photon comes from: per detector the green label, the red
    // label, the one-colour sample's second kind (green, excited as the
    // label is, with a lifetime of its own), scattered light and dark counts.
    enum PhotonOrigin { kGreenPhoton, kRedPhoton, kSecondKindPhoton, kScatterPhoton, kDarkPhoton, kOrigins };
    void setOriginRates();
    SampleSettings settings_;
    RandomStream random_;
    ZigguratExponential gaps_;   // the photons' gaps, in units of the mean gap
    std::vector<Event> events_;  // a heap: events_[0] the earliest
    std::vector<Molecule> molecules_;
    std::vector<std::uint32_t> freeSlots_;
    MoleculeSpecies species_[kLabelSpeciesCount] = {};
    int speciesCount_ = 0;
    // Each kind's share of the arrivals times 2^53, summed: an arrival whose
    // 53 random bits fall below entry k is of kind k.
    std::uint64_t arrivalShareBelow_[kLabelSpeciesCount] = {};
    double arrivalRate_ = 0;                                 // per s, all kinds together
    double toDark_ = 0;                                      // per s, bright -> dark
    double toBright_ = 0;                                    // per s, dark -> bright
    double background_[2] = {0, 0};                          // per s, each detector's own photons
    std::int64_t brightMolecules_[kLabelSpeciesCount] = {};  // of each kind
    // The photon process of the present rate: the next photon's time (s), the
    // mean gap (s, infinite without photons), and detector 1's share of the
    // photons times 2^53: a photon whose 53 random bits reach it is detector
    // 2's (0: all are, 2^53: none).
    double nextPhoton_ = 0;
    double meanGap_ = 0;
    std::uint64_t secondDetectorFrom_ = 0;
    std::int64_t periodFine_ = 0;
    std::int64_t nextPulse_ = 0;

    bool excited_ = false;  // pulsed excitation
    std::int64_t laserPeriodFine_ = 0;
    std::int64_t microPerPeriod_ = 0;
    double laserMicro_[2] = {0, 0};        // the lasers' pulses after laser 1's, micro steps
    double lifetimeMicro_[3] = {0, 0, 0};  // the fluorescent origins' lifetimes, micro steps
    double irfMicro_ = 0;
    // The lasers that excite each label, and how many.
    int labelLasers_[2][2] = {};
    int labelLaserCount_[2] = {0, 0};
    int scatterLaser_[2] = {0, 0};  // the laser whose light each detector's scatter is
    // The origins' rates summed in order, detector by detector: a photon
    // whose uniform draw times their total falls below entry k has origin k.
    double originRateBelow_[2 * kOrigins] = {};
    std::vector<Photon> excitedHeld_;  // drawn, not handed out yet, in time order
    double spareGaussian_ = 0;
    bool haveSpareGaussian_ = false;
    std::int64_t excitedDrawnUntil_ = 0;
};

}  // namespace virtual_correlator
