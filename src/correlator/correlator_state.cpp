#include "correlator/correlator_state.h"

#include "host/host.h"
#include "interface/vendor_library.h"

CorrelatorState correlatorState = {
    1,          // singleChannel
    kModeNone,  // mode
    80,         // binTicks: 1 us
};

void loadInterface() {
    // On every call, bound or not: registering again is harmless, and a host
    // that dropped the handler (a module cleared and loaded again) has it back.
    mexAtExit(unloadInterface);
    bindVendorLibrary();
}

void unloadInterface() {
    releaseCorrelator();
    unbindVendorLibrary();
}

void releaseCorrelator() {
    if (correlatorState.mode == kModeNone) {
        return;
    }
    callUsbFree();
    correlatorState.mode = kModeNone;
}
