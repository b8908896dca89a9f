#include "results/readout.h"

#include "correlator/correlator_state.h"
#include "host/host.h"
#include "host/messages.h"
#include "interface/vendor_library.h"

namespace {

ReadoutRecord readoutRecord;

}  // namespace

Readout readCorrelator() {
    ReadoutRecord& record = readoutRecord;
    // The library may leave these two as it found them.
    record.scalar = 0.0f;
    record.traceLength = 0;
    // No mode (kModeNone) and no mode of the table are the same to a readout.
    const CorrelatorMode* mode = modeOfLetter(correlatorState.mode);
    if (mode == nullptr) {
        raiseError(kMessageNotInitialized);
    }
    const std::uint8_t result = callUsbUpdateRawdata(&record);
    // A length beyond the buffers means the library's state is not valid.
    if (result == 0 || record.traceLength > kTraceCapacity) {
        raiseError(kMessageReadoutFailed);
    }
    return Readout{*mode, record};
}
