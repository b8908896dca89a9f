// Windows: the module finds itself through the handle of its attach
// notification. How it loads the library is the business of
// platform_windows_library.cpp (in process) or platform_windows64_bridge.cpp.
#include <windows.h>

#include <fenv.h>

#include "interface/device_interface.h"
#include "interface/interface_loader.h"
#include "interface/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    return moduleAttach(module, reason == DLL_PROCESS_ATTACH) ? TRUE : FALSE;
}

int readOwnModulePath(void* moduleHandle, char* scratch, int capacity) {
    return static_cast<int>(GetModuleFileNameA(static_cast<HMODULE>(moduleHandle), scratch, static_cast<DWORD>(capacity)));
}

bool isFolderSeparator(char character) {
    return character == '\\';
}

void resetFpu() {
#if defined(__i386__)
    __asm__ __volatile__("fninit");
#elif defined(_M_IX86)
    __asm { fninit }
#else
    // A 64-bit build (MATLAB's own mex): its doubles live in SSE registers,
    // so the default environment of both units is what counts.
    fesetenv(FE_DFL_ENV);
#endif
}
