// The numeric conversions from the raw readout into output storage.
#pragma once

// Normalised correlation, column-major, for each mode's shape.
void normalizeSingle(double* out);
void normalizeDual(double* out);
void normalizeQuad(double* out);

// out[i] = trace[i] in counts per second, for i < n.
void scaleTrace(double* out, const float* trace, int n);

// n NaNs that mark a channel without data.
void fillNaN(double* out, int n);

// The first n values of the histogram buffer (2048: channel 1; 4096: both).
void copyHistogram(double* out, int n);

// The lag time in seconds of each of the L rows of a mode with k lags per
// stage (1120/32, 624/16 or 288/8).
void buildLagAxis(double* out, int L, int k);
