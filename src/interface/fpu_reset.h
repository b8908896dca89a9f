// The floating-point reset the module runs after every call into the vendor
// library and at the start of the numeric conversions.
#pragma once

// Returns the floating-point unit to its power-on state: the library may leave
// it with exceptions unmasked or a reduced precision.
void resetFpu();

// resetFpu, and on 32-bit x86 the SSE unit's control (MXCSR) to its power-on
// state as well, which a 64-bit build's resetFpu covers already. For
// korvane_helper32.exe, whose vendor library may leave either unit disturbed.
void resetFpuAndSse();
