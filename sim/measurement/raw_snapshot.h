// What a readout of the measurement copies: the sums of one publication.
#pragma once

#include <cstdint>
#include <memory>

#include "interface/vendor_contract.h"

namespace virtual_correlator {

// Everything one readout returns, in the vendor contract's record (its scalar
// is the readout's to set), and the measurement time the sums are complete
// to. The record is held on the heap, so that a publication swaps it in place
// of copying it; a copy of the snapshot copies the record.
struct RawSnapshot {
    std::unique_ptr<ReadoutRecord> raw = std::make_unique<ReadoutRecord>();
    std::int64_t fineTime = 0;

    RawSnapshot() = default;
    RawSnapshot(const RawSnapshot& other)
        : raw(std::make_unique<ReadoutRecord>(*other.raw)), fineTime(other.fineTime) {}
    RawSnapshot& operator=(const RawSnapshot& other) {
        *raw = *other.raw;
        fineTime = other.fineTime;
        return *this;
    }
    RawSnapshot(RawSnapshot&&) noexcept = default;
    RawSnapshot& operator=(RawSnapshot&&) noexcept = default;
};

}  // namespace virtual_correlator
