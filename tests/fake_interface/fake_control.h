// The script and call log of the fake vendor library.
//
// The test program and the fake "Flex02-01DC.dll" beside the module both see
// the one FakeScript. On POSIX it lives in a library of its own (fake_control)
// that the test program links and that stays loaded while the module loads
// and unloads the fake. On Windows it is a named section that the fake opens
// too, also from another process (the 64-bit module's 32-bit helper): its
// layout is the same in 32-bit and 64-bit builds.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "interface/vendor_contract.h"

#if defined(FAKE_CONTROL_BUILT_IN)
// Compiled into the fake library itself, which exports the entry points only.
#define FAKE_CONTROL_API
#elif defined(_WIN32)
#define FAKE_CONTROL_API __declspec(dllexport)
#else
#define FAKE_CONTROL_API __attribute__((visibility("default")))
#endif

enum FakeEntry { kFakeInitialize, kFakeStart, kFakeUpdateRawdata, kFakeStop, kFakeFree };
// Where a misbehaviour may strike besides the entry points: as the library
// loads.
enum { kFakeLoading = kFakeFree + 1 };

enum { kFakeTextCapacity = 256, kFakeCallCapacity = 2048 };

struct FakeCall {
    int entry;           // FakeEntry
    int arguments[3];    // _USBInitialize: code; _USBStart: kind, ticks, variant
    int hasText;         // _USBStart: whether a text was passed
    int textTerminated;  // ... and whether it ended within kFakeTextCapacity bytes
    char text[kFakeTextCapacity];
    uint64_t pointers[10];  // _USBUpdateRawdata: its ten arguments, in order
    // The floating-point units as the call found them (x86 only).
    uint32_t x87ControlAtEntry;
    uint32_t mxcsrAtEntry;
};

// What an entry point does wrong, for the process that calls it.
enum FakeMisbehaviour {
    kFakeBehaves,
    kFakeCrashes,  // an access violation
    kFakeExits,    // ends its process with exit code 3
    kFakeHangs,    // never returns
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
    // When set, every entry point leaves the floating-point units disturbed:
    // x87 exceptions unmasked with 24-bit precision, SSE exceptions unmasked
    // with rounding toward zero (also in a 32-bit build, whose own code uses
    // no SSE).
    int disturbFpu;
    int libraryLoads;           // times the fake library was loaded
    int libraryUnloads;         // and unloaded
    uint32_t libraryProcessId;  // the process that loaded it last
    int misbehaviour;           // FakeMisbehaviour
    int misbehavingEntry;       // FakeEntry
    int writeScalar;            // 0: a readout leaves the scalar as the module set it
    int reserved;
    // What a readout writes into the module's buffers.
    ReadoutRecord readout;
    int callCount;
    struct FakeCall calls[kFakeCallCapacity];
};

// Both word sizes lay the script out alike (they share it on Windows).
static_assert(offsetof(FakeScript, readout) == 48 && offsetof(FakeScript, calls) == 48 + sizeof(ReadoutRecord) + 8 &&
                  sizeof(FakeCall) == 368,
              "the fake's script has one layout for 32-bit and 64-bit builds");

extern "C" {
FAKE_CONTROL_API struct FakeScript* fakeScript(void);
// The id of the calling process.
FAKE_CONTROL_API uint32_t fakeProcessId(void);
// Lets go of the script (the fake library, as it unloads).
FAKE_CONTROL_API void fakeDetach(void);
// Back to the defaults: success everywhere, zero data, an empty log.
FAKE_CONTROL_API void fakeReset(void);
FAKE_CONTROL_API struct FakeCall* fakeRecord(int entry);
// One logged call as the tests write it: "Initialize(65)", "Start(0,160,1,-)",
// "Start(0,80,0,'text')", "Start(0,80,0,<unterminated>)", "Update", "Stop",
// "Free". Writes at most capacity bytes, terminated.
FAKE_CONTROL_API void fakeDescribeCall(const struct FakeCall* call, char* text, int capacity);
}
