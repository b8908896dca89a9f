#include "micro_time_gates.h"

#include <climits>

namespace virtual_correlator {

std::size_t keepGatedPhotons(const Photon* in, std::size_t count, const MicroTimeGates& gates, Photon* out) {
    // A micro time m lies in [from, to) when exactly one of m >= from and
    // m >= to holds; in a wrapped window when neither or both do. An open
    // window is one that no micro time reaches the end of.
    std::int32_t from[2], to[2];
    unsigned wrapped[2];
    for (int d = 0; d < 2; ++d) {
        const MicroTimeWindow& w = gates.window[d];
        from[d] = w.open ? INT32_MIN : w.from;
        to[d] = w.open ? INT32_MAX : w.to;
        wrapped[d] = !w.open && w.to < w.from ? 1u : 0u;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Photon p = in[i];
        const int d = p.detector & 1;
        const unsigned keep =
            static_cast<unsigned>(p.microTime >= from[d]) ^ static_cast<unsigned>(p.microTime >= to[d]) ^ wrapped[d];
        out[kept] = p;
        kept += keep;
    }
    return kept;
}

}  // namespace virtual_correlator
