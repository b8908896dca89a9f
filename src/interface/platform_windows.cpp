// Windows: the module finds itself through the handle of its attach
// notification. It loads the library in platform_windows_library.cpp (32-bit)
// or platform_windows64_bridge.cpp (64-bit, through the helper process).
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
