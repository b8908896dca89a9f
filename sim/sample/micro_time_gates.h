// Time gates on the micro time: per detector a window of delays after the
// pulse, the photons outside it left out before they are correlated. A window
// keeps a share of each kind of photon (fluorescence of a label, scattered
// light, dark counts) that its decay decides, so the gated photons are the
// sample's with each kind's brightness scaled by that share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "photon.h"

namespace virtual_correlator {

// Micro times from `from` up to, not including, `to` (micro steps); with `to`
// below `from` the window wraps around the period's end. Open: every photon.
struct MicroTimeWindow {
    bool open = true;
    std::int32_t from = 0;
    std::int32_t to = 0;
    bool holds(std::int32_t micro) const {
        if (open) {
            return true;
        }
        return from <= to ? (micro >= from && micro < to) : (micro >= from || micro < to);
    }
};

struct MicroTimeGates {
    MicroTimeWindow window[2];  // detectors 1 and 2
    bool any() const { return !window[0].open || !window[1].open; }
};

// Writes the photons of in[0 .. count - 1] that their detector's window holds
// to `out` (which may be `in`), in order; returns how many. Every photon is
// written and kept or not without a branch, as the detectors interleave at
// random.
std::size_t keepGatedPhotons(const Photon* in, std::size_t count, const MicroTimeGates& gates, Photon* out);

}  // namespace virtual_correlator
