// The raw data of one readout, in static storage so a readout allocates nothing.
#pragma once

#include <cstdint>

#include "correlator/modes.h"
#include "interface/vendor_contract.h"

struct ReadoutBuffers {
    // Column c, lag i at c * L + i.
    double rawNumerator[kCorrelationCapacity];
    // One weight per lag, shared by all columns.
    double rawLagWeight[kLagWeightCapacity];
    double rawDenomFirst[kCorrelationCapacity];
    double rawDenomSecond[kCorrelationCapacity];
    float traceFirst[kTraceCapacity];
    float traceSecond[kTraceCapacity];
    // Channel 1 then channel 2, back to back, so one copy fills both columns.
    double histogram[2 * kHistogramBins];
};

extern ReadoutBuffers readoutBuffers;

// The two values a readout yields beside the buffers; locals of the call.
struct ReadoutValues {
    float readoutScalar;
    std::uint16_t traceLength;
};

// Reads the correlator's current data into readoutBuffers and values and
// returns the mode they are laid out in, or ends the call with a message.
const CorrelatorMode& readCorrelator(ReadoutValues* values);
