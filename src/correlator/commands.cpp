#include "correlator/commands.h"

#include "correlator/correlator_state.h"
#include "host/host.h"
#include "host/messages.h"
#include "interface/vendor_library.h"

namespace {

void initializeCorrelator(const CorrelatorMode& mode) {
    CorrelatorState& state = correlatorState;
    state.mode = mode.letter;
    if (callUsbInitialize(mode.initializationCode) != kInitializeSucceeded) {
        state.mode = kModeNone;
        raiseError(kMessageInitializeFailed);
    }
}

// Every start stops first, so a start while measuring restarts.
void startAcquisition(int kind, int variant, const char* startText) {
    CorrelatorState& state = correlatorState;
    callUsbStop();
    callUsbStart(kind, static_cast<int>(state.binTicks), variant, startText);
    state.singleChannel = (kind == 0 && state.mode == kSingleMode.letter) ? 1 : 0;
}

}  // namespace

bool selectMode(std::int8_t code) {
    if (const CorrelatorMode* selected = modeSelectedBy(code)) {
        initializeCorrelator(*selected);
        return false;
    }
    if (correlatorState.mode == kModeNone) {
        initializeCorrelator(kSingleMode);
    }
    return true;
}

// Every path through here that does not end in a message ends with a call
// into the library, whose wrapper leaves the floating-point unit reset.
void runCommand(std::int8_t code, const char* startText) {
    if (selectMode(code)) {
        switch (code) {
            case 'A': startAcquisition(0, 0, startText); break;
            case 'a': startAcquisition(0, 1, startText); break;
            case 'C': startAcquisition(1, 0, startText); break;
            case 'c': startAcquisition(1, 1, startText); break;
            case 'E':
            case 'e': callUsbStop(); break;
            default: raiseError(kMessageCommandUnknown);
        }
    }
}
