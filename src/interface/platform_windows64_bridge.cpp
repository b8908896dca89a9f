// 64-bit Windows: loading the library. A 64-bit Flex02-01DC.dll beside the
// module loads into the process. Otherwise the library is the vendor's 32-bit
// one, which a 64-bit process cannot load: korvane_helper32.exe, started from
// the module's folder, loads it and calls it, and the five entry points
// resolve to forwarders that ask the helper over a pipe
// (interface/bridge_protocol.h).
//
// One helper serves the process while the library is bound. Every wait has a
// timeout and watches the helper's process too; when the helper fails, it is
// ended, the module's binding is released, and the call ends with a message
// that names what happened, so the next call starts a fresh helper. A job
// object ends the helper when this process goes, however it goes.

// The pipe's process ids and GetTickCount64 are Windows 7's; a compiler
// whose default target is older (MATLAB's MinGW) would hide them.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0601
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "host/host.h"
#include "interface/bridge_messages.h"
#include "interface/bridge_protocol.h"
#include "interface/platform.h"
#include "interface/vendor_contract.h"
#include "interface/vendor_library.h"

namespace {

struct HelperProcess {
    HANDLE process;  // null while no helper runs
    HANDLE job;
    HANDLE pipe;
    HANDLE ioDone;  // the event of the pipe's overlapped operations
    HANDLE section;
    BridgeSection* data;
    uint32_t entryMask;  // the entry points the library exports
    bool bound;          // the loader holds the helper as its library
};

HelperProcess helper;
// Numbers the pipes of one loaded module.
unsigned pipeSequence;
// The text of the message a failure raises; the host copies it.
char failureMessage[512];
wchar_t helperPath[32768];

// How a wait on the helper ended.
enum class Outcome { done, helperEnded, timedOut, broken };

struct Failure {
    Outcome outcome;
    DWORD error;  // the Windows error of a broken pipe
};

void closeIfOpen(HANDLE* handle) {
    if (*handle != nullptr && *handle != INVALID_HANDLE_VALUE) {
        CloseHandle(*handle);
    }
    *handle = nullptr;
}

// Ends the helper, after asking it to quit when orderly, and closes what
// belongs to it.
void endHelper(bool orderly) {
    if (helper.process != nullptr && orderly) {
        BridgeMessage quit = {};
        quit.kind = kBridgeQuit;
        DWORD written = 0;
        OVERLAPPED operation = {};
        operation.hEvent = helper.ioDone;
        ResetEvent(helper.ioDone);
        if (WriteFile(helper.pipe, &quit, sizeof quit, &written, &operation) || GetLastError() == ERROR_IO_PENDING) {
            if (WaitForSingleObject(helper.process, kBridgeQuitTimeoutMs) != WAIT_OBJECT_0) {
                CancelIoEx(helper.pipe, &operation);
            }
            GetOverlappedResult(helper.pipe, &operation, &written, TRUE);
        }
    }
    if (helper.process != nullptr && WaitForSingleObject(helper.process, 0) != WAIT_OBJECT_0) {
        TerminateProcess(helper.process, ERROR_PROCESS_ABORTED);
        WaitForSingleObject(helper.process, kBridgeQuitTimeoutMs);
    }
    if (helper.data != nullptr) {
        UnmapViewOfFile(helper.data);
    }
    closeIfOpen(&helper.section);
    closeIfOpen(&helper.pipe);
    closeIfOpen(&helper.ioDone);
    closeIfOpen(&helper.job);
    closeIfOpen(&helper.process);
    helper = HelperProcess{};
}

// Waits for an overlapped operation on the pipe that reported pending.
Failure finishOperation(OVERLAPPED* operation, DWORD timeoutMs, DWORD* transferred) {
    const HANDLE watched[2] = {helper.ioDone, helper.process};
    const DWORD woke = WaitForMultipleObjects(2, watched, FALSE, timeoutMs);
    if (GetOverlappedResult(helper.pipe, operation, transferred, FALSE)) {
        return {Outcome::done, 0};
    }
    DWORD error = GetLastError();
    if (error == ERROR_IO_INCOMPLETE) {
        CancelIoEx(helper.pipe, operation);
        GetOverlappedResult(helper.pipe, operation, transferred, TRUE);
        return {woke == WAIT_TIMEOUT ? Outcome::timedOut : Outcome::helperEnded, 0};
    }
    return {WaitForSingleObject(helper.process, 0) == WAIT_OBJECT_0 ? Outcome::helperEnded : Outcome::broken, error};
}

// Moves bytes over the pipe within the time left before deadline.
Failure transfer(bool writing, void* buffer, DWORD bytes, ULONGLONG deadline) {
    char* at = static_cast<char*>(buffer);
    while (bytes > 0) {
        // ReadFile and WriteFile reset the event as they begin.
        OVERLAPPED operation = {};
        operation.hEvent = helper.ioDone;
        DWORD done = 0;
        const BOOL finished = writing ? WriteFile(helper.pipe, at, bytes, &done, &operation)
                                      : ReadFile(helper.pipe, at, bytes, &done, &operation);
        if (!finished) {
            const DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING) {
                const bool ended = WaitForSingleObject(helper.process, 0) == WAIT_OBJECT_0;
                return {ended ? Outcome::helperEnded : Outcome::broken, error};
            }
            const ULONGLONG now = GetTickCount64();
            const Failure waited =
                finishOperation(&operation, now < deadline ? static_cast<DWORD>(deadline - now) : 0, &done);
            if (waited.outcome != Outcome::done) {
                return waited;
            }
        }
        if (done == 0) {
            return {Outcome::broken, ERROR_BROKEN_PIPE};
        }
        at += done;
        bytes -= done;
    }
    return {Outcome::done, 0};
}

// Sends request (and text, when it carries one) and reads the answer.
Failure exchange(const BridgeMessage& request, const char* text, DWORD timeoutMs, BridgeMessage* answer) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    BridgeMessage message = request;
    Failure result = transfer(true, &message, sizeof message, deadline);
    if (result.outcome == Outcome::done && request.textBytes > 0) {
        result = transfer(true, const_cast<char*>(text), request.textBytes, deadline);
    }
    if (result.outcome == Outcome::done) {
        result = transfer(false, answer, sizeof *answer, deadline);
    }
    return result;
}

// Writes the message for a failed step, ends the helper and unbinds the
// library, so that the next call binds it afresh in a new helper (and the
// correlator, whose initialisation went with the old one, has no mode); then
// ends the call.
[[noreturn]] void failHelper(const char* step, Failure failure, DWORD timeoutMs) {
    DWORD exitCode = 0;
    // A pipe breaks as its other end dies: give the exit a moment to show.
    if (failure.outcome == Outcome::broken && WaitForSingleObject(helper.process, 500) == WAIT_OBJECT_0) {
        failure.outcome = Outcome::helperEnded;
    }
    if (failure.outcome == Outcome::helperEnded) {
        WaitForSingleObject(helper.process, kBridgeQuitTimeoutMs);
        GetExitCodeProcess(helper.process, &exitCode);
    }
    const uint32_t crashCode = helper.data != nullptr ? helper.data->crashCode : 0;
    const uint32_t crashAddress = helper.data != nullptr ? helper.data->crashAddress : 0;
    switch (failure.outcome) {
        case Outcome::helperEnded:
            if (crashCode != 0) {
                std::snprintf(failureMessage, sizeof failureMessage, kMessageHelperCrashed, step,
                              static_cast<unsigned long>(crashCode), static_cast<unsigned long>(crashAddress));
            } else {
                std::snprintf(failureMessage, sizeof failureMessage, kMessageHelperExited, step,
                              static_cast<unsigned long>(exitCode));
            }
            break;
        case Outcome::timedOut:
            std::snprintf(failureMessage, sizeof failureMessage, kMessageHelperHung, step,
                          static_cast<unsigned long>(timeoutMs / 1000));
            break;
        default:
            std::snprintf(failureMessage, sizeof failureMessage, kMessageHelperConnectionLost, step,
                          static_cast<unsigned long>(failure.error));
            break;
    }
    const bool bound = helper.bound;
    endHelper(false);
    if (bound) {
        unbindVendorLibrary();
    }
    raiseError(failureMessage);
}

// Entry points resolve to forwarders only while a helper runs; this holds
// unless a failure was not followed by the release it causes.
void requireHelper(int entry) {
    if (helper.process == nullptr) {
        failHelper(kBridgeEntryNames[entry], {Outcome::broken, ERROR_INVALID_HANDLE}, kBridgeCallTimeoutMs);
    }
}

// One call of an entry point through the helper.
BridgeMessage forward(BridgeMessage request, const char* text, int entry, DWORD timeoutMs) {
    BridgeMessage answer = {};
    requireHelper(entry);
    const Failure failure = exchange(request, text, timeoutMs, &answer);
    if (failure.outcome != Outcome::done) {
        failHelper(kBridgeEntryNames[entry], failure, timeoutMs);
    }
    if (answer.kind != kBridgeReply) {
        failHelper(kBridgeEntryNames[entry], {Outcome::broken, ERROR_INVALID_DATA}, timeoutMs);
    }
    return answer;
}

BridgeMessage requestOf(BridgeMessageKind kind) {
    BridgeMessage request = {};
    request.kind = kind;
    return request;
}

uint8_t KORVANE_CDECL forwardInitialize(int initializationCode) {
    BridgeMessage request = requestOf(kBridgeInitialize);
    request.arguments[0] = initializationCode;
    return static_cast<uint8_t>(forward(request, nullptr, 0, kBridgeInitializeTimeoutMs).arguments[0]);
}

uint8_t KORVANE_CDECL forwardStart(int kind, int binTicks, int variant, const char* startText) {
    BridgeMessage request = requestOf(kBridgeStart);
    request.arguments[0] = kind;
    request.arguments[1] = binTicks;
    request.arguments[2] = variant;
    if (startText != nullptr) {
        const size_t bytes = std::strlen(startText) + 1;
        if (bytes > kBridgeMostTextBytes) {
            failHelper("_USBStart", {Outcome::broken, ERROR_BUFFER_OVERFLOW}, kBridgeCallTimeoutMs);
        }
        request.textBytes = static_cast<uint32_t>(bytes);
    }
    return static_cast<uint8_t>(forward(request, startText, 1, kBridgeCallTimeoutMs).arguments[0]);
}

// The library sees the buffers as they are in the module, and the module gets
// them back whole, as if the library had written into them itself.
uint8_t KORVANE_CDECL forwardUpdateRawdata(float* scalar, uint16_t* traceLength, double* rawNumerator,
                                           double* rawLagWeight, double* rawDenomFirst, double* rawDenomSecond,
                                           float* traceFirst, float* traceSecond, double* histogramFirst,
                                           double* histogramSecond) {
    requireHelper(2);
    ReadoutRecord& data = helper.data->readout;
    struct Buffer {
        void* module;
        void* section;
        size_t bytes;
    };
    const Buffer buffers[] = {
        {rawNumerator, data.numerator, sizeof data.numerator},
        {rawLagWeight, data.lagWeight, sizeof data.lagWeight},
        {rawDenomFirst, data.denomFirst, sizeof data.denomFirst},
        {rawDenomSecond, data.denomSecond, sizeof data.denomSecond},
        {traceFirst, data.trace[0], sizeof data.trace[0]},
        {traceSecond, data.trace[1], sizeof data.trace[1]},
        {histogramFirst, data.histogram[0], sizeof data.histogram[0]},
        {histogramSecond, data.histogram[1], sizeof data.histogram[1]},
    };
    for (const Buffer& buffer : buffers) {
        std::memcpy(buffer.section, buffer.module, buffer.bytes);
    }
    BridgeMessage request = requestOf(kBridgeUpdateRawdata);
    std::memcpy(&request.scalarBits, scalar, sizeof *scalar);
    request.traceLength = *traceLength;
    const BridgeMessage answer = forward(request, nullptr, 2, kBridgeCallTimeoutMs);
    for (const Buffer& buffer : buffers) {
        std::memcpy(buffer.module, buffer.section, buffer.bytes);
    }
    std::memcpy(scalar, &answer.scalarBits, sizeof *scalar);
    *traceLength = static_cast<uint16_t>(answer.traceLength);
    return static_cast<uint8_t>(answer.arguments[0]);
}

uint8_t KORVANE_CDECL forwardStop() {
    return static_cast<uint8_t>(forward(requestOf(kBridgeStop), nullptr, 3, kBridgeCallTimeoutMs).arguments[0]);
}

// _USBFree runs while the module releases the correlator, also from the exit
// handler, where no error may be raised: a helper that fails here is ended
// quietly, which releases the correlator as well.
uint8_t KORVANE_CDECL forwardFree() {
    if (helper.process == nullptr) {
        return 0;
    }
    BridgeMessage answer = {};
    if (exchange(requestOf(kBridgeFree), nullptr, kBridgeCallTimeoutMs, &answer).outcome != Outcome::done ||
        answer.kind != kBridgeReply) {
        endHelper(false);
        return 0;
    }
    return static_cast<uint8_t>(answer.arguments[0]);
}

void* const kForwarders[kBridgeEntryCount] = {
    reinterpret_cast<void*>(&forwardInitialize), reinterpret_cast<void*>(&forwardStart),
    reinterpret_cast<void*>(&forwardUpdateRawdata), reinterpret_cast<void*>(&forwardStop),
    reinterpret_cast<void*>(&forwardFree)};

// The helper's full path: the folder of this module, from its own handle, in
// wide characters so that any folder name works.
bool composeHelperPath() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&composeHelperPath), &self)) {
        return false;
    }
    const DWORD capacity = sizeof helperPath / sizeof helperPath[0];
    DWORD length = GetModuleFileNameW(self, helperPath, capacity);
    if (length == 0 || length >= capacity) {
        return false;
    }
    while (length > 0 && helperPath[length - 1] != L'\\' && helperPath[length - 1] != L'/') {
        --length;
    }
    const DWORD nameLength = sizeof kHelperFileNameWide / sizeof kHelperFileNameWide[0];
    if (length == 0 || length + nameLength > capacity) {
        return false;
    }
    std::memcpy(helperPath + length, kHelperFileNameWide, sizeof kHelperFileNameWide);
    return true;
}

// The pipe, with a name no other process has taken: one instance, local
// clients only, not inherited.
bool createPipe(wchar_t* name, size_t capacity) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::swprintf(name, capacity, L"\\\\.\\pipe\\korvane-helper-%lu-%u",
                      static_cast<unsigned long>(GetCurrentProcessId()), ++pipeSequence);
        helper.pipe = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                       64 * 1024, 64 * 1024, 0, nullptr);
        if (helper.pipe != INVALID_HANDLE_VALUE) {
            return true;
        }
        helper.pipe = nullptr;
        if (GetLastError() != ERROR_ACCESS_DENIED && GetLastError() != ERROR_PIPE_BUSY) {
            return false;
        }
    }
    return false;
}

// Raises the message for a helper that could not be started at all.
[[noreturn]] void failStart(DWORD error) {
    endHelper(false);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        raiseError(kMessageHelperNotFound);
    }
    if (error == ERROR_BAD_EXE_FORMAT || error == ERROR_EXE_MACHINE_TYPE_MISMATCH || error == ERROR_BAD_FORMAT) {
        std::snprintf(failureMessage, sizeof failureMessage, kMessageHelperNotAProgram,
                      static_cast<unsigned long>(error));
    } else {
        std::snprintf(failureMessage, sizeof failureMessage, kMessageHelperNotStarted,
                      static_cast<unsigned long>(error));
    }
    raiseError(failureMessage);
}

// The helper runs in a job that ends it when the job's last handle closes:
// this module's, when this process goes.
HANDLE createJob() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) {
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// Starts the helper, connects it and reads its greeting; returns the Windows
// error of loading the library there (0 when it loaded). Ends the call with a
// message when the helper cannot serve.
DWORD startHelper() {
    const char* const step = "its start-up (loading " KORVANE_INTERFACE_FILE_NAME ")";
    wchar_t pipeName[96];
    if (!composeHelperPath()) {
        failStart(ERROR_FILE_NOT_FOUND);
    }
    helper.ioDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    helper.job = createJob();
    helper.section =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(BridgeSection), nullptr);
    if (helper.ioDone == nullptr || helper.job == nullptr || helper.section == nullptr ||
        !createPipe(pipeName, sizeof pipeName / sizeof pipeName[0])) {
        failStart(GetLastError());
    }
    helper.data =
        static_cast<BridgeSection*>(MapViewOfFile(helper.section, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(BridgeSection)));
    if (helper.data == nullptr) {
        failStart(GetLastError());
    }

    static wchar_t commandLine[32768 + 128];
    std::swprintf(commandLine, sizeof commandLine / sizeof commandLine[0], L"\"%ls\" %ls %lu", helperPath, pipeName,
                  static_cast<unsigned long>(GetCurrentProcessId()));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    // Nothing is inherited; created suspended so that it runs only inside the
    // job.
    if (!CreateProcessW(helperPath, commandLine, nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &started)) {
        failStart(GetLastError());
    }
    helper.process = started.hProcess;
    // Where jobs cannot nest (before Windows 8, inside another job), the
    // helper still ends when the pipe breaks.
    AssignProcessToJobObject(helper.job, started.hProcess);
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);

    const ULONGLONG deadline = GetTickCount64() + kBridgeStartTimeoutMs;
    OVERLAPPED connecting = {};
    connecting.hEvent = helper.ioDone;
    ResetEvent(helper.ioDone);
    if (!ConnectNamedPipe(helper.pipe, &connecting)) {
        const DWORD error = GetLastError();
        if (error == ERROR_IO_PENDING) {
            DWORD unused = 0;
            const Failure waited = finishOperation(&connecting, kBridgeStartTimeoutMs, &unused);
            if (waited.outcome != Outcome::done) {
                failHelper(step, waited, kBridgeStartTimeoutMs);
            }
        } else if (error != ERROR_PIPE_CONNECTED) {
            failHelper(step, {Outcome::broken, error}, kBridgeStartTimeoutMs);
        }
    }
    // Only the helper itself may be at the other end.
    ULONG client = 0;
    if (!GetNamedPipeClientProcessId(helper.pipe, &client) || client != started.dwProcessId) {
        endHelper(false);
        raiseError(kMessageHelperImpostor);
    }

    HANDLE remoteSection = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), helper.section, helper.process, &remoteSection, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        failHelper(step, {Outcome::broken, GetLastError()}, kBridgeStartTimeoutMs);
    }
    BridgeMessage hello = requestOf(kBridgeHello);
    hello.arguments[0] = static_cast<int32_t>(kBridgeProtocolVersion);
    hello.arguments[1] = static_cast<int32_t>(reinterpret_cast<uintptr_t>(remoteSection));
    BridgeMessage greeting = {};
    const ULONGLONG now = GetTickCount64();
    const Failure failure =
        exchange(hello, nullptr, now < deadline ? static_cast<DWORD>(deadline - now) : 0, &greeting);
    if (failure.outcome != Outcome::done) {
        failHelper(step, failure, kBridgeStartTimeoutMs);
    }
    if (greeting.kind != kBridgeGreeting || static_cast<uint32_t>(greeting.arguments[0]) != kBridgeProtocolVersion) {
        std::snprintf(failureMessage, sizeof failureMessage, kMessageHelperWrongVersion,
                      static_cast<long>(greeting.kind == kBridgeGreeting ? greeting.arguments[0] : 0),
                      static_cast<unsigned long>(kBridgeProtocolVersion));
        endHelper(false);
        raiseError(failureMessage);
    }
    helper.entryMask = static_cast<uint32_t>(greeting.arguments[2]);
    return static_cast<DWORD>(greeting.arguments[1]);
}

}  // namespace

void* openLibrary(const char* path) {
    HMODULE library = LoadLibraryA(path);
    if (library != nullptr) {
        return reinterpret_cast<void*>(library);
    }
    // A bare name was searched for on the system's path; there is no folder
    // to find the helper in.
    if (std::strchr(path, '\\') == nullptr) {
        return nullptr;
    }
    if (startHelper() != 0) {
        // The loader reports a library that does not load.
        endHelper(true);
        return nullptr;
    }
    helper.bound = true;
    return &helper;
}

void* resolveEntry(void* library, const char* name) {
    if (library != &helper) {
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
    }
    for (int entry = 0; entry < kBridgeEntryCount; ++entry) {
        if (std::strcmp(name, kBridgeEntryNames[entry]) == 0) {
            return (helper.entryMask & (1u << entry)) != 0 ? kForwarders[entry] : nullptr;
        }
    }
    return nullptr;
}

void closeLibrary(void* library) {
    if (library == &helper) {
        endHelper(true);
    } else {
        FreeLibrary(static_cast<HMODULE>(library));
    }
}
