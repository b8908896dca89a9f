#include <windows.h>

#include "standin_host.h"
#include "rig_module_loader.h"

void* rigOpenModule(const char* path) {
    return reinterpret_cast<void*>(LoadLibraryA(path));
}

GatewayEntry rigGatewayOf(void* module) {
    // MATLAB looks for the decorated cdecl name.
    return reinterpret_cast<GatewayEntry>(GetProcAddress(static_cast<HMODULE>(module), "_mexFunction"));
}

void rigCloseModule(void* module) {
    FreeLibrary(static_cast<HMODULE>(module));
}

bool rigStillMapped(const char* path) {
    const char* name = path;
    for (const char* c = path; *c != 0; ++c) {
        if (*c == '\\' || *c == '/') {
            name = c + 1;
        }
    }
    return GetModuleHandleA(name) != nullptr;
}
