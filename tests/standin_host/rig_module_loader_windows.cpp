#include <windows.h>

#include <string>

#include "standin_host.h"
#include "rig_module_loader.h"

namespace {

// The wide form of an ANSI path. An absolute path past MAX_PATH gets the
// long-path prefix, the only way Windows loads a file from so deep a folder.
std::wstring widePath(const char* path) {
    const int units = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    std::wstring wide(units > 0 ? units - 1 : 0, L'\0');
    if (units > 1) {
        MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], units);
    }
    const bool absolute = wide.size() > 2 && wide[1] == L':' && wide[2] == L'\\';
    if (wide.size() >= MAX_PATH && absolute) {
        wide.insert(0, L"\\\\?\\");
    }
    return wide;
}

}  // namespace

void* rigOpenModule(const char* path) {
    return reinterpret_cast<void*>(LoadLibraryExW(widePath(path).c_str(), nullptr, 0));
}

GatewayEntry rigGatewayOf(void* module) {
#if defined(_WIN64)
    const char name[] = "mexFunction";
#else
    // 32-bit MATLAB looks for the decorated cdecl name.
    const char name[] = "_mexFunction";
#endif
    void* entry = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
    return reinterpret_cast<GatewayEntry>(entry);
}

void rigCloseModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

bool rigStillMapped(const char* path) {
    // The full path: copies of the module in other folders do not count.
    return GetModuleHandleW(widePath(path).c_str()) != nullptr;
}
