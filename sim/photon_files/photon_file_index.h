// One pass over a recorded photon file, kept for later replays of the same
// file: where to read on from at every kIndexStep-th record, so a replay that
// begins at a time into the file seeks there instead of decoding everything
// before it, and what the records tell of the instrument: where the file
// ends, how many photons each detector has and the shortest gaps between
// photons (the dead time of the detectors and of the timing electronics),
// and, for a file with micro times, each detector's micro-time histogram.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "photon_file.h"

namespace virtual_correlator {

struct PhotonFileIndex {
    static constexpr std::int64_t kIndexStep = std::int64_t{1} << 16;
    std::vector<ReadPoint> points;  // points[k]: after k * kIndexStep records
    std::int64_t records = 0;       // records read to the end (or to the problem)
    std::int64_t endFine = 0;       // just after the last record read: where a replay ends
    std::string problem;            // why the records cannot be read past `records`; empty at a proper end
    std::int64_t photons[2] = {0, 0};
    // Shortest gap between two photons of detector 1, of detector 2, and
    // between a photon of one and one of the other, in 1.5625 ns bins; -1
    // while there are no two such photons.
    std::int64_t shortestGap[3] = {-1, -1, -1};
    // A T3 file's photons of each detector per micro-time step (the file's
    // own steps), both up to the last step either detector has a photon in;
    // empty for a file without micro times. Steps from kMaxDecaySteps on are
    // left out.
    static constexpr std::int32_t kMaxDecaySteps = std::int32_t{1} << 16;
    std::vector<std::int64_t> decay[2];
};

// Reads `file` from where it stands to its end (or to the first record it
// cannot read), the channels `first` and `second` as detectors 1 and 2.
void indexPhotonFile(PhotonFile& file, int first, int second, PhotonFileIndex& index);

// The point to read on from for the photons from `fine` on: the last one whose
// latest record lies before `fine`.
ReadPoint pointBefore(const PhotonFileIndex& index, std::int64_t fine);

}  // namespace virtual_correlator
