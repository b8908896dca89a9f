// The script and call log of the fake vendor library.
//
// They live in a library of their own (fake_control) that the test program
// links and that stays loaded while the module loads and unloads the fake
// "Flex02-01DC.dll" beside it; both see the one FakeScript.
#pragma once

#include <stdint.h>

#include "interface/vendor_contract.h"

#if defined(_WIN32)
#define FAKE_CONTROL_API __declspec(dllexport)
#else
#define FAKE_CONTROL_API __attribute__((visibility("default")))
#endif

enum FakeEntry { kFakeInitialize, kFakeStart, kFakeUpdateRawdata, kFakeStop, kFakeFree };

enum { kFakeTextCapacity = 256, kFakeCallCapacity = 2048 };

struct FakeCall {
    int entry;          // FakeEntry
    int arguments[3];   // _USBInitialize: code; _USBStart: kind, ticks, variant
    int hasText;        // _USBStart: whether a text was passed
    int textTerminated; // ... and whether it ended within kFakeTextCapacity bytes
    char text[kFakeTextCapacity];
    uintptr_t pointers[10];  // _USBUpdateRawdata: its ten arguments, in order
};

// What a readout writes into the module's buffers.
struct FakeReadout {
    int writeScalar;      // 0: leave the scalar as the module set it
    float scalar;
    uint16_t traceLength;
    double numerator[kCorrelationCapacity];
    double lagWeight[kLagWeightCapacity];
    double denomFirst[kCorrelationCapacity];
    double denomSecond[kCorrelationCapacity];
    float traceFirst[kTraceCapacity];
    float traceSecond[kTraceCapacity];
    double histogramFirst[kHistogramBins];
    double histogramSecond[kHistogramBins];
};

struct FakeScript {
    // Returned through the contract's result byte: 257 reaches the module as
    // 1, 256 as 0, as a library's low byte would.
    int initializeResult;  // default 1
    int updateResult;      // default 1
    // When set, only the first readout writes the buffers; later ones leave
    // them as they are (the module's buffers keep the data), so a readout
    // costs next to nothing.
    int writeFirstReadoutOnly;
    int readoutsWritten;
    // When set, every entry point leaves the floating-point unit disturbed:
    // x87 exceptions unmasked with 24-bit precision, SSE exceptions unmasked
    // with rounding toward zero.
    int disturbFpu;
    int libraryLoads;    // times the fake library was loaded
    int libraryUnloads;  // and unloaded
    struct FakeReadout readout;
    int callCount;
    struct FakeCall calls[kFakeCallCapacity];
};

extern "C" {
FAKE_CONTROL_API struct FakeScript* fakeScript(void);
// Back to the defaults: success everywhere, zero data, an empty log.
FAKE_CONTROL_API void fakeReset(void);
FAKE_CONTROL_API struct FakeCall* fakeRecord(int entry);
// One logged call as the tests write it: "Initialize(65)", "Start(0,160,1,-)",
// "Start(0,80,0,'text')", "Start(0,80,0,<unterminated>)", "Update", "Stop",
// "Free". Writes at most capacity bytes, terminated.
FAKE_CONTROL_API void fakeDescribeCall(const struct FakeCall* call, char* text, int capacity);
}
