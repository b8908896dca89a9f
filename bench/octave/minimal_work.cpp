// minimal_work: korvane's single-mode, single-channel work for five outputs
// with nothing else: the same four moves per output, the correlation formed
// from static raw arrays as the module forms it (a product of the two
// denominator factors, zero and NaN passed through, the numerator times the
// lag's weight over the product), the trace scaled, the histogram copied, the
// no-data columns filled and a lag-axis table copied. No vendor library, no
// input decoding, no state. Built twice: as minimal_divide with the division
// and as minimal_multiply with a multiplication in its place, so the two
// figures show what the divisions themselves cost.
#include <cstdint>
#include <cstring>

#include "mex.h"

namespace {

constexpr int kLags = 1120;
constexpr int kTrace = 512;
constexpr int kBins = 2048;

// Values the module's benchmark readout holds: no zero products, so every
// element takes the arithmetic path.
struct Raw {
    double numerator[kLags];
    double weight[kLags];
    double first[kLags];
    double second[kLags];
    float trace[kTrace];
    double histogram[kBins];
    double lagAxis[kLags];
};

Raw raw;
bool filled = false;

void fill() {
    for (int i = 0; i < kLags; ++i) {
        raw.numerator[i] = 1000.0 + i;
        raw.weight[i] = 1e6 - i;
        raw.first[i] = 1.0;
        raw.second[i] = 1.0;
        raw.lagAxis[i] = 1.5625e-9 * (i + 1);
    }
    for (int i = 0; i < kTrace; ++i) {
        raw.trace[i] = static_cast<float>(5000 + i);
    }
    for (int j = 0; j < kBins; ++j) {
        raw.histogram[j] = j % 97;
    }
    filled = true;
}

double* attach(mxArray** slot, mwSize rows, mwSize columns) {
    mxArray* matrix = mxCreateDoubleMatrix(0, columns, mxREAL);
    mxFree(mxGetPr(matrix));
    double* data = static_cast<double*>(mxMalloc(rows * columns * sizeof(double)));
    mxSetPr(matrix, data);
    mxSetM(matrix, rows);
    *slot = matrix;
    return data;
}

void fillNoData(double* out, int n) {
    const std::uint64_t bits = 0xFFF8000000000000ull;
    for (int i = 0; i < n; ++i) {
        std::memcpy(out + i, &bits, sizeof bits);
    }
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int, const mxArray*[]) {
    if (!filled) {
        fill();
    }
    double* correlation = attach(&plhs[0], kLags, 1);
    for (int i = kLags - 1; i >= 0; --i) {
        const double product = raw.first[i] * raw.second[i];
#if defined(MINIMAL_MULTIPLY)
        correlation[i] =
            (product == 0.0 || product != product) ? product : (raw.numerator[i] * raw.weight[i]) * product;
#else
        correlation[i] =
            (product == 0.0 || product != product) ? product : (raw.numerator[i] * raw.weight[i]) / product;
#endif
    }
    if (nlhs >= 2) {
        double* trace = attach(&plhs[1], kTrace, 2);
        fillNoData(trace + kTrace, kTrace);
        for (int i = 0; i < kTrace; ++i) {
            trace[i] = static_cast<double>(raw.trace[i]) * 19.073486328125;
        }
    }
    if (nlhs >= 3) {
        double* histogram = attach(&plhs[2], kBins, 2);
        fillNoData(histogram + kBins, kBins);
        std::memcpy(histogram, raw.histogram, sizeof raw.histogram);
    }
    if (nlhs >= 4) {
        std::memcpy(attach(&plhs[3], kLags, 1), raw.lagAxis, sizeof raw.lagAxis);
    }
    if (nlhs >= 5) {
        plhs[4] = mxCreateDoubleMatrix(1, 1, mxREAL);
        *mxGetPr(plhs[4]) = 1.5;
    }
}
