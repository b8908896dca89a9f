// The thin layer over the host's MEX interface that the rest of the module uses.
#pragma once

#include "host/mex_api.h"

// Reports message as the host's error and leaves the call; never returns.
// Nothing whose destructor matters may be alive in any frame above this call:
// a host may leave by longjmp, and Octave leaves by a C++ exception.
[[noreturn]] void raiseError(const char* message);

// True when mxGetScalar can read array: a character, logical or numeric array.
// Cells, structs, function handles and objects are not.
bool holdsScalarValue(const mxArray* array);

// Builds an output matrix of rows x columns in the four moves that let the
// host neither zero-fill nor copy it, stores it in *slot and returns its data
// for the caller to fill. With rows 0 the empty matrix gets no data and the
// result is null.
double* createOutput(mxArray** slot, int rows, int columns);
