/* The vendor library "Flex02-01DC.dll" as the module relies on it: the
 * calling convention, the five entry points with their names, what their
 * results mean, the capacities of the buffers a readout fills, the one record
 * that holds them, and the initialisation codes. Included by the module, by
 * its 64-bit helper and by everything that stands in for the library (the
 * test fake, the virtual correlator), in C and C++.
 *
 * A library that implements the entry points defines
 * KORVANE_VENDOR_IMPLEMENTATION (and, if it needs one, KORVANE_VENDOR_EXPORT)
 * before including this header: its definitions are then checked against the
 * declarations below, so a mismatch does not compile. */
#ifndef KORVANE_VENDOR_CONTRACT_H
#define KORVANE_VENDOR_CONTRACT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "interface/device_constants.h"

/* Arguments on the stack, caller-cleaned. That is the default everywhere but
 * needs saying on 32-bit x86. */
#if defined(__i386__)
#define KORVANE_CDECL __attribute__((cdecl))
#elif defined(_M_IX86)
#define KORVANE_CDECL __cdecl
#else
#define KORVANE_CDECL
#endif

/* Every result is a byte, so a caller reads only the low byte of the
 * register, whatever the library left above it. _USBInitialize succeeds on
 * exactly kInitializeSucceeded, _USBUpdateRawdata on any non-zero value; the
 * module does not look at the other three. */
typedef uint8_t(KORVANE_CDECL* UsbInitializeEntry)(int initializationCode);
typedef uint8_t(KORVANE_CDECL* UsbStartEntry)(int kind, int binTicks, int variant, const char* startText);
typedef uint8_t(KORVANE_CDECL* UsbUpdateRawdataEntry)(float* scalar, uint16_t* traceLength, double* rawNumerator,
                                                      double* rawLagWeight, double* rawDenomFirst,
                                                      double* rawDenomSecond, float* traceFirst, float* traceSecond,
                                                      double* histogramFirst, double* histogramSecond);
typedef uint8_t(KORVANE_CDECL* UsbStopEntry)(void);
typedef uint8_t(KORVANE_CDECL* UsbFreeEntry)(void);

/* The library's file name, kInterfaceFileName, is in device_constants.h. */
static const char kUsbInitializeName[] = "_USBInitialize";
static const char kUsbStartName[] = "_USBStart";
static const char kUsbUpdateRawdataName[] = "_USBUpdateRawdata";
static const char kUsbStopName[] = "_USBStop";
static const char kUsbFreeName[] = "_USBFree";

enum {
    kInitializeSucceeded = 1,
    /* _USBInitialize's codes, one per mode. */
    kInitializeSingle = 'A',
    kInitializeDual = 'C',
    kInitializeQuad = 'B',
};

/* What _USBUpdateRawdata may write. The correlation arrays hold every mode's
 * columns x lags: 1120 (single), 2 x 624 (dual, the largest), 4 x 288 (quad);
 * each histogram kHistogramBins (device_constants.h). */
enum {
    kCorrelationCapacity = 1248,
    kLagWeightCapacity = 1120, /* one weight per lag, shared by all columns */
    kTraceCapacity = 512,      /* per input channel */
};

/* Everything one _USBUpdateRawdata writes: its ten arguments point into one of
 * these. The module reads into one, the 64-bit module's helper shares one with
 * it in a section, and the stand-ins fill theirs. The layout is the same in
 * 32-bit and 64-bit builds (the helper's section depends on it): every array
 * starts at a multiple of 8, whatever the ABI aligns doubles to. */
typedef struct ReadoutRecord {
    float scalar;
    uint16_t traceLength;
    uint16_t reserved;
    /* Column c, lag i at c * lags + i. */
    double numerator[kCorrelationCapacity];
    /* One weight per lag, shared by all columns. */
    double lagWeight[kLagWeightCapacity];
    double denomFirst[kCorrelationCapacity];
    double denomSecond[kCorrelationCapacity];
    /* [0] input channel 1, [1] channel 2: the halves lie back to back, so one
     * copy takes both. */
    float trace[2][kTraceCapacity];
    double histogram[2][kHistogramBins];
} ReadoutRecord;

#ifdef __cplusplus
#define KORVANE_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define KORVANE_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif
KORVANE_STATIC_ASSERT(offsetof(ReadoutRecord, traceLength) == 4 && offsetof(ReadoutRecord, numerator) == 8 &&
                          offsetof(ReadoutRecord, lagWeight) == 8 + 8 * kCorrelationCapacity &&
                          offsetof(ReadoutRecord, denomFirst) == 8 + 8 * (kCorrelationCapacity + kLagWeightCapacity) &&
                          offsetof(ReadoutRecord, denomSecond) ==
                              8 + 8 * (2 * kCorrelationCapacity + kLagWeightCapacity) &&
                          offsetof(ReadoutRecord, trace) == 8 + 8 * (3 * kCorrelationCapacity + kLagWeightCapacity) &&
                          offsetof(ReadoutRecord, histogram) ==
                              8 + 8 * (3 * kCorrelationCapacity + kLagWeightCapacity) + 8 * kTraceCapacity &&
                          sizeof(ReadoutRecord) == 8 + 8 * (3 * kCorrelationCapacity + kLagWeightCapacity) +
                                                       8 * kTraceCapacity + 16 * kHistogramBins,
                      "the readout record has one layout for 32-bit and 64-bit builds");

/* For a stand-in's _USBUpdateRawdata: the record's eight arrays into the
 * buffers the caller passed. The scalar and the trace length are the
 * stand-in's to write or leave. */
static inline void copyReadoutArrays(const ReadoutRecord* record, double* numerator, double* lagWeight,
                                     double* denomFirst, double* denomSecond, float* traceFirst, float* traceSecond,
                                     double* histogramFirst, double* histogramSecond) {
    memcpy(numerator, record->numerator, sizeof record->numerator);
    memcpy(lagWeight, record->lagWeight, sizeof record->lagWeight);
    memcpy(denomFirst, record->denomFirst, sizeof record->denomFirst);
    memcpy(denomSecond, record->denomSecond, sizeof record->denomSecond);
    memcpy(traceFirst, record->trace[0], sizeof record->trace[0]);
    memcpy(traceSecond, record->trace[1], sizeof record->trace[1]);
    memcpy(histogramFirst, record->histogram[0], sizeof record->histogram[0]);
    memcpy(histogramSecond, record->histogram[1], sizeof record->histogram[1]);
}

#endif

/* Apart from the rest, so that the declarations come also when the header was
 * included before, by a header of the implementation. */
#if defined(KORVANE_VENDOR_IMPLEMENTATION) && !defined(KORVANE_VENDOR_DECLARATIONS)
#define KORVANE_VENDOR_DECLARATIONS
#ifndef KORVANE_VENDOR_EXPORT
#define KORVANE_VENDOR_EXPORT
#endif
#ifdef __cplusplus
extern "C" {
#endif
KORVANE_VENDOR_EXPORT uint8_t KORVANE_CDECL _USBInitialize(int initializationCode);
KORVANE_VENDOR_EXPORT uint8_t KORVANE_CDECL _USBStart(int kind, int binTicks, int variant, const char* startText);
KORVANE_VENDOR_EXPORT uint8_t KORVANE_CDECL _USBUpdateRawdata(float* scalar, uint16_t* traceLength,
                                                              double* rawNumerator, double* rawLagWeight,
                                                              double* rawDenomFirst, double* rawDenomSecond,
                                                              float* traceFirst, float* traceSecond,
                                                              double* histogramFirst, double* histogramSecond);
KORVANE_VENDOR_EXPORT uint8_t KORVANE_CDECL _USBStop(void);
KORVANE_VENDOR_EXPORT uint8_t KORVANE_CDECL _USBFree(void);
#ifdef __cplusplus
}
#endif
#endif
