// Builds without the AVX2 kernels (32-bit, other processors): the portable
// kernels alone.
#include "binned_kernels.h"

namespace virtual_correlator {

NarrowMultiplyAdd wideMultiplyAdd(int /*k*/, int /*columns*/) { return nullptr; }

bool wideKernelsBuilt() { return false; }

}  // namespace virtual_correlator
