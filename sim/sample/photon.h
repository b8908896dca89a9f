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
};

}  // namespace virtual_correlator
