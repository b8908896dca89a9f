// Lifetime filters (FLCS) beside plain counts, side by side in one run: the
// photons per second of a 30 s pulsed recording replayed in quad mode with
// FLCS filters (the weighted correlator) and without (MultiTauCorrelator),
// on 1 and on 4 threads, the file's start left out; and how far the weighted
// sums of 4 threads, which take turns on runs of time, lie from those of one.
// Usage: virtual_correlator_flcs_benchmark [FOLDER for its files] [rate per detector, Hz]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "live_measurement.h"
#include "photon_feed.h"

using namespace virtual_correlator;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

constexpr double kSeconds = 30;
constexpr double kPeriod = 50e-9, kLifetime = 4e-9, kIrfWidth = 0.1e-9, kScatter = 0.5;

// The pulsed one-colour sample at `rate` per detector, 20 % background of
// which half is scattered light, recorded to `path`.
bool record(const std::string& path, double rate) {
    SampleSettings s;
    s.brightness = 0.8 * rate / s.molecules;
    s.background[0] = s.background[1] = 0.2 * rate;
    s.pulses.on = true;
    s.pulses.period = kPeriod;
    s.pulses.lifetime = s.pulses.labelLifetime[0] = s.pulses.labelLifetime[1] = kLifetime;
    s.pulses.irfWidth = kIrfWidth;
    s.pulses.scatter = kScatter;
    s.duration = kSeconds;
    s.record = path;
    std::string reason;
    std::unique_ptr<PhotonFeed> feed = openPhotonFeed(s, 17, reason);
    if (!feed) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return false;
    }
    std::vector<Photon> photons;
    for (std::int64_t t = 0; !feed->finished();) {
        t += 6'400'000;
        photons.clear();
        feed->emitUntil(t, photons);
    }
    return feed->problem().empty();
}

// FLCS filters of two components, fluorescence (an exponential decay after
// the pulse) and scattered light (the instrument's response), from the
// file's own decay on each detector: F = (M' D^-1 M)^-1 M' D^-1, M the two
// patterns as columns, D the decay's counts per bin.
bool writeFilters(const std::string& photonFile, const std::string& path) {
    std::string reason;
    const auto file = PhotonFile::open(photonFile, reason);
    if (!file) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return false;
    }
    const double step = file->microResolution();
    const std::size_t bins = static_cast<std::size_t>(std::llround(file->syncPeriod() / step));
    std::vector<double> decay[2] = {std::vector<double>(bins), std::vector<double>(bins)};
    std::vector<Photon> room(1 << 14);
    for (bool more = true; more;) {
        const std::size_t n = file->readDetectors(room.data(), room.size(), 0, 1, more, reason);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t m = static_cast<std::size_t>(room[i].microTime);
            if (m < bins) {
                decay[room[i].detector][m] += 1;
            }
        }
    }
    std::vector<double> pattern[2] = {std::vector<double>(bins), std::vector<double>(bins)};
    double sums[2] = {0, 0};
    for (std::size_t m = 0; m < bins; ++m) {
        const double t = (static_cast<double>(m) + 0.5) * step;
        const double wrapped = std::min(t, static_cast<double>(bins) * step - t);
        pattern[0][m] = std::exp(-t / kLifetime);
        pattern[1][m] = std::exp(-0.5 * wrapped * wrapped / (kIrfWidth * kIrfWidth));
        sums[0] += pattern[0][m];
        sums[1] += pattern[1][m];
    }
    std::vector<double> weights[2][2];
    for (int d = 0; d < 2; ++d) {
        double a[2][2] = {{0, 0}, {0, 0}};  // M' D^-1 M
        for (std::size_t m = 0; m < bins; ++m) {
            const double inverse = 1 / std::max(decay[d][m], 1.0);
            for (int i = 0; i < 2; ++i) {
                for (int j = 0; j < 2; ++j) {
                    a[i][j] += pattern[i][m] / sums[i] * pattern[j][m] / sums[j] * inverse;
                }
            }
        }
        const double det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
        const double inv[2][2] = {{a[1][1] / det, -a[0][1] / det}, {-a[1][0] / det, a[0][0] / det}};
        for (int c = 0; c < 2; ++c) {
            weights[d][c].resize(bins);
            for (std::size_t m = 0; m < bins; ++m) {
                const double inverse = 1 / std::max(decay[d][m], 1.0);
                weights[d][c][m] =
                    (inv[c][0] * pattern[0][m] / sums[0] + inv[c][1] * pattern[1][m] / sums[1]) * inverse;
            }
        }
    }
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        return false;
    }
    std::fprintf(out, "virtual-correlator-filters 1\nstep=%.17g\nbins=%zu\n", step, bins);
    for (std::size_t m = 0; m < bins; ++m) {
        std::fprintf(out, "%.17g %.17g %.17g %.17g\n", weights[0][0][m], weights[0][1][m], weights[1][0][m],
                     weights[1][1][m]);
    }
    return std::fclose(out) == 0;
}

const std::vector<ColumnChannels> kQuad = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};

// Replays the whole file as fast as it goes; the wall time, the start left out.
double replay(const std::string& file, const std::string& filters, int threads, RawSnapshot& result, double& photons) {
    SampleSettings s;
    s.source = SourceKind::kFile;
    s.file = file;
    s.filters = filters;
    std::string reason;
    std::unique_ptr<PhotonFeed> feed = openPhotonFeed(s, 1, reason);
    if (!feed) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        std::exit(1);
    }
    photons = static_cast<double>(feed->fileFacts()->photons[0] + feed->fileFacts()->photons[1]);
    LiveMeasurement live({288, 8, kQuad}, 80, std::move(feed), threads);
    const auto t0 = Clock::now();
    live.run(Pacing::kFast, 0);
    while (!live.ended()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    live.stop();
    const double wall = secondsSince(t0);
    live.readLatest(result);
    return wall;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path() / "virtual_correlator_flcs";
    const double rate = argc > 2 ? std::atof(argv[2]) : 1e6;
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "pulsed.ptu").string(), filters = (folder / "filters.txt").string();
    std::filesystem::remove(file);
    const auto t0 = Clock::now();
    if (!record(file, rate) || !writeFilters(file, filters)) {
        return 1;
    }
    std::printf(
        "FLCS: a %.0f s pulsed recording (%.0f kHz per detector, laserPeriod %.0f ns, lifetime %.0f ns, "
        "scatter %.1f; made in %.1f s), replayed in quad mode, the start left out, best of 3\n",
        kSeconds, rate / 1e3, kPeriod * 1e9, kLifetime * 1e9, kScatter, secondsSince(t0));
    std::printf("%-8s | %22s | %22s | %s\n", "threads", "counts [photons/s]", "FLCS filters [photons/s]",
                "filters / counts");
    RawSnapshot weightedOne, weightedFour, counts;
    double photons = 0;
    for (int threads : {1, 4}) {
        double plain = 1e300, weighted = 1e300;
        for (int run = 0; run < 3; ++run) {
            plain = std::min(plain, replay(file, "", threads, counts, photons));
            weighted =
                std::min(weighted, replay(file, filters, threads, threads == 1 ? weightedOne : weightedFour, photons));
        }
        std::printf("%-8d | %22.3e | %22.3e | %.2f\n", threads, photons / plain, photons / weighted, plain / weighted);
    }
    // The turns add the sums in another order: the same to rounding.
    double largest = 0, scale = 0;
    for (std::size_t i = 0; i < kCorrelationCapacity; ++i) {
        for (const auto& [a, b] : {std::pair{weightedOne.raw->numerator[i], weightedFour.raw->numerator[i]},
                                   std::pair{weightedOne.raw->denomFirst[i], weightedFour.raw->denomFirst[i]},
                                   std::pair{weightedOne.raw->denomSecond[i], weightedFour.raw->denomSecond[i]}}) {
            largest = std::max(largest, std::fabs(a - b));
            scale = std::max(scale, std::fabs(a));
        }
    }
    std::printf("photons: %.0f; FLCS sums of 4 threads against 1: largest difference %.3g (largest sum %.3g)\n",
                photons, largest, scale);
    std::filesystem::remove_all(folder);
    return 0;
}
