// The helper's process: korvane_helper32.exe from the module's folder, started
// with the name of a pipe only it may connect to and a section for the
// readout, inside a job object that ends it when this process goes, however
// it goes.
#include "interface/bridge_windows64.h"

#include <cstring>
#include <cwchar>

#include "interface/bridge_messages.h"

namespace {

// Numbers the pipes of one loaded module.
unsigned pipeSequence;
wchar_t helperPath[32768];

void closeIfOpen(HANDLE* handle) {
    if (*handle != nullptr && *handle != INVALID_HANDLE_VALUE) {
        CloseHandle(*handle);
    }
    *handle = nullptr;
}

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
bool createPipe(HelperProcess* helper, wchar_t* name, size_t capacity) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::swprintf(name, capacity, L"\\\\.\\pipe\\korvane-helper-%lu-%u",
                      static_cast<unsigned long>(GetCurrentProcessId()), ++pipeSequence);
        helper->pipe = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                        64 * 1024, 64 * 1024, 0, nullptr);
        if (helper->pipe != INVALID_HANDLE_VALUE) {
            return true;
        }
        helper->pipe = nullptr;
        if (GetLastError() != ERROR_ACCESS_DENIED && GetLastError() != ERROR_PIPE_BUSY) {
            return false;
        }
    }
    return false;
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

// A helper that could not be started at all.
const char* failStart(HelperProcess* helper, DWORD error) {
    endHelper(helper, false);
    return startFailureMessage(error);
}

// A started helper that failed on the way to serving.
const char* failStarted(HelperProcess* helper, const char* step, Failure failure) {
    const char* message = failureMessage(*helper, step, failure, kBridgeStartTimeoutMs);
    endHelper(helper, false);
    return message;
}

}  // namespace

const char* launchHelper(HelperProcess* helper, const char* step) {
    wchar_t pipeName[96];
    if (!composeHelperPath()) {
        return failStart(helper, ERROR_FILE_NOT_FOUND);
    }
    helper->ioDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    helper->job = createJob();
    helper->section =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(BridgeSection), nullptr);
    if (helper->ioDone == nullptr || helper->job == nullptr || helper->section == nullptr ||
        !createPipe(helper, pipeName, sizeof pipeName / sizeof pipeName[0])) {
        return failStart(helper, GetLastError());
    }
    helper->data =
        static_cast<BridgeSection*>(MapViewOfFile(helper->section, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(BridgeSection)));
    if (helper->data == nullptr) {
        return failStart(helper, GetLastError());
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
        return failStart(helper, GetLastError());
    }
    helper->process = started.hProcess;
    helper->processId = started.dwProcessId;
    // Where jobs cannot nest (before Windows 8, inside another job), the
    // helper still ends when the pipe breaks.
    AssignProcessToJobObject(helper->job, started.hProcess);
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);

    helper->startDeadline = GetTickCount64() + kBridgeStartTimeoutMs;
    const Failure connected = connectPipe(*helper, kBridgeStartTimeoutMs);
    if (connected.outcome != Outcome::kDone) {
        return failStarted(helper, step, connected);
    }
    // Only the helper itself may be at the other end.
    ULONG client = 0;
    if (!GetNamedPipeClientProcessId(helper->pipe, &client) || client != helper->processId) {
        endHelper(helper, false);
        return kMessageHelperImpostor;
    }
    return nullptr;
}

void endHelper(HelperProcess* helper, bool orderly) {
    if (helper->process != nullptr && orderly) {
        BridgeMessage quit = {};
        quit.kind = kBridgeQuit;
        DWORD written = 0;
        OVERLAPPED operation = {};
        operation.hEvent = helper->ioDone;
        ResetEvent(helper->ioDone);
        if (WriteFile(helper->pipe, &quit, sizeof quit, &written, &operation) || GetLastError() == ERROR_IO_PENDING) {
            if (WaitForSingleObject(helper->process, kBridgeQuitTimeoutMs) != WAIT_OBJECT_0) {
                CancelIoEx(helper->pipe, &operation);
            }
            GetOverlappedResult(helper->pipe, &operation, &written, TRUE);
        }
    }
    if (helper->process != nullptr && WaitForSingleObject(helper->process, 0) != WAIT_OBJECT_0) {
        TerminateProcess(helper->process, ERROR_PROCESS_ABORTED);
        WaitForSingleObject(helper->process, kBridgeQuitTimeoutMs);
    }
    if (helper->data != nullptr) {
        UnmapViewOfFile(helper->data);
    }
    closeIfOpen(&helper->section);
    closeIfOpen(&helper->pipe);
    closeIfOpen(&helper->ioDone);
    closeIfOpen(&helper->job);
    closeIfOpen(&helper->process);
    *helper = HelperProcess{};
}
