#include "results/outputs.h"

#include "correlator/correlator_state.h"
#include "host/host.h"
#include "results/conversions.h"
#include "results/readout.h"

namespace {

void buildTrace(mxArray** slot, const ReadoutRecord& record) {
    const int n = record.traceLength;
    double* out = createOutput(slot, n, 2);
    if (n == 0) {
        return;
    }
    if (correlatorState.singleChannel) {
        fillNaN(out + n, n);
    } else {
        scaleTrace(out + n, record.trace[1], n);
    }
    scaleTrace(out, record.trace[0], n);
}

void buildHistogram(mxArray** slot, const ReadoutRecord& record) {
    double* out = createOutput(slot, kHistogramBins, 2);
    if (correlatorState.singleChannel) {
        fillNaN(out + kHistogramBins, kHistogramBins);
        copyHistogram(out, record, kHistogramBins);
    } else {
        copyHistogram(out, record, 2 * kHistogramBins);
    }
}

}  // namespace

void buildOutputs(int nlhs, mxArray* plhs[]) {
    const Readout readout = readCorrelator();
    const CorrelatorMode& mode = readout.mode;

    normalizeCorrelation(createOutput(&plhs[0], mode.lags, mode.columns), readout.record, mode);
    if (nlhs >= 2) {
        buildTrace(&plhs[1], readout.record);
    }
    if (nlhs >= 3) {
        buildHistogram(&plhs[2], readout.record);
    }
    if (nlhs >= 4) {
        buildLagAxis(createOutput(&plhs[3], mode.lags, 1), mode);
    }
    if (nlhs >= 5) {
        plhs[4] = mxCreateDoubleMatrix(1, 1, mxREAL);
        *mxGetPr(plhs[4]) = static_cast<double>(readout.record.scalar);
    }
}
