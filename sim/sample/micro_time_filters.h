// Lifetime filters on the micro time (fluorescence lifetime correlation
// spectroscopy): every photon of a T3 file weighs, on each of the
// correlator's two input channels, what its detector's filter gives its
// micro-time bin. The correlation of the weighted streams is that of the
// components the filters pick out of the mixed decay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace virtual_correlator {

struct MicroTimeFilters {
    // The weights of a photon of detector d (0 or 1) in micro bin m, on
    // channels 0 and 1: pair[d * bins + m]. Bins at or past `bins` weigh 0.
    struct Pair {
        double channel[2];
    };
    std::vector<Pair> pairs;
    std::size_t bins = 0;
    double step = 0;  // s per micro bin

    MicroTimeFilters() = default;
    // Every weight `value`, `bins` bins (for tests and benchmarks).
    MicroTimeFilters(std::size_t binCount, double value) : pairs(2 * binCount, Pair{{value, value}}), bins(binCount) {}

    double& weight(int detector, int channel, std::size_t bin) {
        return pairs[static_cast<std::size_t>(detector) * bins + bin].channel[channel];
    }
    Pair of(int detector, std::int32_t micro) const {
        const std::size_t m = static_cast<std::size_t>(micro);
        return micro >= 0 && m < bins ? pairs[static_cast<std::size_t>(detector) * bins + m] : Pair{{0, 0}};
    }
};

constexpr std::size_t kMostFilterBins = 65536;

// Reads a filters file (UTF-8 text):
//     virtual-correlator-filters 1
//     step=<seconds per micro-time bin>
//     bins=<N>, 1 .. kMostFilterBins
//     N lines of four numbers: detector 1's weights on channels 1 and 2,
//     then detector 2's
// The step must be `microResolution` (the replayed file's) to 1e-6
// relative. Returns false with `reason` (which names the line) otherwise.
bool readMicroTimeFilters(const std::string& path, double microResolution, MicroTimeFilters& out, std::string& reason);

}  // namespace virtual_correlator
