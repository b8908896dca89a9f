// The outputs of a call, built from one readout.
#pragma once

#include "host/mex_api.h"

// Reads the correlator once, then fills output slots 0 to nlhs - 1 (nlhs is 1
// to 5): correlation, trace, histogram, lag axis, scalar.
void buildOutputs(int nlhs, mxArray* plhs[]);
