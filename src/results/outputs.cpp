#include "results/outputs.h"

#include "correlator/correlator_state.h"
#include "host/host.h"
#include "results/conversions.h"
#include "results/readout_buffers.h"

namespace {

struct ModeShape {
    int columns;
    int lags;
    int lagsPerStage;
    void (*normalize)(double* out);
};

ModeShape shapeOf(std::uint8_t mode) {
    switch (mode) {
        case kModeDual: return {2, 624, 16, normalizeDual};
        case kModeQuad: return {4, 288, 8, normalizeQuad};
        default: return {1, 1120, 32, normalizeSingle};
    }
}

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
    readCorrelator(&values);
    const ModeShape shape = shapeOf(correlatorState.mode);

    shape.normalize(createOutput(&plhs[0], shape.lags, shape.columns));
    if (nlhs >= 2) {
        buildTrace(&plhs[1], values.traceLength);
    }
    if (nlhs >= 3) {
        buildHistogram(&plhs[2]);
    }
    if (nlhs >= 4) {
        buildLagAxis(createOutput(&plhs[3], shape.lags, 1), shape.lags, shape.lagsPerStage);
    }
    if (nlhs >= 5) {
        plhs[4] = mxCreateDoubleMatrix(1, 1, mxREAL);
        *mxGetPr(plhs[4]) = static_cast<double>(values.readoutScalar);
    }
}
