// The five entry points of the correlator's interface library. The
// measurement itself runs on threads of the library's own (device_session):
// every entry point returns at once, a readout with the latest sums.
#include "device_session.h"

// Windows exports by virtual_correlator.def. Defined as extern "C", each
// definition must match the contract's declaration or not compile.
#if !defined(_WIN32)
#define KORVANE_VENDOR_EXPORT __attribute__((visibility("default")))
#endif
#define KORVANE_VENDOR_IMPLEMENTATION
#include "interface/vendor_contract.h"

using namespace virtual_correlator;

extern "C" uint8_t KORVANE_CDECL _USBInitialize(int code) { return initializeDevice(code); }

extern "C" uint8_t KORVANE_CDECL _USBStart(int kind, int binTicks, int variant, const char* text) {
    return startDevice(kind, binTicks, variant, text);
}

extern "C" uint8_t KORVANE_CDECL _USBUpdateRawdata(float* scalar, uint16_t* traceLength, double* numerator,
                                                   double* lagWeight, double* denomFirst, double* denomSecond,
                                                   float* traceFirst, float* traceSecond, double* histogramFirst,
                                                   double* histogramSecond) {
    if (!scalar || !traceLength || !numerator || !lagWeight || !denomFirst || !denomSecond || !traceFirst ||
        !traceSecond || !histogramFirst || !histogramSecond) {
        return 0;
    }
    const ReadoutRecord* readout = readDevice();
    if (!readout) {
        return 0;
    }
    copyReadoutArrays(readout, numerator, lagWeight, denomFirst, denomSecond, traceFirst, traceSecond, histogramFirst,
                      histogramSecond);
    *scalar = readout->scalar;
    *traceLength = readout->traceLength;
    return 1;
}

extern "C" uint8_t KORVANE_CDECL _USBStop(void) { return stopDevice(); }

extern "C" uint8_t KORVANE_CDECL _USBFree(void) { return freeDevice(); }
