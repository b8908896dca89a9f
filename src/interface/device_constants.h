/* The facts of the Flex02-01D/C correlator that more than one file needs: its
 * clock, the window of its count-rate trace, its photon counting histogram and
 * the file name of its interface library. The module, the virtual correlator,
 * the 32-bit helper and the tests read them here, in C and C++; the MATLAB
 * side has its own copy in matlab/+kv/+device/facts.m, held to this file by
 * a check. */
#ifndef KORVANE_DEVICE_CONSTANTS_H
#define KORVANE_DEVICE_CONSTANTS_H

/* A macro as well, so that narrow and wide literals and messages can be
 * spliced from it at compile time. The same file name on every platform, so
 * that messages and documentation agree. */
#define KORVANE_INTERFACE_FILE_NAME "Flex02-01DC.dll"
static const char kInterfaceFileName[] = KORVANE_INTERFACE_FILE_NAME;

enum {
    /* The bin time is counted in ticks of 12.5 ns. */
    kTicksPerSecond = 80000000,
    /* The correlator's finest time step, the first lag and the spacing of
     * the first block: one eighth of a tick, 1.5625 ns. */
    kFineStepsPerTick = 8,
    /* The bin times korvane starts with, in ticks: from 100 ns to the
     * largest a 16-bit count holds. */
    kFewestBinTicks = 8,
    kMostBinTicks = 65535,
    /* One count-rate trace entry per window of 2^22 ticks, 52.4288 ms. */
    kTraceWindowTicks = 1 << 22,
    /* Photon counting histogram entries per input channel. */
    kHistogramBins = 2048,
};

#ifdef __cplusplus
inline constexpr double kTickSeconds = 1.0 / kTicksPerSecond;
inline constexpr double kFineStepsPerSecond = static_cast<double>(kTicksPerSecond) * kFineStepsPerTick;
/* Dividing by a power of two is exact: the nearest double to 1.5625 ns. */
inline constexpr double kFineStepSeconds = kTickSeconds / kFineStepsPerTick;
inline constexpr double kTraceWindowSeconds = static_cast<double>(kTraceWindowTicks) / kTicksPerSecond;
#endif

#endif
