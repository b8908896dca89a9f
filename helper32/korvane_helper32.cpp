// korvane_helper32.exe: serves the 32-bit vendor library "Flex02-01DC.dll" to
// the 64-bit module, which cannot load it. Started by the module with
//   korvane_helper32.exe PIPE_NAME PARENT_PROCESS_ID
// it loads the library from its own folder only, then calls the five entry
// points as the module asks over the pipe (interface/bridge_protocol.h).
//
// It does no floating-point work of its own: the vendor library may leave the
// x87 unit with exceptions unmasked, and the helper's next x87 instruction
// would then trap. After every vendor call both units go back to their
// power-on state.

// The pipe's process ids and GetTickCount64 are Windows 7's; a compiler
// whose default target is older (MATLAB's MinGW) would hide them.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0601
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "interface/bridge_protocol.h"
#include "interface/fpu_reset.h"
#include "interface/vendor_contract.h"
#include "interface/vendor_entries.h"

namespace {

struct VendorLibrary {
    HMODULE module;
    VendorEntries entries;  // null where missing
    // True from a successful _USBInitialize to the next _USBFree: what must be
    // released when the module goes away without saying so.
    bool initialised;
};

VendorLibrary vendor;
HANDLE pipe = INVALID_HANDLE_VALUE;
BridgeSection* section = nullptr;

// The module learns the code from the section (and the exit code), instead of
// Windows' debugger or error dialog holding the process.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (section != nullptr) {
        section->crashAddress =
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(exception->ExceptionRecord->ExceptionAddress));
        section->crashCode = code;
    }
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

bool readExactly(void* buffer, DWORD bytes) {
    char* at = static_cast<char*>(buffer);
    while (bytes > 0) {
        DWORD done = 0;
        if (!ReadFile(pipe, at, bytes, &done, nullptr) || done == 0) {
            return false;
        }
        at += done;
        bytes -= done;
    }
    return true;
}

bool writeMessage(const BridgeMessage& message) {
    DWORD done = 0;
    return WriteFile(pipe, &message, sizeof message, &done, nullptr) && done == sizeof message;
}

// The library beside this program, by its full path; what it needs itself is
// looked for in its folder first.
DWORD loadVendorLibrary() {
    static wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    if (length == 0 || length >= 32768) {
        return ERROR_BAD_PATHNAME;
    }
    DWORD folderEnd = length;
    while (folderEnd > 0 && path[folderEnd - 1] != L'\\' && path[folderEnd - 1] != L'/') {
        --folderEnd;
    }
    const wchar_t name[] = L"" KORVANE_INTERFACE_FILE_NAME;
    if (folderEnd + sizeof name / sizeof name[0] > 32768) {
        return ERROR_BAD_PATHNAME;
    }
    std::memcpy(path + folderEnd, name, sizeof name);
    // No search of the current folder for what the library imports.
    SetDllDirectoryW(L"");
    vendor.module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = vendor.module == nullptr ? GetLastError() : 0;
    resetFpuAndSse();
    return vendor.module == nullptr && error == 0 ? ERROR_MOD_NOT_FOUND : error;
}

void* findEntry(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

uint32_t resolveEntries() {
    vendor.entries = findVendorEntries(vendor.module, findEntry);
    resetFpuAndSse();
    const VendorEntries& found = vendor.entries;
    return (found.usbInitialize != nullptr ? 1u << kBridgeEntryInitialize : 0u) |
           (found.usbStart != nullptr ? 1u << kBridgeEntryStart : 0u) |
           (found.usbUpdateRawdata != nullptr ? 1u << kBridgeEntryUpdateRawdata : 0u) |
           (found.usbStop != nullptr ? 1u << kBridgeEntryStop : 0u) |
           (found.usbFree != nullptr ? 1u << kBridgeEntryFree : 0u);
}

[[noreturn]] void leave(UINT code) {
    if (vendor.module != nullptr) {
        FreeLibrary(vendor.module);
        resetFpuAndSse();
    }
    ExitProcess(code);
}

// The module went away without a Quit: what it started must not keep running.
[[noreturn]] void leaveAfterLosingTheModule() {
    if (vendor.initialised) {
        if (vendor.entries.usbStop != nullptr) {
            vendor.entries.usbStop();
            resetFpuAndSse();
        }
        if (vendor.entries.usbFree != nullptr) {
            vendor.entries.usbFree();
            resetFpuAndSse();
        }
    }
    leave(0);
}

bool entryBound(uint32_t kind) {
    switch (kind) {
        case kBridgeInitialize: return vendor.entries.usbInitialize != nullptr;
        case kBridgeStart: return vendor.entries.usbStart != nullptr;
        case kBridgeUpdateRawdata: return vendor.entries.usbUpdateRawdata != nullptr;
        case kBridgeStop: return vendor.entries.usbStop != nullptr;
        case kBridgeFree: return vendor.entries.usbFree != nullptr;
        default: return false;
    }
}

// Runs one call and fills reply with its results.
void serve(const BridgeMessage& request, const char* startText, BridgeMessage* reply) {
    switch (request.kind) {
        case kBridgeInitialize: {
            const uint8_t result = vendor.entries.usbInitialize(request.arguments[0]);
            resetFpuAndSse();
            vendor.initialised = result == kInitializeSucceeded;
            reply->arguments[0] = result;
            break;
        }
        case kBridgeStart:
            reply->arguments[0] =
                vendor.entries.usbStart(request.arguments[0], request.arguments[1], request.arguments[2], startText);
            resetFpuAndSse();
            break;
        case kBridgeUpdateRawdata: {
            // Moved as bits: a float load could trap on a unit left unmasked.
            float scalar;
            std::memcpy(&scalar, &request.scalarBits, sizeof scalar);
            uint16_t traceLength = static_cast<uint16_t>(request.traceLength);
            ReadoutRecord& data = section->readout;
            const uint8_t result = updateRawdataInto(vendor.entries, &scalar, &traceLength, &data);
            resetFpuAndSse();
            reply->arguments[0] = result;
            std::memcpy(&reply->scalarBits, &scalar, sizeof scalar);
            reply->traceLength = traceLength;
            break;
        }
        case kBridgeStop:
            reply->arguments[0] = vendor.entries.usbStop();
            resetFpuAndSse();
            break;
        case kBridgeFree:
            reply->arguments[0] = vendor.entries.usbFree();
            resetFpuAndSse();
            vendor.initialised = false;
            break;
        default: break;
    }
}

// Hello, then the greeting with the load result.
bool greet() {
    BridgeMessage hello;
    if (!readExactly(&hello, sizeof hello) || hello.kind != kBridgeHello) {
        return false;
    }
    BridgeMessage greeting = {};
    greeting.kind = kBridgeGreeting;
    greeting.arguments[0] = static_cast<int32_t>(kBridgeProtocolVersion);
    if (static_cast<uint32_t>(hello.arguments[0]) != kBridgeProtocolVersion) {
        // The module reads the version and tells the user; nothing is loaded.
        writeMessage(greeting);
        return false;
    }
    const HANDLE sectionHandle =
        reinterpret_cast<HANDLE>(static_cast<uintptr_t>(static_cast<uint32_t>(hello.arguments[1])));
    section =
        static_cast<BridgeSection*>(MapViewOfFile(sectionHandle, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(BridgeSection)));
    if (section == nullptr) {
        return false;
    }
    const DWORD loadError = loadVendorLibrary();
    greeting.arguments[1] = static_cast<int32_t>(loadError);
    greeting.arguments[2] = loadError == 0 ? static_cast<int32_t>(resolveEntries()) : 0;
    return writeMessage(greeting);
}

}  // namespace

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(reportCrash);
    if (argc != 3) {
        ExitProcess(kHelperExitUsage);
    }
    pipe = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        ExitProcess(kHelperExitNoPipe);
    }
    // Only the process that started this one may drive it.
    ULONG server = 0;
    const ULONG parent = std::strtoul(argv[2], nullptr, 10);
    if (!GetNamedPipeServerProcessId(pipe, &server) || server != parent) {
        ExitProcess(kHelperExitWrongServer);
    }
    if (!greet()) {
        leave(kHelperExitProtocol);
    }

    std::string startText;
    for (;;) {
        BridgeMessage request;
        if (!readExactly(&request, sizeof request)) {
            leaveAfterLosingTheModule();
        }
        if (request.kind == kBridgeQuit) {
            leave(0);
        }
        if (!entryBound(request.kind) || request.textBytes > kBridgeMostTextBytes ||
            (request.kind != kBridgeStart && request.textBytes != 0)) {
            leave(kHelperExitProtocol);
        }
        const char* text = nullptr;
        if (request.textBytes > 0) {
            startText.resize(request.textBytes);
            if (!readExactly(&startText[0], request.textBytes)) {
                leaveAfterLosingTheModule();
            }
            startText.back() = '\0';
            text = startText.c_str();
        }
        BridgeMessage reply = {};
        reply.kind = kBridgeReply;
        serve(request, text, &reply);
        if (!writeMessage(reply)) {
            leaveAfterLosingTheModule();
        }
    }
}
