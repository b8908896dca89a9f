#include "correlator/correlator_state.h"
#include "gateway/messages.h"
#include "host/host.h"
#include "results/readout_buffers.h"

ReadoutBuffers readoutBuffers;

void readCorrelator(ReadoutValues* values) {
    values->readoutScalar = 0.0f;
    values->traceLength = 0;
    if (correlatorState.mode == kModeNone) {
        raiseError(kMessageNotInitialized);
    }
    ReadoutBuffers& buffers = readoutBuffers;
    const std::uint8_t result = correlatorState.usbUpdateRawdata(
        &values->readoutScalar, &values->traceLength, buffers.rawNumerator, buffers.rawLagWeight,
        buffers.rawDenomFirst, buffers.rawDenomSecond, buffers.traceFirst, buffers.traceSecond,
        buffers.histogram, buffers.histogram + kHistogramBins);
    // A length beyond the buffers means the library's state is not valid.
    if (result == 0 || values->traceLength > kTraceCapacity) {
        resetFpu();
        raiseError(kMessageReadoutFailed);
    }
}
