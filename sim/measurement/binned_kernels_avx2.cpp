// The binned stages' 8-wide kernels, compiled for AVX2 (this file alone) in
// 64-bit x86 builds and used only where the processor has it. Multiplies and
// adds stay apart (no fused multiply-add), as in the portable kernels.
#include "binned_kernels.h"

namespace virtual_correlator {
namespace {

void wide32x1(const NarrowRun& run) { multiplyAddRun<32, 1, 8>(run); }
void wide16x2(const NarrowRun& run) { multiplyAddRun<16, 2, 8>(run); }
void wide8x4(const NarrowRun& run) { multiplyAddRun<8, 4, 8>(run); }

}  // namespace

bool wideKernelsBuilt() { return true; }

NarrowMultiplyAdd wideMultiplyAdd(int k, int columns) {
    if (!__builtin_cpu_supports("avx2")) {
        return nullptr;
    }
    if (k == 32 && columns == 1) {
        return &wide32x1;
    }
    if (k == 16 && columns == 2) {
        return &wide16x2;
    }
    if (k == 8 && columns == 4) {
        return &wide8x4;
    }
    return nullptr;
}

}  // namespace virtual_correlator
