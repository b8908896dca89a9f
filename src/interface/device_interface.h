// The vendor library "Flex02-01DC.dll": its five entry points as the module
// calls them, and the floating-point reset that follows calls into it.
#pragma once

#include <cstdint>

// The entry points take their arguments on the stack, caller-cleaned. That is
// the default everywhere but needs saying on 32-bit x86.
#if defined(__i386__)
#define KORVANE_CDECL __attribute__((cdecl))
#elif defined(_M_IX86)
#define KORVANE_CDECL __cdecl
#else
#define KORVANE_CDECL
#endif

// Results the module inspects are bytes: declaring them so makes the caller
// read only the low byte of the register, whatever the library left above it.
typedef std::uint8_t(KORVANE_CDECL* UsbInitializeEntry)(int initializationCode);
typedef void(KORVANE_CDECL* UsbStartEntry)(int kind, int binTicks, int variant, const char* startText);
typedef std::uint8_t(KORVANE_CDECL* UsbUpdateRawdataEntry)(
    float* scalar, std::uint16_t* traceLength, double* rawNumerator, double* rawLagWeight,
    double* rawDenomFirst, double* rawDenomSecond, float* traceFirst, float* traceSecond,
    double* histogramFirst, double* histogramSecond);
typedef void(KORVANE_CDECL* UsbStopEntry)();
typedef void(KORVANE_CDECL* UsbFreeEntry)();

// The same on every platform, so that messages and documentation agree.
constexpr char kInterfaceFileName[] = "Flex02-01DC.dll";

// Returns the floating-point unit to its power-on state: the library may leave
// it with exceptions unmasked or a reduced precision.
void resetFpu();
