// Writes a simulated two-detector recording as a PT3 file and in the plain
// binary layout, replays the PT3 file through the virtual correlator's
// measurement in quad mode, and writes the normalised G of its four columns as
// korvane computes it. compare_with_references.py then holds that G against
// python3-multipletau (on the same photons, binned) and pycorrfit (which reads
// and correlates the PT3 file itself).
// Usage: replay_for_references FOLDER
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "correlation_theory.h"
#include "live_measurement.h"
#include "photon_feed.h"
#include "photon_file_writers.h"

using namespace virtual_correlator;
using namespace virtual_correlator_test;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: replay_for_references FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const double seconds = 4;
    SampleSettings sample;
    sample.molecules = 1;
    sample.diffusionTime = 50e-6;
    sample.brightness = 150e3;
    sample.background[0] = sample.background[1] = 5e3;
    PhotonSource source(sample, 2026);
    std::vector<Photon> emitted;
    const std::int64_t end = std::llround(seconds * kFineStepsPerSecond);
    source.emitUntil(end, emitted);
    // PT3 photons at their sync of 12.5 ns and their micro time; channels 1
    // and 2 as a PicoHarp numbers them.
    std::vector<TaggedPhoton> photons;
    for (const Photon& p : emitted) {
        photons.push_back({p.fineTime, p.detector + 1});
    }
    writePhotonFile(FileKind::kPt3, folder + "/photons.pt3", photons);
    writePhotonFile(FileKind::kPlainBinary, folder + "/photons.bin", photons);

    SampleSettings replay;
    replay.source = SourceKind::kFile;
    replay.file = folder + "/photons.pt3";
    std::string reason;
    std::unique_ptr<PhotonFeed> feed = openPhotonFeed(replay, 1, reason);
    if (!feed) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return 1;
    }
    const CorrelatorMode& mode = kQuadMode;
    LiveMeasurement m({mode.lags, mode.lagsPerStage, {{0, 0}, {1, 1}, {0, 1}, {1, 0}}}, 80, std::move(feed), 4);
    m.run(Pacing::kFast, 0);
    while (!m.ended()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m.stop();
    RawSnapshot s;
    m.readLatest(s);

    DeviceReadout r;
    r.numerator.assign(std::begin(s.raw->numerator), std::end(s.raw->numerator));
    r.lagWeight.assign(std::begin(s.raw->lagWeight), std::end(s.raw->lagWeight));
    r.denomFirst.assign(std::begin(s.raw->denomFirst), std::end(s.raw->denomFirst));
    r.denomSecond.assign(std::begin(s.raw->denomSecond), std::end(s.raw->denomSecond));
    const std::vector<double> axis = lagAxis(mode);
    FILE* out = std::fopen((folder + "/korvane_g.csv").c_str(), "w");
    if (!out) {
        return 1;
    }
    std::fprintf(out, "# tau [s], G of ch1xch1, ch2xch2, ch1xch2, ch2xch1 (tends to 1); %zu photons, %.6f s\n",
                 photons.size(), static_cast<double>(s.fineTime) / kFineStepsPerSecond);
    for (int i = 0; i < mode.lags; ++i) {
        if (r.lagWeight[static_cast<std::size_t>(i)] == 0) {
            break;
        }
        std::fprintf(out, "%.10g", axis[static_cast<std::size_t>(i)]);
        for (int c = 0; c < 4; ++c) {
            std::fprintf(out, ",%.12g", normalised(r, mode, c, i));
        }
        std::fprintf(out, "\n");
    }
    std::fclose(out);
    std::printf("replayed %zu photons, %.3f s\n", photons.size(),
                static_cast<double>(s.fineTime) / kFineStepsPerSecond);
    return 0;
}
