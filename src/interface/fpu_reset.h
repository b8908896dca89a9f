// The floating-point reset the module runs after every call into the vendor
// library and at the start of the numeric conversions.
#pragma once

// Returns the floating-point unit to its power-on state: the library may leave
// it with exceptions unmasked or a reduced precision.
void resetFpu();

#if defined(__i386__)
// resetFpu's x87 reset and the SSE unit's control (MXCSR) to its power-on
// state (all exceptions masked, round to nearest), in one step: for
// korvane_helper32.exe, whose vendor library may leave either unit disturbed
// and whose own code is checked to hold no floating-point instruction but
// these. A 64-bit build's resetFpu covers both units already.
inline void resetFpuAndSse() {
    const unsigned int powerOnMxcsr = 0x1F80;
    __asm__ __volatile__("fninit\n\tldmxcsr %0" : : "m"(powerOnMxcsr));
}
#endif
