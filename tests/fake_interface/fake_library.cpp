// A scriptable fake of the vendor library "Flex02-01DC.dll": it records every
// call and answers as the FakeScript says. Built once complete and once for
// each entry point left out (FAKE_OMIT_ENTRY names the one missing).
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fake_control.h"

#if defined(_WIN32)
#define KORVANE_VENDOR_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define KORVANE_VENDOR_EXPORT __attribute__((visibility("default")))
#endif
#define KORVANE_VENDOR_IMPLEMENTATION
#include "interface/vendor_contract.h"

#ifndef FAKE_OMIT_ENTRY
#define FAKE_OMIT_ENTRY -1
#endif

namespace {

// Fails as a broken driver might, when the script says so for this entry.
void misbehave(int entry) {
    const FakeScript* script = fakeScript();
    if (script->misbehavingEntry != entry) {
        return;
    }
    switch (script->misbehaviour) {
        case kFakeCrashes: {
            // Through a volatile, so the compiler cannot see the null.
            static volatile std::uintptr_t nowhere = 0;
            *reinterpret_cast<volatile int*>(nowhere) = 1;
            break;
        }
        case kFakeExits: std::_Exit(3);
        case kFakeHangs:
            for (;;) {
                std::this_thread::sleep_for(std::chrono::hours(1));
            }
        default: break;
    }
}

__attribute__((constructor)) void libraryLoaded() {
    FakeScript* script = fakeScript();
    ++script->libraryLoads;
    script->libraryProcessId = fakeProcessId();
    misbehave(kFakeLoading);
}
__attribute__((destructor)) void libraryUnloaded() {
    ++fakeScript()->libraryUnloads;
    fakeDetach();
}

// Leaves the floating-point unit as a careless driver might.
void disturbFpu() {
    if (!fakeScript()->disturbFpu) {
        return;
    }
#if defined(__i386__) || defined(__x86_64__)
    // Flags already raised are cleared first: unmasked with one pending, the
    // fake's own next x87 instruction would trap.
    const unsigned short unmaskedSinglePrecision = 0x0040;
    __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(unmaskedSinglePrecision));
#endif
#if defined(__i386__) || defined(__x86_64__)
    unsigned int mxcsr;
    __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr));
    mxcsr = (mxcsr & ~0x1F80u) | 0x6000u;
    __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr));
#endif
}

// Logs a call with the state of the floating-point units it found.
FakeCall* recordCall(int entry) {
    FakeCall* call = fakeRecord(entry);
#if defined(__i386__) || defined(__x86_64__)
    unsigned short control;
    unsigned int mxcsr;
    __asm__ __volatile__("fnstcw %0\n\tstmxcsr %1" : "=m"(control), "=m"(mxcsr));
    call->x87ControlAtEntry = control;
    call->mxcsrAtEntry = mxcsr;
#endif
    return call;
}

}  // namespace

extern "C" {

#if FAKE_OMIT_ENTRY != 0
uint8_t KORVANE_CDECL _USBInitialize(int code) {
    recordCall(kFakeInitialize)->arguments[0] = code;
    misbehave(kFakeInitialize);
    disturbFpu();
    // Through the contract's byte: were the result wider, 256 and 257 would
    // reach the module as they are.
    return static_cast<uint8_t>(fakeScript()->initializeResult);
}
#endif

#if FAKE_OMIT_ENTRY != 1
uint8_t KORVANE_CDECL _USBStart(int kind, int binTicks, int variant, const char* text) {
    FakeCall* call = recordCall(kFakeStart);
    call->arguments[0] = kind;
    call->arguments[1] = binTicks;
    call->arguments[2] = variant;
    if (text != nullptr) {
        call->hasText = 1;
        // Reads no further than the log holds, so an unterminated text shows.
        const void* end = std::memchr(text, 0, kFakeTextCapacity);
        call->textTerminated = end != nullptr;
        std::memcpy(call->text, text, end != nullptr ? static_cast<const char*>(end) - text + 1 : 0);
    }
    misbehave(kFakeStart);
    disturbFpu();
    return 1;
}
#endif

#if FAKE_OMIT_ENTRY != 2
uint8_t KORVANE_CDECL _USBUpdateRawdata(float* scalar, uint16_t* traceLength, double* numerator, double* lagWeight,
                                        double* denomFirst, double* denomSecond, float* traceFirst, float* traceSecond,
                                        double* histogramFirst, double* histogramSecond) {
    FakeCall* call = recordCall(kFakeUpdateRawdata);
    void* const arguments[10] = {scalar,      traceLength, numerator,   lagWeight,      denomFirst,
                                 denomSecond, traceFirst,  traceSecond, histogramFirst, histogramSecond};
    for (int i = 0; i < 10; ++i) {
        call->pointers[i] = reinterpret_cast<uintptr_t>(arguments[i]);
    }
    misbehave(kFakeUpdateRawdata);
    FakeScript* script = fakeScript();
    const ReadoutRecord& data = script->readout;
    if (!script->writeFirstReadoutOnly || script->readoutsWritten == 0) {
        copyReadoutArrays(&data, numerator, lagWeight, denomFirst, denomSecond, traceFirst, traceSecond, histogramFirst,
                          histogramSecond);
        ++script->readoutsWritten;
    }
    *traceLength = data.traceLength;
    if (script->writeScalar) {
        *scalar = data.scalar;
    }
    disturbFpu();
    return static_cast<uint8_t>(script->updateResult);
}
#endif

#if FAKE_OMIT_ENTRY != 3
uint8_t KORVANE_CDECL _USBStop(void) {
    recordCall(kFakeStop);
    misbehave(kFakeStop);
    disturbFpu();
    return 1;
}
#endif

#if FAKE_OMIT_ENTRY != 4
uint8_t KORVANE_CDECL _USBFree(void) {
    recordCall(kFakeFree);
    misbehave(kFakeFree);
    disturbFpu();
    return 1;
}
#endif

}  // extern "C"
