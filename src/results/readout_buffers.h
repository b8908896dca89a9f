// The raw data of one readout, in static storage so a readout allocates nothing.
#pragma once

#include <cstdint>

constexpr int kMaxCorrelationEntries = 1248;  // 2 x 624 (dual) is the largest
constexpr int kMaxLags = 1120;
constexpr int kTraceCapacity = 512;
constexpr int kHistogramBins = 2048;  // per input channel

struct ReadoutBuffers {
    // Column c, lag i at c * L + i.
    double rawNumerator[kMaxCorrelationEntries];
    // One weight per lag, shared by all columns.
    double rawLagWeight[kMaxLags];
    double rawDenomFirst[kMaxCorrelationEntries];
    double rawDenomSecond[kMaxCorrelationEntries];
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

// Reads the correlator's current data into readoutBuffers and values, or ends
// the call with a message.
void readCorrelator(ReadoutValues* values);
