// Windows: the library loads into the module's own process with LoadLibraryA.
#include <windows.h>

#include "interface/platform.h"

void* openLibrary(const char* path) { return reinterpret_cast<void*>(LoadLibraryA(path)); }

void* resolveEntry(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
