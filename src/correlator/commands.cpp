#include "correlator/commands.h"

#include "correlator/correlator_state.h"
#include "gateway/messages.h"
#include "host/host.h"

namespace {

void initializeCorrelator(std::uint8_t mode, char initializationCode) {
    CorrelatorState& state = correlatorState;
    state.mode = mode;
    const std::uint8_t result = state.usbInitialize(static_cast<int>(static_cast<signed char>(initializationCode)));
    resetFpu();
    if (result != 1) {
        state.mode = kModeNone;
        raiseError(kMessageInitializeFailed);
    }
}

// Every start stops first, so a start while measuring restarts.
void startAcquisition(int kind, int variant, const char* startText) {
    CorrelatorState& state = correlatorState;
    state.usbStop();
    state.usbStart(kind, static_cast<int>(state.binTicks), variant, startText);
    state.singleChannel = (kind == 0 && state.mode == kModeSingle) ? 1 : 0;
}

}  // namespace

bool selectMode(std::int8_t code) {
    switch (code) {
        case 'S':
        case 's':
            initializeCorrelator(kModeSingle, 'A');
            return false;
        case 'D':
        case 'd':
            initializeCorrelator(kModeDual, 'C');
            return false;
        case 'Q':
        case 'q':
            initializeCorrelator(kModeQuad, 'B');
            return false;
        default:
            if (correlatorState.mode == kModeNone) {
                initializeCorrelator(kModeSingle, 'A');
            }
            return true;
    }
}

void runCommand(std::int8_t code, const char* startText) {
    if (selectMode(code)) {
        switch (code) {
            case 'A': startAcquisition(0, 0, startText); break;
            case 'a': startAcquisition(0, 1, startText); break;
            case 'C': startAcquisition(1, 0, startText); break;
            case 'c': startAcquisition(1, 1, startText); break;
            case 'E':
            case 'e': correlatorState.usbStop(); break;
            default: raiseError(kMessageCommandUnknown);
        }
    }
    resetFpu();
}
