// The raw sums of a multi-tau correlator evaluated from their definition,
// without any of the correlator's shortcuts: the reference that tests and the
// benchmark hold the correlator against. Slow on purpose; meant for checking.
#pragma once

#include <cstdint>
#include <vector>

#include "micro_time_filters.h"
#include "multi_tau_correlator.h"
#include "photon.h"

namespace virtual_correlator {

// One row of a lag axis, both in 1.5625 ns bins: the width of the bins the row
// correlates, and its lag (a whole number of those bins).
struct LagRow {
    std::int64_t binWidth;
    std::int64_t lag;
};

// The rows of a correlator's own layout.
std::vector<LagRow> lagRowsOf(const MultiTauCorrelator& layout);

// Laid out as MultiTauCorrelator::readRawSums writes them: column c, row i at
// c * rows + i; the count of terms once per row.
struct RawSums {
    std::vector<double> numerator, lagWeight, denomFirst, denomSecond;

    RawSums() = default;
    RawSums(std::size_t columns, std::size_t rows);
};

// Every row from its definition at `fineTime`: bin each detector's photons at
// the row's width, keep the complete bins (those ending at or before
// `fineTime`), and over the bin pairs (b, b + m) that both lie among them sum
// n_direct(b) * n_delayed(b + m), count the pairs, and sum the direct counts of
// the first and the delayed counts of the second bins. Rows without a single
// pair have all four sums zero.
// `photonTimes[d]` holds detector d's photon times in non-decreasing order.
RawSums rawSumsFromDefinition(const std::vector<LagRow>& rows,
                              const std::vector<std::vector<std::int64_t>>& photonTimes,
                              const std::vector<ColumnChannels>& columns, std::int64_t fineTime);

// A photon's time and its weight on one input channel.
struct WeightedTime {
    std::int64_t time;
    double weight;
};

// The same with weights: a bin's count on a channel is the sum of its
// photons' weights there. `channelPhotons[ch]` in non-decreasing time order.
RawSums rawSumsFromDefinition(const std::vector<LagRow>& rows,
                              const std::vector<std::vector<WeightedTime>>& channelPhotons,
                              const std::vector<ColumnChannels>& columns, std::int64_t fineTime);

// The photons of both detectors on input channels 0 and 1 with the weights
// the filters give them (every photon on both, zero weights included).
std::vector<std::vector<WeightedTime>> weightedChannels(const std::vector<Photon>& photons,
                                                        const MicroTimeFilters& filters);

}  // namespace virtual_correlator
