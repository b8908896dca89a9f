#include "correlator/correlator_state.h"
#include "host/host.h"
#include "host/messages.h"
#include "interface/vendor_library.h"
#include "results/readout_buffers.h"

ReadoutBuffers readoutBuffers;

const CorrelatorMode& readCorrelator(ReadoutValues* values) {
    values->readoutScalar = 0.0f;
    values->traceLength = 0;
    // No mode (kModeNone) and no mode of the table are the same to a readout.
    const CorrelatorMode* mode = modeOfLetter(correlatorState.mode);
    if (mode == nullptr) {
        raiseError(kMessageNotInitialized);
    }
    ReadoutBuffers& buffers = readoutBuffers;
    const std::uint8_t result =
        callUsbUpdateRawdata(&values->readoutScalar, &values->traceLength, buffers.rawNumerator, buffers.rawLagWeight,
                             buffers.rawDenomFirst, buffers.rawDenomSecond, buffers.traceFirst, buffers.traceSecond,
                             buffers.histogram, buffers.histogram + kHistogramBins);
    // A length beyond the buffers means the library's state is not valid.
    if (result == 0 || values->traceLength > kTraceCapacity) {
        raiseError(kMessageReadoutFailed);
    }
    return *mode;
}
