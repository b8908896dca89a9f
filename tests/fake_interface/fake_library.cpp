// A scriptable fake of the vendor library "Flex02-01DC.dll": it records every
// call and answers as the FakeScript says. Built once complete and once for
// each entry point left out (FAKE_OMIT_ENTRY names the one missing).
#include <cstring>

#include "fake_control.h"

// Windows exports every symbol of a DLL that marks none.
#if defined(__GNUC__) && !defined(_WIN32)
#define KORVANE_VENDOR_EXPORT __attribute__((visibility("default")))
#endif
#define KORVANE_VENDOR_IMPLEMENTATION
#include "interface/vendor_contract.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#ifndef FAKE_OMIT_ENTRY
#define FAKE_OMIT_ENTRY -1
#endif

namespace {

__attribute__((constructor)) void libraryLoaded() { ++fakeScript()->libraryLoads; }
__attribute__((destructor)) void libraryUnloaded() { ++fakeScript()->libraryUnloads; }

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
#if defined(__SSE__)
    _mm_setcsr((_mm_getcsr() & ~0x1F80u) | 0x6000u);
#endif
}

}  // namespace

extern "C" {

#if FAKE_OMIT_ENTRY != 0
uint8_t KORVANE_CDECL _USBInitialize(int code) {
    fakeRecord(kFakeInitialize)->arguments[0] = code;
    disturbFpu();
    // Through the contract's byte: were the result wider, 256 and 257 would
    // reach the module as they are.
    return static_cast<uint8_t>(fakeScript()->initializeResult);
}
#endif

#if FAKE_OMIT_ENTRY != 1
uint8_t KORVANE_CDECL _USBStart(int kind, int binTicks, int variant, const char* text) {
    FakeCall* call = fakeRecord(kFakeStart);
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
    disturbFpu();
    return 1;
}
#endif

#if FAKE_OMIT_ENTRY != 2
uint8_t KORVANE_CDECL _USBUpdateRawdata(float* scalar, uint16_t* traceLength, double* numerator,
                                       double* lagWeight, double* denomFirst, double* denomSecond,
                                       float* traceFirst, float* traceSecond, double* histogramFirst,
                                       double* histogramSecond) {
    FakeCall* call = fakeRecord(kFakeUpdateRawdata);
    void* const arguments[10] = {scalar, traceLength, numerator, lagWeight, denomFirst,
                                 denomSecond, traceFirst, traceSecond, histogramFirst, histogramSecond};
    for (int i = 0; i < 10; ++i) {
        call->pointers[i] = reinterpret_cast<uintptr_t>(arguments[i]);
    }
    FakeScript* script = fakeScript();
    const FakeReadout& data = script->readout;
    if (!script->writeFirstReadoutOnly || script->readoutsWritten == 0) {
        std::memcpy(numerator, data.numerator, sizeof data.numerator);
        std::memcpy(lagWeight, data.lagWeight, sizeof data.lagWeight);
        std::memcpy(denomFirst, data.denomFirst, sizeof data.denomFirst);
        std::memcpy(denomSecond, data.denomSecond, sizeof data.denomSecond);
        std::memcpy(traceFirst, data.traceFirst, sizeof data.traceFirst);
        std::memcpy(traceSecond, data.traceSecond, sizeof data.traceSecond);
        std::memcpy(histogramFirst, data.histogramFirst, sizeof data.histogramFirst);
        std::memcpy(histogramSecond, data.histogramSecond, sizeof data.histogramSecond);
        ++script->readoutsWritten;
    }
    *traceLength = data.traceLength;
    if (data.writeScalar) {
        *scalar = data.scalar;
    }
    disturbFpu();
    return static_cast<uint8_t>(script->updateResult);
}
#endif

#if FAKE_OMIT_ENTRY != 3
uint8_t KORVANE_CDECL _USBStop(void) {
    fakeRecord(kFakeStop);
    disturbFpu();
    return 1;
}
#endif

#if FAKE_OMIT_ENTRY != 4
uint8_t KORVANE_CDECL _USBFree(void) {
    fakeRecord(kFakeFree);
    disturbFpu();
    return 1;
}
#endif

}  // extern "C"
