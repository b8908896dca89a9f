// The pipe to the helper: overlapped transfers that end at a deadline or when
// the helper's process ends, whichever comes first, so that no wait hangs on
// a helper that hangs or dies.
#include "interface/bridge_windows64.h"

namespace {

// Waits for an overlapped operation on the pipe that reported pending.
Failure finishOperation(const HelperProcess& helper, OVERLAPPED* operation, DWORD timeoutMs, DWORD* transferred) {
    const HANDLE watched[2] = {helper.ioDone, helper.process};
    const DWORD woke = WaitForMultipleObjects(2, watched, FALSE, timeoutMs);
    if (GetOverlappedResult(helper.pipe, operation, transferred, FALSE)) {
        return {Outcome::kDone, 0};
    }
    DWORD error = GetLastError();
    if (error == ERROR_IO_INCOMPLETE) {
        CancelIoEx(helper.pipe, operation);
        GetOverlappedResult(helper.pipe, operation, transferred, TRUE);
        return {woke == WAIT_TIMEOUT ? Outcome::kTimedOut : Outcome::kHelperEnded, 0};
    }
    return {WaitForSingleObject(helper.process, 0) == WAIT_OBJECT_0 ? Outcome::kHelperEnded : Outcome::kBroken, error};
}

DWORD timeLeft(ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    return now < deadline ? static_cast<DWORD>(deadline - now) : 0;
}

// Moves bytes over the pipe within the time left before deadline.
Failure transfer(const HelperProcess& helper, bool writing, void* buffer, DWORD bytes, ULONGLONG deadline) {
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
                return {ended ? Outcome::kHelperEnded : Outcome::kBroken, error};
            }
            const Failure waited = finishOperation(helper, &operation, timeLeft(deadline), &done);
            if (waited.outcome != Outcome::kDone) {
                return waited;
            }
        }
        if (done == 0) {
            return {Outcome::kBroken, ERROR_BROKEN_PIPE};
        }
        at += done;
        bytes -= done;
    }
    return {Outcome::kDone, 0};
}

}  // namespace

Failure connectPipe(const HelperProcess& helper, DWORD timeoutMs) {
    OVERLAPPED connecting = {};
    connecting.hEvent = helper.ioDone;
    ResetEvent(helper.ioDone);
    if (ConnectNamedPipe(helper.pipe, &connecting)) {
        return {Outcome::kDone, 0};
    }
    const DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) {
        DWORD unused = 0;
        return finishOperation(helper, &connecting, timeoutMs, &unused);
    }
    if (error == ERROR_PIPE_CONNECTED) {
        return {Outcome::kDone, 0};
    }
    return {Outcome::kBroken, error};
}

Failure exchange(const HelperProcess& helper, const BridgeMessage& request, const char* text, DWORD timeoutMs,
                 BridgeMessage* answer) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    BridgeMessage message = request;
    Failure result = transfer(helper, true, &message, sizeof message, deadline);
    if (result.outcome == Outcome::kDone && request.textBytes > 0) {
        result = transfer(helper, true, const_cast<char*>(text), request.textBytes, deadline);
    }
    if (result.outcome == Outcome::kDone) {
        result = transfer(helper, false, answer, sizeof *answer, deadline);
    }
    return result;
}
