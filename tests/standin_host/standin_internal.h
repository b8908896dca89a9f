// What libmx and libmex of the stand-in host share, beyond the MEX interface.
#pragma once

#include "standin_host.h"

extern "C" {
// Marks the start and end of a gateway call. Ending a failed call reclaims
// every block and array the call made.
STANDIN_API void standinBeginCall(void);
STANDIN_API void standinEndCall(int failed);
// libmex installs how a misuse found in libmx ends the call.
STANDIN_API void standinSetFaultHandler(void (*handler)(const char* what));
// True when array was made by the module during the current call.
STANDIN_API int standinMadeInCall(const mxArray* array);
// Hands an output to the caller: it is no longer reclaimed with the call.
STANDIN_API void standinKeepOutput(mxArray* array);
}
