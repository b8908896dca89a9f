// The virtual correlator's measurement as a whole, printed side by side:
// 1. photons per second replayed from a PTU file (parsing included) through
//    each mode, beside python3-multipletau on the same photons binned at 1 us
//    and beside the brute-force reference on the same photons;
// 2. the largest rate per detector that keeps up in real time, per mode and
//    kind, with 1, 2 and 4 threads, for a replayed file and for the simulated
//    sample (from the speed at 10 MHz per detector: costs grow with the rate,
//    so rate x speed is where the speed reaches real time), and before them
//    the photons per second that the simulated sample alone generates at
//    10 MHz per detector, beside the 20 million that real time needs;
// 3. the readout latency while a wall-clock measurement runs at 10 MHz per
//    detector;
// 4. the photon thread's feed alone per file format (reading, decoding,
//    picking the two channels): ns per photon at 10 MHz per detector, beside
//    the 50 ns a photon that 20 million photons per second leave the thread.
// Usage: virtual_correlator_replay_benchmark [FOLDER for its files]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "live_measurement.h"
#include "photon_feed.h"
#include "photon_file_writers.h"
#include "raw_sum_reference.h"

using namespace virtual_correlator;
using namespace virtual_correlator_test;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Mode {
    const char* name;
    int lagsPerStage, lags;
    std::vector<ColumnChannels> auto_, cross;
};

const std::vector<Mode> kModes = {
    {"single", 32, 1120, {{0, 0}}, {{0, 1}}},
    {"dual", 16, 624, {{0, 0}, {1, 1}}, {{0, 1}, {1, 0}}},
    {"quad", 8, 288, {{0, 0}, {1, 1}, {0, 1}, {1, 0}}, {{0, 1}, {1, 0}, {0, 0}, {1, 1}}},
};

// The default-shaped sample (N = 2, tauD = 100 us) at `rate` per detector, 10 % background.
SampleSettings sampleAt(double rate) {
    SampleSettings s;
    s.brightness = 0.9 * rate / s.molecules;
    s.background[0] = s.background[1] = 0.1 * rate;
    return s;
}

std::vector<TaggedPhoton> recordingAt(double rate, double seconds) {
    PhotonSource source(sampleAt(rate), 99);
    std::vector<Photon> emitted;
    source.emitUntil(std::llround(seconds * kFineStepsPerSecond), emitted);
    std::vector<TaggedPhoton> photons;
    photons.reserve(emitted.size());
    for (const Photon& p : emitted) {
        photons.push_back({p.fineTime, p.detector});
    }
    return photons;
}

// `gatedShare` > 0: both detectors gated to that first share of a T3 file's
// sync period.
std::unique_ptr<PhotonFeed> fileFeed(const std::string& path, double gatedShare = 0) {
    SampleSettings s;
    s.source = SourceKind::kFile;
    s.file = path;
    std::string reason;
    if (gatedShare > 0) {
        const auto file = PhotonFile::open(path, reason);
        for (int d = 0; d < 2 && file; ++d) {
            s.gated[d] = true;
            s.gate[d][0] = 0;
            s.gate[d][1] = gatedShare * file->syncPeriod();
        }
    }
    std::unique_ptr<PhotonFeed> feed = openPhotonFeed(s, 1, reason);
    if (!feed) {
        std::fprintf(stderr, "%s\n", reason.c_str());
    }
    return feed;
}

// Replays the whole file as fast as it goes; returns the wall time, with the
// start (opening and surveying the file) or without it.
double replayFile(const std::string& path, const Mode& m, const std::vector<ColumnChannels>& columns, int threads,
                  RawSnapshot* result = nullptr, bool withStart = true) {
    auto t0 = Clock::now();
    LiveMeasurement live({m.lags, m.lagsPerStage, columns}, 80, fileFeed(path), threads);
    if (!withStart) {
        t0 = Clock::now();
    }
    live.run(Pacing::kFast, 0);
    while (!live.ended()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    live.stop();
    const double wall = secondsSince(t0);
    if (result) {
        live.readLatest(*result);
    }
    return wall;
}

// Photons per second that the simulated sample alone generates at `rate` per
// detector, in the photon thread's slices of 1 ms; the best of 5 runs of one
// second of measurement (other work on the machine only slows a run down).
double generatedPerSecond(double rate) {
    double best = 0;
    for (int run = 0; run < 5; ++run) {
        PhotonSource source(sampleAt(rate), 7 + static_cast<std::uint64_t>(run));
        std::vector<Photon> slice;
        double photons = 0;
        const auto t0 = Clock::now();
        for (std::int64_t ms = 1; ms <= 1000; ++ms) {
            slice.clear();
            source.emitUntil(ms * std::llround(1e-3 * kFineStepsPerSecond), slice);
            photons += static_cast<double>(slice.size());
        }
        best = std::max(best, photons / secondsSince(t0));
    }
    return best;
}

// Measurement seconds per wall second of the simulated sample, as fast as it goes.
double simulatedSpeed(double rate, const Mode& m, const std::vector<ColumnChannels>& columns, int threads) {
    SampleSettings s = sampleAt(rate);
    s.pace = PaceKind::kFast;
    std::string reason;
    LiveMeasurement live({m.lags, m.lagsPerStage, columns}, 80, openPhotonFeed(s, 5, reason), threads);
    const auto t0 = Clock::now();
    live.run(Pacing::kFast, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    live.stop();
    return static_cast<double>(live.publishedTime()) / kFineStepsPerSecond / secondsSince(t0);
}

// multipletau on the photons binned at 1 us, binning included; seconds.
double multipletauSeconds(const std::string& plainPath, int columns) {
    const std::string script =
        "import sys, time, numpy as np, multipletau\n"
        "raw = np.fromfile(sys.argv[1], dtype=np.uint8)\n"
        "unit = raw[8:16].view('<f8')[0]\n"
        "rec = raw[16:].reshape(-1, 9)\n"
        "t0 = time.perf_counter()\n"
        "t = rec[:, :8].copy().view('<i8').ravel() * unit\n"
        "d = rec[:, 8]\n"
        "n = int(t.max() / 1e-6) + 1\n"
        "x = [np.bincount((t[d == k] / 1e-6).astype(np.int64), minlength=n).astype(float) for k in (0, 1)]\n"
        "pairs = [(0, 0), (1, 1), (0, 1), (1, 0)][:int(sys.argv[2])]\n"
        "for a, b in pairs: multipletau.correlate(x[a], x[b], m=16, deltat=1e-6, normalize=True)\n"
        "print(time.perf_counter() - t0)\n";
    const std::string scriptPath = plainPath + ".py", outPath = plainPath + ".seconds";
    FILE* f = std::fopen(scriptPath.c_str(), "w");
    if (!f) {
        return NAN;
    }
    std::fputs(script.c_str(), f);
    std::fclose(f);
    const std::string command = "/usr/bin/python3 '" + scriptPath + "' '" + plainPath + "' " + std::to_string(columns) +
                                " > '" + outPath + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        return NAN;
    }
    double seconds = NAN;
    f = std::fopen(outPath.c_str(), "r");
    if (f) {
        if (std::fscanf(f, "%lf", &seconds) != 1) {
            seconds = NAN;
        }
        std::fclose(f);
    }
    return seconds;
}

// Nanoseconds per photon through the feed's emitUntil in 1 ms slices into
// room reserved once, as the photon thread calls it; the start (opening and
// surveying the file) left out; best of `runs`. Sets `photons` to the count.
double feedNanosecondsPerPhoton(const std::function<std::unique_ptr<PhotonFeed>()>& open, double seconds, int runs,
                                double& photons) {
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        std::unique_ptr<PhotonFeed> feed = open();
        if (!feed) {
            return NAN;
        }
        std::vector<Photon> out;
        out.reserve(1 << 16);
        const std::int64_t slice = 640000, end = std::llround(seconds * kFineStepsPerSecond);
        std::int64_t count = 0;
        const auto t0 = Clock::now();
        for (std::int64_t t = slice; !feed->finished() && t <= end; t += slice) {
            out.clear();
            feed->emitUntil(t, out);
            count += static_cast<std::int64_t>(out.size());
        }
        best = std::min(best, secondsSince(t0));
        photons = static_cast<double>(count);
    }
    return best / photons * 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path() / "virtual_correlator_bench";
    std::filesystem::create_directories(folder);
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("virtual correlator, whole measurement; %u cores reported by the machine\n\n", cores);

    // 1. Replay throughput beside multipletau and the reference.
    const double rate = 1e6, seconds = 1;
    const std::vector<TaggedPhoton> photons = recordingAt(rate, seconds);
    const std::string ptu = (folder / "replay.ptu").string(), plain = (folder / "replay.bin").string();
    writePhotonFile(FileKind::kPtuHydraHarpT2, ptu, photons);
    writePhotonFile(FileKind::kPlainBinary, plain, photons);
    const double n = static_cast<double>(photons.size());
    std::printf(
        "1. replaying a HydraHarp T2 PTU file: %.0f photons, %.1f s at %.0f kHz per detector "
        "(auto-correlation columns; best of 3)\n",
        n, seconds, rate / 1e3);
    std::printf("%-7s | %14s %14s | %18s | %18s | %s\n", "mode", "1 thread [ph/s]", "4 threads [ph/s]",
                "multipletau [ph/s]", "reference [ph/s]", "raw sums vs reference");
    std::vector<std::vector<std::int64_t>> byDetector(2);
    for (const TaggedPhoton& p : photons) {
        byDetector[static_cast<std::size_t>(p.channel)].push_back(p.fineTime);
    }
    for (const Mode& m : kModes) {
        double one = 1e300, four = 1e300;
        RawSnapshot got;
        for (int run = 0; run < 3; ++run) {
            one = std::min(one, replayFile(ptu, m, m.auto_, 1));
            four = std::min(four, replayFile(ptu, m, m.auto_, 4, &got));
        }
        const double mt = multipletauSeconds(plain, static_cast<int>(m.auto_.size()));
        const auto t0 = Clock::now();
        const MultiTauCorrelator layout(m.lagsPerStage, m.lags, m.auto_);
        const RawSums want = rawSumsFromDefinition(lagRowsOf(layout), byDetector, m.auto_, got.fineTime);
        const double reference = secondsSince(t0);
        bool same = true;
        for (std::size_t i = 0; i < want.numerator.size(); ++i) {
            same = same && want.numerator[i] == got.raw->numerator[i] && want.denomFirst[i] == got.raw->denomFirst[i] &&
                   want.denomSecond[i] == got.raw->denomSecond[i];
        }
        std::printf("%-7s | %14.3e %14.3e | %18.3e | %18.3e | %s\n", m.name, n / one, n / four, n / mt, n / reference,
                    same ? "identical" : "DIFFERENT");
    }
    std::printf(
        "(multipletau: binning at 1 us included, lags from 1 us; the virtual correlator: lags from "
        "1.5625 ns)\n\n");

    // 2. The largest real-time rate.
    const double probe = 10e6, probeSeconds = 0.3;
    const std::string fast = (folder / "probe.ptu").string();
    writePhotonFile(FileKind::kPtuHydraHarpT2, fast, recordingAt(probe, probeSeconds));
    std::printf(
        "2. largest rate per detector that keeps up in real time [MHz] (rate x speed at %.0f MHz per "
        "detector, the start left out; better of 2 runs)\n",
        probe / 1e6);
    const double generated = generatedPerSecond(probe);
    std::printf(
        "simulated sample alone: %.3e photons/s generated at %.0f MHz per detector (%.1f ns a photon, "
        "one thread, best of 5), beside the %.0e/s that real time needs\n",
        generated, probe / 1e6, 1e9 / generated, 2 * probe);
    std::printf("%-12s | %-26s | %-26s\n", "", "replayed PTU file", "simulated sample");
    std::printf("%-12s | %8s %8s %8s | %8s %8s %8s\n", "mode, kind", "1 thread", "2", "4", "1 thread", "2", "4");
    for (const Mode& m : kModes) {
        for (int kind = 0; kind < 2; ++kind) {
            const std::vector<ColumnChannels>& columns = kind == 0 ? m.auto_ : m.cross;
            double file[3], simulated[3];
            const int threads[3] = {1, 2, 4};
            for (int t = 0; t < 3; ++t) {
                // The better of two runs: other work on the machine only slows a run down.
                file[t] = probe * probeSeconds /
                          std::min(replayFile(fast, m, columns, threads[t], nullptr, false),
                                   replayFile(fast, m, columns, threads[t], nullptr, false)) /
                          1e6;
                simulated[t] = probe *
                               std::max(simulatedSpeed(probe, m, columns, threads[t]),
                                        simulatedSpeed(probe, m, columns, threads[t])) /
                               1e6;
            }
            std::printf("%-6s %-5s | %8.1f %8.1f %8.1f | %8.1f %8.1f %8.1f\n", m.name, kind == 0 ? "auto" : "cross",
                        file[0], file[1], file[2], simulated[0], simulated[1], simulated[2]);
        }
    }

    // 3. Readout latency at 10 MHz per detector on the wall clock.
    {
        const Mode& m = kModes[2];
        SampleSettings s = sampleAt(10e6);
        std::string reason;
        LiveMeasurement live({m.lags, m.lagsPerStage, m.auto_}, 80, openPhotonFeed(s, 3, reason), 4);
        const auto started = Clock::now();
        live.run(Pacing::kWallClock, 0);
        RawSnapshot out;
        // Wall time of every readout, and beside the longest the time the
        // reading thread itself ran: far less means it waited (for the lock
        // or for a core the system gave to another thread).
        std::vector<std::pair<double, double>> us;
        const auto threadSeconds = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
        };
        for (int i = 0; i < 2000; ++i) {
            const auto t0 = Clock::now();
            const double cpu0 = threadSeconds();
            live.readLatest(out);
            us.push_back({secondsSince(t0) * 1e6, (threadSeconds() - cpu0) * 1e6});
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        const double measured = static_cast<double>(live.publishedTime()) / kFineStepsPerSecond;
        const double wall = secondsSince(started);
        live.stop();
        std::sort(us.begin(), us.end());
        std::printf(
            "\n3. readout while measuring at 10 MHz per detector, quad mode, 4 threads, wall clock: "
            "median %.1f us, 99th percentile %.1f us, largest %.1f us (of which the reading thread ran "
            "%.1f us) over %zu readouts (measurement time %.2f s of %.2f s wall)\n",
            us[us.size() / 2].first, us[us.size() * 99 / 100].first, us.back().first, us.back().second, us.size(),
            measured, wall);
    }

    // 4. The feed alone per format.
    {
        const double feedRate = 10e6, feedSeconds = 0.2, budget = 1e9 / (2 * feedRate);
        const std::vector<TaggedPhoton> recorded = recordingAt(feedRate, feedSeconds);
        struct Format {
            FileKind kind;
            const char* name;
            std::size_t deflatedChunk;  // Photon-HDF5 in deflated chunks of this many records; 0: contiguous
        };
        std::vector<Format> formats = {{FileKind::kPtuPicoHarpT2, "PTU PicoHarp T2", 0},
                                       {FileKind::kPtuHydraHarpT2, "PTU HydraHarp T2", 0},
                                       {FileKind::kPtuHydraHarpT3, "PTU HydraHarp T3", 0},
                                       {FileKind::kPt3, "PT3 (PicoHarp T3)", 0},
                                       {FileKind::kPlainBinary, "plain binary", 0}};
        for (const FileKindInfo& k : allFileKinds()) {
            if (k.kind == FileKind::kPhotonHdf5) {
                formats.push_back({FileKind::kPhotonHdf5, "Photon-HDF5", 0});
                formats.push_back({FileKind::kPhotonHdf5, "Photon-HDF5 deflated", 1 << 16});
            }
        }
        std::printf(
            "\n4. the photon thread's feed alone at %.0f MHz per detector (reading, decoding and picking "
            "the two channels; 1 ms slices; the start left out; best of 3)\n",
            feedRate / 1e6);
        std::printf("%-20s | %10s | %14s | %22s\n", "source", "photons", "feed [ns/ph]", "budget at 20 M/s [ns/ph]");
        for (const Format& f : formats) {
            // On the format's grid (T3: its sync period), as a recording would be.
            const std::int64_t grid = infoOf(f.kind).gridFine;
            std::vector<TaggedPhoton> photons = recorded;
            for (TaggedPhoton& p : photons) {
                p.fineTime -= p.fineTime % grid;
            }
            const std::string path = (folder / "feed.photons").string();
            if (f.deflatedChunk > 0) {
                writeDeflatedPhotonHdf5(path, photons, f.deflatedChunk);
            } else {
                writePhotonFile(f.kind, path, photons);
            }
            double count = 0;
            const double ns = feedNanosecondsPerPhoton([&] { return fileFeed(path); }, feedSeconds, 3, count);
            std::printf("%-20s | %10.0f | %14.1f | %22.0f\n", f.name, count, ns, budget);
            if (infoOf(f.kind).syncFine > 0) {
                // Gated to the first half of the sync period: per photon read,
                // the cost of the reading and the gate together.
                double kept = 0;
                const double gatedNs =
                    feedNanosecondsPerPhoton([&] { return fileFeed(path, 0.5); }, feedSeconds, 3, kept);
                std::printf("%-20s | %10.0f | %14.1f | %22.0f   (%.0f photons kept)\n", "  gated", count,
                            gatedNs * kept / count, budget, kept);
            }
            std::filesystem::remove(path);
        }
        double count = 0;
        const double ns = feedNanosecondsPerPhoton(
            [&] {
                std::string reason;
                return openPhotonFeed(sampleAt(feedRate), 7, reason);
            },
            feedSeconds, 3, count);
        std::printf("%-20s | %10.0f | %14.1f | %22.0f\n", "simulated sample", count, ns, budget);
        // The same under pulsed excitation: every photon also draws its
        // origin and delay (an exponential, a Gaussian) and is put in its period.
        const double pulsedNs = feedNanosecondsPerPhoton(
            [&] {
                SampleSettings s = sampleAt(feedRate);
                s.pulses.on = true;
                s.pulses.irfWidth = 100e-12;
                s.pulses.scatter = 0.5;
                std::string reason;
                return openPhotonFeed(s, 7, reason);
            },
            feedSeconds, 3, count);
        std::printf("%-20s | %10.0f | %14.1f | %22.0f\n", "  pulsed, 50 ns", count, pulsedNs, budget);
        std::printf("(Photon-HDF5 deflated: chunks of 65536 records, zlib level 6, which the library inflates)\n");
    }
    std::filesystem::remove_all(folder);
    return 0;
}
