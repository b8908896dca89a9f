// The stand-in MEX host: libmx and libmex with MATLAB's semantics, as strict
// as a host may be, plus the rig that loads a module, calls it and inspects
// what it left behind. A plain C interface, so it works across DLLs too.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "host/mex_api.h"

#if defined(_WIN32)
#define STANDIN_API __declspec(dllexport)
#else
#define STANDIN_API __attribute__((visibility("default")))
#endif

extern "C" {

// ---- libmx: arrays the rig hands to a module as inputs ----------------------
enum RigClass {
    kRigDouble,
    kRigSingle,
    kRigChar,
    kRigLogical,
    kRigInt8,
    kRigUint8,
    kRigInt16,
    kRigUint16,
    kRigInt32,
    kRigUint32,
    kRigInt64,
    kRigUint64,
    kRigCell,
    kRigStruct,
    kRigFunctionHandle,
    kRigSparse,  // a sparse double matrix
};

// A rows x columns numeric or logical array holding values (column-major; may
// be null for an empty array). complexPart, when not null, makes it complex.
STANDIN_API mxArray* rigCreateNumeric(int rigClass, int rows, int columns, const double* values,
                                      const double* complexPart);
// A character array of rows x columns UTF-16 code units, column-major.
STANDIN_API mxArray* rigCreateChars(int rows, int columns, const uint16_t* units);
// A 1 x n character array of a plain byte string.
STANDIN_API mxArray* rigCreateText(const char* text);
// A cell, struct or function handle of rows x columns; only its class matters.
STANDIN_API mxArray* rigCreateOpaque(int rigClass, int rows, int columns);
STANDIN_API void rigDestroyArray(mxArray* array);

STANDIN_API int rigRows(const mxArray* array);
STANDIN_API int rigColumns(const mxArray* array);
STANDIN_API int rigIsDouble(const mxArray* array);
// Bytes of data the array owns (0 when it holds none).
STANDIN_API size_t rigDataBytes(const mxArray* array);

// Host memory from mxMalloc still live, and arrays made by a module still live.
STANDIN_API size_t rigHeldBlocks(void);
STANDIN_API size_t rigHeldBytes(void);
STANDIN_API size_t rigHeldModuleArrays(void);

// How a new empty matrix holds its data: 0 a null pointer (MATLAB), 1 a block
// of its own of zero bytes (Octave; the default).
STANDIN_API void rigSetEmptyDataStyle(int style);

// ---- libmex: loading and calling a module -------------------------------------
// Loads the module file at path; 0 on success.
STANDIN_API int rigLoadModule(const char* path);
// Calls the loaded module's gateway. plhs must have room for 8 slots; they are
// cleared first. Returns 0 when the call returned, 1 when it raised an error
// (see rigLastError), 2 when the host found a fault in how it was used (see
// rigLastError too).
STANDIN_API int rigCall(int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs);
STANDIN_API const char* rigLastError(void);
// Text printed with mexPrintf since the last rigClearPrinted.
STANDIN_API const char* rigPrinted(void);
STANDIN_API void rigClearPrinted(void);
// The exit handler the module last registered, or null.
STANDIN_API void* rigExitHandler(void);
// How many times mexAtExit has been called since the module was loaded.
STANDIN_API int rigExitRegistrations(void);
// Discards the module as a host does: the exit handler, then the unload.
// Returns 0 on success.
STANDIN_API int rigClearModule(void);
STANDIN_API int rigModuleLoaded(void);

}  // extern "C"
