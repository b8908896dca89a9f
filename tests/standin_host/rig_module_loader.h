// How the rig loads a module on each platform.
#pragma once

#include "host/mex_api.h"

typedef void (*GatewayEntry)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

void* rigOpenModule(const char* path);
GatewayEntry rigGatewayOf(void* module);
void rigCloseModule(void* module);
// True while the file at path is still mapped into the process.
bool rigStillMapped(const char* path);
