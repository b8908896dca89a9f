#include "correlator/correlator_state.h"

CorrelatorState correlatorState = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    1,          // singleChannel
    kModeNone,  // mode
    80,         // binTicks: 1 us
};

void releaseCorrelator() {
    if (correlatorState.mode == kModeNone) {
        return;
    }
    correlatorState.usbFree();
    resetFpu();
    correlatorState.mode = kModeNone;
}
