// The largest count rate per detector that a measurement on two cores keeps
// up with in real time, per mode and kind, for the simulated sample and for a
// replayed PTU file, beside the 20 MHz per detector wanted. The process pins
// itself to two of the cores it may run on (or keeps the two that taskset
// gave it); the measurement runs on `threads` threads (2 unless told), as
// fast as it goes, at 20 MHz per detector: the rate times the speed
// (measurement seconds per wall second) is where it would just keep up. Each
// figure is the best of `runs` runs: other work on the machine only slows a
// run down. Beside them, how far the simulated sample at 20 MHz per detector
// on the clock (pace=clock) has fallen behind the wall clock after 1 s.
// Usage: virtual_correlator_two_core_benchmark [--threads N] [--runs N] [--row I] [--bare]
//   --row I: only row I (0 .. 5: single auto, single cross, dual auto, ...);
//   --bare: the figures only, "sample file lag" per row (for compare_real_time.sh).
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "live_measurement.h"
#include "photon_feed.h"
#include "photon_file_writers.h"

using namespace virtual_correlator;
using namespace virtual_correlator_test;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kProbeRate = 20e6;  // per detector
constexpr double kGoalRate = 20e6;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Row {
    const char* mode;
    const char* kind;
    int lagsPerStage, lags;
    std::vector<ColumnChannels> columns;
};

const std::vector<Row> kRows = {
    {"single", "auto", 32, 1120, {{0, 0}}},
    {"single", "cross", 32, 1120, {{0, 1}}},
    {"dual", "auto", 16, 624, {{0, 0}, {1, 1}}},
    {"dual", "cross", 16, 624, {{0, 1}, {1, 0}}},
    {"quad", "auto", 8, 288, {{0, 0}, {1, 1}, {0, 1}, {1, 0}}},
    {"quad", "cross", 8, 288, {{0, 1}, {1, 0}, {0, 0}, {1, 1}}},
};

// The default-shaped sample (N = 2, tauD = 100 us) at `rate` per detector, 10 % background.
SampleSettings sampleAt(double rate) {
    SampleSettings s;
    s.brightness = 0.9 * rate / s.molecules;
    s.background[0] = s.background[1] = 0.1 * rate;
    return s;
}

// Two of the cores this process may run on; false when it may run on fewer.
bool pinToTwoCores(int cores[2]) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return false;
    }
    int found = 0;
    for (int c = CPU_SETSIZE - 1; c >= 0 && found < 2; --c) {  // the last ones: the first are busiest
        if (CPU_ISSET(c, &allowed)) {
            cores[found++] = c;
        }
    }
    if (found < 2) {
        return false;
    }
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(cores[0], &two);
    CPU_SET(cores[1], &two);
    return sched_setaffinity(0, sizeof two, &two) == 0;  // the threads started later inherit it
}

double speedOf(LiveMeasurement& live, double seconds) {
    const auto t0 = Clock::now();
    live.run(Pacing::kFast, 0);
    while (!live.ended() && secondsSince(t0) < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    live.stop();
    return static_cast<double>(live.publishedTime()) / kFineStepsPerSecond / secondsSince(t0);
}

double simulatedRate(const Row& r, int threads) {
    SampleSettings s = sampleAt(kProbeRate);
    s.pace = PaceKind::kFast;
    std::string reason;
    LiveMeasurement live({r.lags, r.lagsPerStage, r.columns}, 80, openPhotonFeed(s, 5, reason), threads);
    return kProbeRate * speedOf(live, 0.6);
}

// On the clock at the goal's rate for `seconds`: how far the published
// measurement time fell behind the wall clock (a few ms when it keeps up:
// publications come every few ms).
double clockLagAtGoal(const Row& r, int threads, double seconds) {
    SampleSettings s = sampleAt(kGoalRate);
    s.pace = PaceKind::kClock;
    std::string reason;
    LiveMeasurement live({r.lags, r.lagsPerStage, r.columns}, 80, openPhotonFeed(s, 5, reason), threads);
    const auto t0 = Clock::now();
    live.run(Pacing::kWallClock, 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double lag = secondsSince(t0) - static_cast<double>(live.publishedTime()) / kFineStepsPerSecond;
    live.stop();
    return lag;
}

double replayedRate(const Row& r, int threads, const std::string& path) {
    SampleSettings s;
    s.source = SourceKind::kFile;
    s.file = path;
    std::string reason;
    std::unique_ptr<PhotonFeed> feed = openPhotonFeed(s, 1, reason);
    if (!feed) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return NAN;
    }
    LiveMeasurement live({r.lags, r.lagsPerStage, r.columns}, 80, std::move(feed), threads);
    return kProbeRate * speedOf(live, 10);
}

}  // namespace

int main(int argc, char** argv) {
    int threads = 2, runs = 3, only = -1;
    bool bare = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--row") == 0 && i + 1 < argc) {
            only = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--bare") == 0) {
            bare = true;
        } else {
            std::fprintf(stderr, "usage: %s [--threads N] [--runs N] [--row I] [--bare]\n", argv[0]);
            return 2;
        }
    }
    int cores[2];
    if (!pinToTwoCores(cores)) {
        std::fprintf(stderr, "cannot pin to two cores\n");
        return 1;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("virtual_correlator_two_cores_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "probe.ptu").string();
    {
        PhotonSource source(sampleAt(kProbeRate), 99);
        std::vector<Photon> emitted;
        source.emitUntil(std::llround(0.3 * kFineStepsPerSecond), emitted);
        std::vector<TaggedPhoton> photons;
        photons.reserve(emitted.size());
        for (const Photon& p : emitted) {
            photons.push_back({p.fineTime, p.detector});
        }
        writePhotonFile(FileKind::kPtuHydraHarpT2, path, photons);
    }
    if (!bare) {
        std::printf(
            "largest rate per detector kept up in real time on cores %d and %d, %d threads [MHz] "
            "(rate x speed at %.0f MHz per detector, best of %d)\n",
            cores[0], cores[1], threads, kProbeRate / 1e6, runs);
        std::printf("%-12s | %16s | %16s | %18s | %s\n", "mode, kind", "simulated sample", "replayed file",
                    "behind clock [ms]", "goal");
    }
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (only >= 0 && static_cast<std::size_t>(only) != i) {
            continue;
        }
        const Row& r = kRows[i];
        double simulated = 0, replayed = 0;
        for (int run = 0; run < runs; ++run) {
            simulated = std::max(simulated, simulatedRate(r, threads));
            replayed = std::max(replayed, replayedRate(r, threads, path));
        }
        const double lag = clockLagAtGoal(r, threads, 1.0);
        if (bare) {
            std::printf("%.2f %.2f %.1f\n", simulated / 1e6, replayed / 1e6, lag * 1e3);
        } else {
            std::printf("%-6s %-5s | %16.1f | %16.1f | %18.1f | %.0f\n", r.mode, r.kind, simulated / 1e6,
                        replayed / 1e6, lag * 1e3, kGoalRate / 1e6);
        }
        std::fflush(stdout);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
