// minimal_five: the least a MEX file can do to return korvane's five outputs
// in single mode: the same shapes, built with the same four moves (create
// empty, free the block Octave gives it, attach, set the rows) and filled
// with memset. Its call rate is the host's own cost of such a call.
#include <cstring>

#include "mex.h"

namespace {

void attachZeros(mxArray** slot, mwSize rows, mwSize columns) {
    mxArray* matrix = mxCreateDoubleMatrix(0, columns, mxREAL);
    mxFree(mxGetPr(matrix));
    const std::size_t bytes = rows * columns * sizeof(double);
    void* data = mxMalloc(bytes);
    std::memset(data, 0, bytes);
    mxSetPr(matrix, static_cast<double*>(data));
    mxSetM(matrix, rows);
    *slot = matrix;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int, const mxArray*[]) {
    const mwSize shapes[4][2] = {{1120, 1}, {512, 2}, {2048, 2}, {1120, 1}};
    for (int slot = 0; slot < nlhs && slot < 4; ++slot) {
        attachZeros(&plhs[slot], shapes[slot][0], shapes[slot][1]);
    }
    if (nlhs >= 5) {
        plhs[4] = mxCreateDoubleMatrix(1, 1, mxREAL);
        *mxGetPr(plhs[4]) = 0.0;
    }
}
