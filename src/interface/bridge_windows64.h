// The 64-bit module's side of korvane_helper32.exe (interface/bridge_protocol.h),
// in four files:
//   bridge_process_windows64.cpp   the helper's process: its path, its job,
//                                  the section and the pipe, starting it and
//                                  ending it
//   bridge_pipe_windows64.cpp      the pipe: every transfer has a deadline and
//                                  watches the helper's process too
//   bridge_failures_windows64.cpp  the message for each way the helper fails
//   bridge_backend_windows64.cpp   the protocol: the greeting and the five
//                                  calls, the vendor back-end over all three
#pragma once

// The pipe's process ids and GetTickCount64 are Windows 7's; a compiler
// whose default target is older (MATLAB's MinGW) would hide them.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0601
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <windows.h>

#include "interface/bridge_protocol.h"

// One helper serves the process while the library is bound.
struct HelperProcess {
    HANDLE process;  // null while no helper runs
    DWORD processId;
    HANDLE job;
    HANDLE pipe;
    HANDLE ioDone;  // the event of the pipe's overlapped operations
    HANDLE section;
    BridgeSection* data;
    ULONGLONG startDeadline;  // the start's, which the greeting shares
};

// How a wait on the helper ended.
enum class Outcome { kDone, kHelperEnded, kTimedOut, kBroken };

struct Failure {
    Outcome outcome;
    DWORD error;  // the Windows error of a broken pipe
};

// ---- the process ----

// Starts the helper from the module's folder, with its section and pipe, in a
// job that ends it when this process goes, and waits for it to connect.
// Returns null when it runs, connected; otherwise the message to raise, the
// helper ended. step names the start in the messages.
const char* launchHelper(HelperProcess* helper, const char* step);

// Ends the helper, after asking it to quit when orderly, and closes what
// belongs to it. Nothing happens when none runs.
void endHelper(HelperProcess* helper, bool orderly);

// ---- the pipe ----

// Waits within timeoutMs for the helper to connect to the pipe.
Failure connectPipe(const HelperProcess& helper, DWORD timeoutMs);

// Sends request (and text, when it carries one) and reads the answer, all
// within timeoutMs.
Failure exchange(const HelperProcess& helper, const BridgeMessage& request, const char* text, DWORD timeoutMs,
                 BridgeMessage* answer);

// ---- the messages ----

// A helper that could not be started at all, by the Windows error of the step
// that failed.
const char* startFailureMessage(DWORD error);

// A step that failed on a started helper. Reads what the helper left (its exit
// code, the crash it recorded in the section), so it comes before endHelper.
const char* failureMessage(const HelperProcess& helper, const char* step, Failure failure, DWORD timeoutMs);

// A helper that greeted with another protocol version (0 when it did not greet).
const char* wrongVersionMessage(long helperVersion);
