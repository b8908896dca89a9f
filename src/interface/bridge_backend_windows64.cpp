// The vendor back-end through korvane_helper32.exe: opening starts the helper
// and reads its greeting, each of the five calls is one request and its reply
// (interface/bridge_protocol.h), closing asks the helper to quit.
//
// When the helper fails, it is ended and the call reports the back-end lost
// with a message that names what happened; the module then unbinds the
// library, so that the next call starts a fresh helper.
#include "interface/bridge_windows64.h"

#include <cstdint>
#include <cstring>

#include "interface/vendor_backend.h"

namespace {

HelperProcess helper;

const char* const kStartStep = "its start-up (loading " KORVANE_INTERFACE_FILE_NAME ")";

VendorCallResult lose(const char* message) { return {0, true, message}; }

// Ends the helper after a failed step and reports the back-end lost.
VendorCallResult fail(BridgeEntry entry, Failure failure, DWORD timeoutMs) {
    const char* message = failureMessage(helper, kBridgeEntryNames[entry], failure, timeoutMs);
    endHelper(&helper, false);
    return lose(message);
}

BridgeMessage requestOf(BridgeMessageKind kind) {
    BridgeMessage request = {};
    request.kind = kind;
    return request;
}

// One call of an entry point through the helper; on success, answer is the
// helper's reply.
VendorCallResult forward(BridgeEntry entry, const BridgeMessage& request, const char* text, DWORD timeoutMs,
                         BridgeMessage* answer) {
    // Calls come only while the helper runs; this holds unless a failure was
    // not followed by the unbinding it causes.
    if (helper.process == nullptr) {
        return fail(entry, {Outcome::kBroken, ERROR_INVALID_HANDLE}, timeoutMs);
    }
    *answer = BridgeMessage{};
    const Failure failure = exchange(helper, request, text, timeoutMs, answer);
    if (failure.outcome != Outcome::kDone) {
        return fail(entry, failure, timeoutMs);
    }
    if (answer->kind != kBridgeReply) {
        return fail(entry, {Outcome::kBroken, ERROR_INVALID_DATA}, timeoutMs);
    }
    return {static_cast<uint8_t>(answer->arguments[0]), false, nullptr};
}

// Hands the helper its section and reads the greeting. Null when it greets
// with this protocol; the Windows error of loading the library there and the
// mask of the entry points it found come back in greeting.
const char* greet(BridgeMessage* greeting) {
    HANDLE remoteSection = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), helper.section, helper.process, &remoteSection, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        const char* message =
            failureMessage(helper, kStartStep, {Outcome::kBroken, GetLastError()}, kBridgeStartTimeoutMs);
        endHelper(&helper, false);
        return message;
    }
    BridgeMessage hello = requestOf(kBridgeHello);
    hello.arguments[0] = static_cast<int32_t>(kBridgeProtocolVersion);
    hello.arguments[1] = static_cast<int32_t>(reinterpret_cast<uintptr_t>(remoteSection));
    const ULONGLONG now = GetTickCount64();
    const DWORD timeLeft = now < helper.startDeadline ? static_cast<DWORD>(helper.startDeadline - now) : 0;
    const Failure failure = exchange(helper, hello, nullptr, timeLeft, greeting);
    if (failure.outcome != Outcome::kDone) {
        const char* message = failureMessage(helper, kStartStep, failure, kBridgeStartTimeoutMs);
        endHelper(&helper, false);
        return message;
    }
    if (greeting->kind != kBridgeGreeting || static_cast<uint32_t>(greeting->arguments[0]) != kBridgeProtocolVersion) {
        const char* message =
            wrongVersionMessage(static_cast<long>(greeting->kind == kBridgeGreeting ? greeting->arguments[0] : 0));
        endHelper(&helper, false);
        return message;
    }
    return nullptr;
}

VendorOpenResult open(const char* path) {
    // A bare name was searched for on the system's path; there is no folder
    // to find the helper in.
    if (std::strchr(path, '\\') == nullptr) {
        return {VendorOpening::kNotLoaded, nullptr};
    }
    const char* failed = launchHelper(&helper, kStartStep);
    BridgeMessage greeting = {};
    if (failed == nullptr) {
        failed = greet(&greeting);
    }
    if (failed != nullptr) {
        return {VendorOpening::kFailed, failed};
    }
    if (greeting.arguments[1] != 0) {
        // The helper could not load the library: as a library that does not
        // load in process.
        endHelper(&helper, true);
        return {VendorOpening::kNotLoaded, nullptr};
    }
    const uint32_t entryMask = static_cast<uint32_t>(greeting.arguments[2]);
    return {
        (entryMask & kBridgeAllEntries) == kBridgeAllEntries ? VendorOpening::kOpened : VendorOpening::kEntriesMissing,
        nullptr};
}

void close() { endHelper(&helper, true); }

VendorCallResult usbInitialize(int initializationCode) {
    BridgeMessage request = requestOf(kBridgeInitialize);
    request.arguments[0] = initializationCode;
    BridgeMessage answer;
    return forward(kBridgeEntryInitialize, request, nullptr, kBridgeInitializeTimeoutMs, &answer);
}

VendorCallResult usbStart(int kind, int binTicks, int variant, const char* startText) {
    BridgeMessage request = requestOf(kBridgeStart);
    request.arguments[0] = kind;
    request.arguments[1] = binTicks;
    request.arguments[2] = variant;
    if (startText != nullptr) {
        const size_t bytes = std::strlen(startText) + 1;
        if (bytes > kBridgeMostTextBytes) {
            return fail(kBridgeEntryStart, {Outcome::kBroken, ERROR_BUFFER_OVERFLOW}, kBridgeCallTimeoutMs);
        }
        request.textBytes = static_cast<uint32_t>(bytes);
    }
    BridgeMessage answer;
    return forward(kBridgeEntryStart, request, startText, kBridgeCallTimeoutMs, &answer);
}

// The library sees the record as it is in the module, and the module gets it
// back whole, as if the library had written into it itself.
VendorCallResult usbUpdateRawdata(ReadoutRecord* record) {
    if (helper.data == nullptr) {
        return fail(kBridgeEntryUpdateRawdata, {Outcome::kBroken, ERROR_INVALID_HANDLE}, kBridgeCallTimeoutMs);
    }
    ReadoutRecord& shared = helper.data->readout;
    std::memcpy(&shared, record, sizeof shared);
    BridgeMessage request = requestOf(kBridgeUpdateRawdata);
    std::memcpy(&request.scalarBits, &record->scalar, sizeof record->scalar);
    request.traceLength = record->traceLength;
    BridgeMessage answer;
    const VendorCallResult call = forward(kBridgeEntryUpdateRawdata, request, nullptr, kBridgeCallTimeoutMs, &answer);
    if (call.lost) {
        return call;
    }
    std::memcpy(record, &shared, sizeof *record);
    std::memcpy(&record->scalar, &answer.scalarBits, sizeof record->scalar);
    record->traceLength = static_cast<uint16_t>(answer.traceLength);
    return call;
}

VendorCallResult usbStop() {
    BridgeMessage answer;
    return forward(kBridgeEntryStop, requestOf(kBridgeStop), nullptr, kBridgeCallTimeoutMs, &answer);
}

// _USBFree runs while the module releases the correlator, also from the exit
// handler, where no message may be raised: a helper that fails here is ended
// quietly, which releases the correlator as well.
VendorCallResult usbFree() {
    BridgeMessage answer = {};
    if (helper.process == nullptr ||
        exchange(helper, requestOf(kBridgeFree), nullptr, kBridgeCallTimeoutMs, &answer).outcome != Outcome::kDone ||
        answer.kind != kBridgeReply) {
        endHelper(&helper, false);
        return lose(nullptr);
    }
    return {static_cast<uint8_t>(answer.arguments[0]), false, nullptr};
}

}  // namespace

const VendorBackend kHelperBackend = {open, close, usbInitialize, usbStart, usbUpdateRawdata, usbStop, usbFree};
