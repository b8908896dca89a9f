#include "photon_file_index.h"

#include <algorithm>
#include <memory>

namespace virtual_correlator {

void indexPhotonFile(PhotonFile& file, int first, int second, PhotonFileIndex& index) {
    index = PhotonFileIndex{};
    index.points.push_back(file.readPoint());
    const std::size_t step = static_cast<std::size_t>(PhotonFileIndex::kIndexStep);
    const std::unique_ptr<Photon[]> room = std::make_unique<Photon[]>(step);
    std::int64_t last[2] = {-1, -1};
    const bool microTimes = file.microResolution() > 0;
    std::vector<std::int64_t>* const decay = index.decay;
    bool more = true;
    while (more) {
        std::string problem;
        const std::size_t n = file.readDetectors(room.get(), step, first, second, more, problem);
        for (std::size_t i = 0; i < n; ++i) {
            const Photon& p = room[i];
            const int d = p.detector;
            ++index.photons[d];
            for (int j = 0; j < 2; ++j) {
                // Own detector: the gap to its previous photon; the other: to
                // the latest of the other's, the nearest one before.
                const std::int64_t before = last[j];
                std::int64_t& shortest = index.shortestGap[j == d ? d : 2];
                if (before >= 0 && (shortest < 0 || p.fineTime - before < shortest)) {
                    shortest = p.fineTime - before;
                }
            }
            last[d] = p.fineTime;
            if (microTimes && p.microTime >= 0 && p.microTime < PhotonFileIndex::kMaxDecaySteps) {
                const auto step = static_cast<std::size_t>(p.microTime);
                if (step >= decay[d].size()) {
                    decay[d].resize(step + 1);
                }
                ++decay[d][step];
            }
        }
        index.records = file.readPoint().record;
        if (!problem.empty()) {
            index.problem = problem;
            break;
        }
        if (more) {
            index.points.push_back(file.readPoint());
        }
    }
    index.endFine = file.latestFineTime() + 1;
    if (microTimes) {
        // Both detectors' histograms on the same steps, at least one.
        const std::size_t steps = std::max<std::size_t>({decay[0].size(), decay[1].size(), 1});
        decay[0].resize(steps);
        decay[1].resize(steps);
    }
}

ReadPoint pointBefore(const PhotonFileIndex& index, std::int64_t fine) {
    // Every record after a point is at least as late as the point's latest:
    // the photons before it all lie before `fine`.
    const auto after = std::partition_point(index.points.begin(), index.points.end(),
                                            [fine](const ReadPoint& p) { return p.latest < fine; });
    return after == index.points.begin() ? index.points.front() : *(after - 1);
}

}  // namespace virtual_correlator
