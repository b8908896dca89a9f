// Writes a recording of the simulated sample as a photon file, for the tests
// of the measurement layer and the benchmarks: the sample and the detectors
// of a start text (the virtual correlator's keys: a dead time or afterpulsing
// is then in the file, as a real instrument records them), its two detectors
// as the format's two lowest channels.
// Usage: write_photon_recording FORMAT PATH SECONDS SEED [SETTINGS [PLAIN]]
//   FORMAT: pt3, ptu-picoharp-t3, ptu-hydraharp-t3, ptu-hydraharp-t2, plain or hdf5
//   PLAIN: also the same photons in the plain binary layout, times as written
//   (T3: on the 1.5625 ns grid, the micro time within the sync)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "detector_model.h"
#include "photon_file_writers.h"
#include "photon_source.h"
#include "sample_settings.h"

using namespace virtual_correlator;
using namespace virtual_correlator_test;

int main(int argc, char** argv) {
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr, "usage: write_photon_recording FORMAT PATH SECONDS SEED [SETTINGS [PLAIN]]\n");
        return 2;
    }
    const struct {
        const char* name;
        FileKind kind;
    } formats[] = {{"pt3", FileKind::kPt3},
                   {"ptu-picoharp-t3", FileKind::kPtuPicoHarpT3},
                   {"ptu-hydraharp-t3", FileKind::kPtuHydraHarpT3},
                   {"ptu-hydraharp-t2", FileKind::kPtuHydraHarpT2},
                   {"plain", FileKind::kPlainBinary},
                   {"hdf5", FileKind::kPhotonHdf5}};
    const FileKindInfo* kind = nullptr;
    for (const auto& f : formats) {
        if (std::strcmp(argv[1], f.name) == 0) {
            kind = &infoOf(f.kind);
        }
    }
    const double seconds = std::atof(argv[3]);
    if (!kind || !(seconds > 0)) {
        std::fprintf(stderr, "write_photon_recording: unknown format '%s' or no positive length\n", argv[1]);
        return 2;
    }
    SampleSettings sample;
    const std::string problem = parseSampleSettings(argc >= 6 ? argv[5] : "", sample);
    if (!problem.empty()) {
        std::fprintf(stderr, "write_photon_recording: %s\n", problem.c_str());
        return 2;
    }
    const std::uint64_t seed = std::strtoull(argv[4], nullptr, 10);
    PhotonSource source(sample, seed);
    std::vector<Photon> emitted;
    const std::int64_t end = static_cast<std::int64_t>(seconds * kFineStepsPerSecond);
    source.emitUntil(end, emitted);
    if (sample.detectors.any()) {
        std::vector<Photon> counted;
        DetectorModel(sample.detectors, seed + 1).process(emitted, end, counted);
        emitted.swap(counted);
    }
    std::vector<TaggedPhoton> photons;
    photons.reserve(emitted.size());
    for (const Photon& p : emitted) {
        photons.push_back({p.fineTime / kind->gridFine * kind->gridFine, kind->lowestChannel + p.detector});
    }
    writePhotonFile(kind->kind, argv[2], photons);
    if (argc == 7) {
        writePhotonFile(FileKind::kPlainBinary, argv[6], photons);
    }
    std::printf("%zu photons\n", photons.size());
    return 0;
}
