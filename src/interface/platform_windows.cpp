// Windows: the module finds itself through the handle of its attach
// notification and loads libraries into its process with LoadLibraryA.
#include <windows.h>

#include "interface/platform.h"
#include "interface/vendor_library.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    return moduleAttach(module, reason == DLL_PROCESS_ATTACH) ? TRUE : FALSE;
}

int readOwnModulePath(void* moduleHandle, char* scratch, int capacity) {
    return static_cast<int>(
        GetModuleFileNameA(static_cast<HMODULE>(moduleHandle), scratch, static_cast<DWORD>(capacity)));
}

bool isFolderSeparator(char character) { return character == '\\'; }

void* openLibrary(const char* path) { return reinterpret_cast<void*>(LoadLibraryA(path)); }

void* resolveEntry(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
