// Windows: the script is a named section. The first process to open it (the
// test program) names it after itself and leaves the name in its environment,
// where the processes it starts (the helper of a 64-bit module) find it.
#include <windows.h>

#include <cwchar>

#include "fake_control.h"

namespace {

HANDLE section;
FakeScript* script;

}  // namespace

extern "C" {

FakeScript* fakeScript(void) {
    if (script != nullptr) {
        return script;
    }
    const wchar_t variable[] = L"KORVANE_FAKE_SCRIPT";
    wchar_t name[128];
    const DWORD length = GetEnvironmentVariableW(variable, name, 128);
    if (length == 0 || length >= 128) {
        std::swprintf(name, 128, L"Local\\korvane-fake-script-%lu", GetCurrentProcessId());
        SetEnvironmentVariableW(variable, name);
    }
    section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(FakeScript), name);
    const bool created = section != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
    void* view = section != nullptr ? MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(FakeScript)) : nullptr;
    if (view == nullptr) {
        // Nothing to test against: stop at once rather than fake success.
        FatalAppExitW(0, L"fake library: the script's section cannot be opened");
    }
    script = static_cast<FakeScript*>(view);
    if (created) {
        // A library nobody has scripted yet answers with success.
        fakeReset();
    }
    return script;
}

uint32_t fakeProcessId(void) { return GetCurrentProcessId(); }

void fakeDetach(void) {
    if (script != nullptr) {
        UnmapViewOfFile(script);
        CloseHandle(section);
        script = nullptr;
        section = nullptr;
    }
}

}  // extern "C"
