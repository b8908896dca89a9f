// The numeric conversions from the raw readout into output storage.
#pragma once

#include "correlator/modes.h"
#include "interface/vendor_contract.h"

// The normalised correlation of record's raw sums in mode's shape,
// column-major.
void normalizeCorrelation(double* out, const ReadoutRecord& record, const CorrelatorMode& mode);

// out[i] = trace[i] in counts per second, for i < n.
void scaleTrace(double* out, const float* trace, int n);

// n NaNs that mark a channel without data.
void fillNaN(double* out, int n);

// The first n values of record's histograms (2048: channel 1; 4096: both).
void copyHistogram(double* out, const ReadoutRecord& record, int n);

// The lag time in seconds of each row of mode's correlation.
void buildLagAxis(double* out, const CorrelatorMode& mode);
