#include "interface/fpu_reset.h"

#include <fenv.h>

void resetFpu() {
#if defined(__i386__)
    __asm__ __volatile__("fninit");
#elif defined(_M_IX86)
    __asm { fninit }
#else
    // A 64-bit build: its doubles live in SSE registers, so the default
    // environment of both units is what counts.
    fesetenv(FE_DFL_ENV);
#endif
}
