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
    // The correlator is initialised only inside the library that initialised
    // it. A library bound afresh has none: the 64-bit module's helper process
    // may have been lost, taking its library and initialisation with it.
    if (!vendorLibraryBound()) {
        correlatorState.mode = kModeNone;
    }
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
    // Nothing to free in a library that is gone (a lost helper process).
    if (vendorLibraryBound()) {
        callUsbFree();
    }
    correlatorState.mode = kModeNone;
}
