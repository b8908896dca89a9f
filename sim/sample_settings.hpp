// Settings of the simulated sample and clock, read from the start text.
#pragma once

#include <cstdint>
#include <string>

namespace virtual_correlator {

enum class SourceKind { diffusion, constant, pulsed };
enum class ClockKind { wall, virtualSteps };

struct SampleSettings {
    SourceKind source = SourceKind::diffusion;
    double molecules = 2.0;          // N, mean number in the focus
    double diffusionTime = 100e-6;   // tauD, s
    double structure = 5.0;          // kappa, axial over lateral focus size
    double brightness = 45e3;        // Hz per molecule per detector
    double background[2] = {10e3, 10e3};  // Hz per detector, uncorrelated
    double darkFraction = 0.0;       // T, share of time a molecule is dark
    double darkTime = 1e-6;          // tauT, s, relaxation of the dark state
    double constantRate = 100e3;     // Hz per detector for source=constant
    double period = 1e-6;            // s between pulses for source=pulsed
    std::uint64_t seed = 0;
    bool seedGiven = false;
    ClockKind clock = ClockKind::wall;
    double step = 0.1;               // s of measurement time per readout, virtual clock
};

// Parses whitespace-separated key=value words over the defaults. Returns an
// empty string on success, otherwise the reason; `out` is then unspecified.
std::string parseSampleSettings(const char* text, SampleSettings& out);

// Mean count rate of one detector (0 or 1) in Hz.
double meanRate(const SampleSettings& s, int detector);

}  // namespace virtual_correlator
