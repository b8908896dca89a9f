#include "results/outputs.h"

#include "correlator/correlator_state.h"
#include "host/host.h"
#include "results/conversions.h"
#include "results/readout_buffers.h"

namespace {

void buildTrace(mxArray** slot, int n) {
    double* out = createOutput(slot, n, 2);
    if (n == 0) {
        return;
    }
    if (correlatorState.singleChannel) {
        fillNaN(out + n, n);
    } else {
        scaleTrace(out + n, readoutBuffers.traceSecond, n);
    }
    scaleTrace(out, readoutBuffers.traceFirst, n);
}

void buildHistogram(mxArray** slot) {
    double* out = createOutput(slot, kHistogramBins, 2);
    if (correlatorState.singleChannel) {
        fillNaN(out + kHistogramBins, kHistogramBins);
        copyHistogram(out, kHistogramBins);
    } else {
        copyHistogram(out, 2 * kHistogramBins);
    }
}

}  // namespace

void buildOutputs(int nlhs, mxArray* plhs[]) {
    ReadoutValues values;
    const CorrelatorMode& mode = readCorrelator(&values);

    normalizeCorrelation(createOutput(&plhs[0], mode.lags, mode.columns), mode);
    if (nlhs >= 2) {
        buildTrace(&plhs[1], values.traceLength);
    }
    if (nlhs >= 3) {
        buildHistogram(&plhs[2]);
    }
    if (nlhs >= 4) {
        buildLagAxis(createOutput(&plhs[3], mode.lags, 1), mode);
    }
    if (nlhs >= 5) {
        plhs[4] = mxCreateDoubleMatrix(1, 1, mxREAL);
        *mxGetPr(plhs[4]) = static_cast<double>(values.readoutScalar);
    }
}
