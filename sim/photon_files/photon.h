// A counted photon and the correlator's time base: all that the correlator,
// the photon-file readers and the measurement need to know of a photon,
// whichever source made it.
#pragma once

#include <cstdint>

#include "interface/device_constants.h"

namespace virtual_correlator {

// The correlator's time base is the device's fine step (kFineStepsPerSecond,
// kFineStepsPerTick): 1.5625 ns, one eighth of a 12.5 ns tick.
struct Photon {
    std::int64_t fineTime;  // 1.5625 ns bins since the start
    int detector;           // 0 or 1
    // Under pulsed excitation, the photon's delay after the last pulse of
    // the first laser in micro steps (kMicroStepsPerFineStep to a fine step);
    // its fine time is that pulse's plus the delay, rounded to the fine step
    // (halves up), as a T3 record's time is. 0 without pulses.
    std::int32_t microTime = 0;
};

// The micro time's step: 1.5625 ns / 64, about 24.4 ps.
constexpr int kMicroStepsPerFineStep = 64;
constexpr double kMicroStepSeconds = kFineStepSeconds / kMicroStepsPerFineStep;

}  // namespace virtual_correlator
