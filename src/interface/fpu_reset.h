// The floating-point reset the module runs after every call into the vendor
// library and at the start of the numeric conversions.
#pragma once

// Returns the floating-point unit to its power-on state: the library may leave
// it with exceptions unmasked or a reduced precision.
void resetFpu();
