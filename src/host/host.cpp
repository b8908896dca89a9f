#include "host/host.h"

#include <cstdlib>

void raiseError(const char* message) {
    mexErrMsgTxt(message);
    std::abort();  // unreachable: every host leaves the call in mexErrMsgTxt
}

bool holdsScalarValue(const mxArray* array) { return mxIsChar(array) || mxIsLogical(array) || mxIsNumeric(array); }

double* createOutput(mxArray** slot, int rows, int columns) {
    mxArray* matrix = mxCreateDoubleMatrix(0, columns, mxREAL);
    *slot = matrix;
    if (rows == 0) {
        return nullptr;
    }
    // An empty matrix may already own a block (Octave gives it a zero-byte
    // one); mxSetPr would drop it unfreed. Where the pointer is null this is a
    // no-op.
    mxFree(mxGetPr(matrix));
    const std::size_t bytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) * sizeof(double);
    double* data = static_cast<double*>(mxMalloc(bytes));
    mxSetPr(matrix, data);
    mxSetM(matrix, rows);
    return data;
}
