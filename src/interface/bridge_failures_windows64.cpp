// The messages of a failing helper (interface/bridge_messages.h), filled in
// with what Windows and the helper tell about the failure.
#include "interface/bridge_windows64.h"

#include <cstdio>

#include "interface/bridge_messages.h"

namespace {

// The text of the message a failure raises; the host copies it.
char messageText[512];

}  // namespace

const char* startFailureMessage(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return kMessageHelperNotFound;
    }
    if (error == ERROR_BAD_EXE_FORMAT || error == ERROR_EXE_MACHINE_TYPE_MISMATCH || error == ERROR_BAD_FORMAT) {
        std::snprintf(messageText, sizeof messageText, kMessageHelperNotAProgram, static_cast<unsigned long>(error));
    } else {
        std::snprintf(messageText, sizeof messageText, kMessageHelperNotStarted, static_cast<unsigned long>(error));
    }
    return messageText;
}

const char* failureMessage(const HelperProcess& helper, const char* step, Failure failure, DWORD timeoutMs) {
    DWORD exitCode = 0;
    // A pipe breaks as its other end dies: give the exit a moment to show.
    if (failure.outcome == Outcome::kBroken && WaitForSingleObject(helper.process, 500) == WAIT_OBJECT_0) {
        failure.outcome = Outcome::kHelperEnded;
    }
    if (failure.outcome == Outcome::kHelperEnded) {
        WaitForSingleObject(helper.process, kBridgeQuitTimeoutMs);
        GetExitCodeProcess(helper.process, &exitCode);
    }
    const uint32_t crashCode = helper.data != nullptr ? helper.data->crashCode : 0;
    const uint32_t crashAddress = helper.data != nullptr ? helper.data->crashAddress : 0;
    switch (failure.outcome) {
        case Outcome::kHelperEnded:
            if (crashCode != 0) {
                std::snprintf(messageText, sizeof messageText, kMessageHelperCrashed, step,
                              static_cast<unsigned long>(crashCode), static_cast<unsigned long>(crashAddress));
            } else {
                std::snprintf(messageText, sizeof messageText, kMessageHelperExited, step,
                              static_cast<unsigned long>(exitCode));
            }
            break;
        case Outcome::kTimedOut:
            std::snprintf(messageText, sizeof messageText, kMessageHelperHung, step,
                          static_cast<unsigned long>(timeoutMs / 1000));
            break;
        default:
            std::snprintf(messageText, sizeof messageText, kMessageHelperConnectionLost, step,
                          static_cast<unsigned long>(failure.error));
            break;
    }
    return messageText;
}

const char* wrongVersionMessage(long helperVersion) {
    std::snprintf(messageText, sizeof messageText, kMessageHelperWrongVersion, helperVersion,
                  static_cast<unsigned long>(kBridgeProtocolVersion));
    return messageText;
}
