// The MEX interface the module is built against.
//
// With a host's own mex.h on the include path (Octave's mkoctfile, or MATLAB's
// mex command) that header is used. Otherwise these declarations stand in for
// it: the operations the module calls, with the C signatures of the 32-bit
// hosts (int for sizes, counts and lengths) or, in a 64-bit Windows build, of
// 64-bit MATLAB (64-bit sizes). The stand-in test host implements exactly
// these.
#pragma once

#if __has_include("mex.h")
#include "mex.h"
#else

#include <cstddef>

extern "C" {

typedef struct mxArray_tag mxArray;
#if defined(_WIN64)
typedef size_t mwSize;
#else
typedef int mwSize;
#endif
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

// Console and error reporting.
int mexPrintf(const char* format, ...);
void mexErrMsgTxt(const char* message);
int mexAtExit(void (*exitHandler)(void));

// Reading inputs.
mwSize mxGetNumberOfElements(const mxArray* array);
double mxGetScalar(const mxArray* array);
bool mxIsChar(const mxArray* array);
bool mxIsNumeric(const mxArray* array);
bool mxIsLogical(const mxArray* array);
int mxGetString(const mxArray* array, char* buffer, mwSize length);

// Host memory.
void* mxMalloc(size_t size);
void mxFree(void* block);

// Building outputs.
mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize columns, mxComplexity complexity);
void mxSetPr(mxArray* array, double* data);
void mxSetM(mxArray* array, mwSize rows);
double* mxGetPr(const mxArray* array);

}  // extern "C"

#endif
