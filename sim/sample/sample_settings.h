// Settings of the simulated sample, the detectors and the clock, read from the
// start text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace virtual_correlator {

// Real detectors: per detector a dead time and afterpulsing, and a delay of
// detector 2 against detector 1; all off by default.
struct DetectorSettings {
    double deadTime = 0;               // s: nothing counts this long after a count
    double afterpulseProbability = 0;  // chance that a photon's count is followed by an afterpulse
    double afterpulseTime = 1e-6;      // s: mean delay of an afterpulse (exponential)
};

struct DetectorEffects {
    DetectorSettings detector[2];
    double delay2 = 0;  // s: detector 2's counts come this much later than detector 1's (may be negative)
    bool any() const;
};

enum class SourceKind { kDiffusion, kConstant, kPulsed, kFile };

// Two labels in one focus: molecules that carry a green label only, a red
// label only, or both. Detector 1 sees the green label, detector 2 the red
// one and a share (the crosstalk) of the green one; red never reaches
// detector 1.
enum LabelSpecies { kGreenOnly = 0, kRedOnly = 1, kBothLabels = 2 };
constexpr int kLabelSpeciesCount = 3;

struct TwoColourSettings {
    bool on = false;                                   // any of Ngreen, Nred, Nboth given
    double molecules[kLabelSpeciesCount] = {0, 0, 0};  // mean numbers in the focus
    double diffusionTime[kLabelSpeciesCount] = {};     // s; tauD unless given
    double brightnessGreen = 0;  // Hz on detector 1 per bright green label; brightness unless given
    double brightnessRed = 0;    // Hz on detector 2 per bright red label; brightness unless given
    double crosstalk = 0;        // green's counts on detector 2 per count on detector 1
};

// A second kind of molecule in the one-colour sample, seen by the same
// detectors: its own number, diffusion time, brightness and (pulsed) lifetime.
struct SecondKindSettings {
    double molecules = 0;           // N2, mean number in the focus; 0: no second kind
    double diffusionTime = 100e-6;  // s; tauD unless given
    double brightness = 45e3;       // Hz per molecule per detector; brightness unless given
};

// Pulsed excitation of the diffusion sample: lasers fire every period, each
// photon of a label comes a lifetime (exponential) after a pulse of a laser
// that excites the label, blurred by the instrument's response (Gaussian);
// scattered light comes with the pulse, blurred alike; the dark counts fall
// anywhere in the period. Its micro time is the delay after the last pulse of
// laser 1, wrapped into the period. The one-colour sample's label is green.
enum LaserTargets { kExcitesGreen = 0, kExcitesRed = 1, kExcitesBoth = 2 };
enum LabelColour { kGreenLabel = 0, kRedLabel = 1 };

struct PulsedExcitation {
    bool on = false;                               // laserPeriod given
    double period = 50e-9;                         // s between pulses of a laser, rounded to 1.5625 ns
    double lifetime = 4e-9;                        // s: the one-colour label's, and both labels' unless given
    double labelLifetime[2] = {4e-9, 4e-9};        // s: the green and the red label's
    double lifetime2 = 4e-9;                       // s: the one-colour sample's second kind's; lifetime unless given
    double irfWidth = 0;                           // s: standard deviation of the instrument's response
    double scatter = 0;                            // share of each detector's background that is scattered laser light
    bool interleaved = false;                      // a second laser (laser2Delay given)
    double laser2Delay = 0;                        // s: its pulses after laser 1's
    int excites[2] = {kExcitesBoth, kExcitesRed};  // the labels lasers 1 and 2 excite
    // The period in fine steps, as the photons see it.
    std::int64_t periodFine() const;
    // Whether laser `laser` (0 or 1) excites label `label`.
    bool excitesLabel(int laser, int label) const;
};

// One kind of molecule as the simulation draws it: its mean number in the
// focus, its diffusion time and its count rate on each detector while bright,
// and of that the share that the red label gives (the rest is green's);
// secondKind: the one-colour sample's second kind, whose photons decay with
// their own lifetime.
struct MoleculeSpecies {
    double molecules;
    double diffusionTime;
    double brightness[2];
    double redShare[2];
    bool secondKind;
};
enum class ClockKind { kWall, kVirtualSteps };
enum class PaceKind { kClock, kFast };

struct SampleSettings {
    SourceKind source = SourceKind::kDiffusion;
    double molecules = 2.0;               // N, mean number in the focus
    double diffusionTime = 100e-6;        // tauD, s
    double structure = 5.0;               // kappa, axial over lateral focus size
    double brightness = 45e3;             // Hz per molecule per detector
    double background[2] = {10e3, 10e3};  // Hz per detector, uncorrelated
    double darkFraction = 0.0;            // T, share of time a molecule is dark
    double darkTime = 1e-6;               // tauT, s, relaxation of the dark state
    TwoColourSettings twoColour;
    SecondKindSettings second;
    PulsedExcitation pulses;
    double constantRate = 100e3;     // Hz per detector for source=constant
    double period = 1e-6;            // s between pulses for source=pulsed
    std::string file;                // photon file for source=file (UTF-8)
    std::string record;              // a new file to record the counted photons in; empty: none
    int fileChannels[2] = {-1, -1};  // file channels of detectors 1 and 2; -1: the two lowest
    double fileStart = 0;            // s into the file where the replay begins
    // Per detector a window of micro times (s after the sync, from and to;
    // `to` below `from` wraps past the period's end) outside which a T3
    // file's photons are left out; gated: one is given.
    double gate[2][2] = {{0, 0}, {0, 0}};
    bool gated[2] = {false, false};
    // A T3 file's lifetime filters: the weights of its photons on the
    // correlator's input channels by detector and micro time; empty: none.
    std::string filters;
    double duration = 0;  // s of measurement time after which it ends; 0: no end
    // The duration in this many consecutive equal parts, each a measurement
    // of its own that a readout waits for; 0: one measurement, readouts never wait.
    double parts = 0;
    DetectorEffects detectors;
    std::uint64_t seed = 0;
    bool seedGiven = false;
    ClockKind clock = ClockKind::kWall;
    PaceKind pace = PaceKind::kClock;
    double step = 0.1;  // s of measurement time per readout, virtual clock
    int threads = 4;    // most threads a measurement runs on
};

// Parses whitespace-separated key=value words over the defaults; a value in
// double quotes may hold blanks. Returns an empty string on success, otherwise
// the reason; `out` is then unspecified.
std::string parseSampleSettings(const char* text, SampleSettings& out);

// The start text with `defaults` (key=value words as in a start text) put
// before it, less every default whose key the text gives itself: what a start
// reads when the environment names defaults. A defaults text that does not
// split into words (an unclosed quote) is left out.
std::string withDefaultSettings(const std::string& text, const std::string& defaults);

// One line of the documentation's list of keys: the keys it covers (a
// per-detector setting has a line for both detectors and one for detector 1
// or 2 alone), what they set, the unit, the default and the values allowed,
// ranges written "lo<rangeWord>hi". Made from the table the parser reads.
struct SettingDescription {
    std::vector<std::string> keys;
    std::string meaning;  // may hold `code` in backquotes
    std::string unit;
    std::string defaultValue;
    std::string allowed;
};
std::vector<SettingDescription> describeSettings(const std::string& rangeWord);

// The settings as a start text that gives them again, every key that applies
// with its value (numbers to the last bit) and `seed` the seed the photons
// were drawn with; without `record`.
std::string settingsTextOf(const SampleSettings& s, std::uint64_t seed);

// Mean count rate of one detector (0 or 1) in Hz, for the simulated sources.
double meanRate(const SampleSettings& s, int detector);

// The kinds of molecule a diffusion sample holds, with molecules that give
// light: one or two for the one-colour sample, up to three for the two-colour one.
// Returns how many it wrote to `out`.
int moleculeSpecies(const SampleSettings& s, MoleculeSpecies (&out)[kLabelSpeciesCount]);

}  // namespace virtual_correlator
