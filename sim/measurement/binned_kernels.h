// The binned stages' multiply-add over a run of bins, the inner loop of the
// correlation: for every bin of the run and every column, the delayed
// channel's count times the direct channel's counts of the 2k bins before it,
// added to the column's k float sums (lags k+1 .. 2k of the stage). The sums
// are of whole numbers below 2^24 (kNarrowCountLimit^2 times the bins between
// two flushes), exact in floats whatever the order, so every width of vector
// gives the same sums to the bit.
//
// The portable kernels run 4 lags to a vector; on x86-64 Linux a kernel
// compiled for AVX2 in a file of its own (binned_kernels_avx2.cpp) runs 8,
// chosen at run time when the processor has AVX2 (binned_kernels_none.cpp
// elsewhere).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace virtual_correlator {

// A bin of a binned stage and its photons on each detector.
struct BinCount {
    std::int64_t bin;
    std::int64_t weight[2];
};

constexpr int kKernelMostLags = 32;  // lags per stage
constexpr int kKernelMostColumns = 4;

// One run of bins: their counts already stored at bin - base in `counts`.
struct NarrowRun {
    float (*products)[kKernelMostLags];  // [column][lag - k - 1]
    const float* counts[2];              // per detector, from `base` on
    const BinCount* bins;
    std::size_t count;
    std::int64_t base;
    const int* direct;   // per column: the detector counted first ...
    const int* delayed;  // ... and the one k+1 .. 2k bins later
};

using NarrowMultiplyAdd = void (*)(const NarrowRun& run);

// The 8-wide kernel for k lags a stage and `columns` columns, or null when
// the build or the processor has no AVX2 or there is none for that layout.
NarrowMultiplyAdd wideMultiplyAdd(int k, int columns);

// Whether this build holds the 8-wide kernels at all (64-bit x86 Linux).
bool wideKernelsBuilt();

// The kernel of `width` floats to a vector, for a fixed layout (k a multiple
// of width). Internal to each file that uses it, so that a file compiled for
// AVX2 shares no function with the others.
namespace {

template <int width>
struct FloatVector;
template <>
struct FloatVector<4> {
    using Type = float __attribute__((vector_size(16)));
};
template <>
struct FloatVector<8> {
    using Type = float __attribute__((vector_size(32)));
};

template <int k, int columns, int width>
inline void multiplyAddRun(const NarrowRun& run) {
    using Floats = typename FloatVector<width>::Type;
    constexpr int kVectors = k / width;
    constexpr int kWindow = 2 * k;
    // No call and no rare case inside, so that the sums stay in registers
    // over the whole run.
    Floats sums[columns][kVectors];
    for (int c = 0; c < columns; ++c) {
        for (int v = 0; v < kVectors; ++v) {
            std::memcpy(&sums[c][v], run.products[c] + width * v, sizeof(Floats));
        }
    }
    int direct[columns], delayed[columns];
    for (int c = 0; c < columns; ++c) {
        direct[c] = run.direct[c];
        delayed[c] = run.delayed[c];
    }
    for (std::size_t i = 0; i < run.count; ++i) {
        const std::int64_t at = run.bins[i].bin - run.base;
        for (int c = 0; c < columns; ++c) {
            // Lag 2k first.
            const float* from = run.counts[direct[c]] + (at - kWindow);
            const float w = run.counts[delayed[c]][at];
            Floats ws;
            for (int l = 0; l < width; ++l) {
                ws[l] = w;
            }
            for (int v = 0; v < kVectors; ++v) {
                Floats counted;
                std::memcpy(&counted, from + width * v, sizeof counted);
                sums[c][v] += counted * ws;
            }
        }
    }
    for (int c = 0; c < columns; ++c) {
        for (int v = 0; v < kVectors; ++v) {
            std::memcpy(run.products[c] + width * v, &sums[c][v], sizeof(Floats));
        }
    }
}

}  // namespace

}  // namespace virtual_correlator
