// Lifetime filters on a replayed T3 file: the filters file's checks, the
// key's refusals, and the weights tied to the gates and the raw path: weights
// that are a gate's indicator give the gated replay's sums, weights that are
// a detector's own give the ungated replay's, while the trace and the
// histogram stay the real detectors' photons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "correlation_theory.h"
#include "micro_time_filters.h"
#include "micro_time_gates.h"
#include "photon_feed.h"
#include "photon_file_writers.h"
#include "sample_settings.h"

namespace virtual_correlator_test {
namespace {

using virtual_correlator::MicroTimeFilters;
using virtual_correlator::MicroTimeWindow;
using virtual_correlator::readMicroTimeFilters;

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// The file's micro-time step here: 1.5625 ns / 64, as a recording's.
constexpr double kStep = 1.5625e-9 / 64;

TEST(FiltersFile, ReadsTheWeightsOfEveryDetectorAndChannel) {
    const std::string path = temporaryPath("filters-good.txt");
    writeText(path, "virtual-correlator-filters 1\r\nstep=" + number(kStep * (1 + 5e-7)) +
                        "\r\nbins=3\r\n1 -0.5 2.25 0\r\n0 0 0 0\n-1e-3 7 8 9   \n\n");
    MicroTimeFilters f;
    std::string reason;
    ASSERT_TRUE(readMicroTimeFilters(path, kStep, f, reason)) << reason;
    ASSERT_EQ(f.bins, 3u);
    EXPECT_EQ(f.of(0, 0).channel[0], 1);
    EXPECT_EQ(f.of(0, 0).channel[1], -0.5);
    EXPECT_EQ(f.of(1, 0).channel[0], 2.25);
    EXPECT_EQ(f.of(1, 0).channel[1], 0);
    EXPECT_EQ(f.of(0, 2).channel[0], -1e-3);
    EXPECT_EQ(f.of(0, 2).channel[1], 7);
    EXPECT_EQ(f.of(1, 2).channel[0], 8);
    EXPECT_EQ(f.of(1, 2).channel[1], 9);
    EXPECT_EQ(f.of(1, 3).channel[0], 0) << "bins past the table weigh 0";
    EXPECT_EQ(f.of(0, 65535).channel[1], 0);
}

TEST(FiltersFile, RefusesAMalformedFileNamingTheLine) {
    const std::string head = "virtual-correlator-filters 1\nstep=" + number(kStep) + "\n";
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"header", "virtual-correlator-filters 2\nstep=1\nbins=1\n1 1 1 1\n", "line 1: the first line must be"},
        {"no step", "virtual-correlator-filters 1\nbins=1\n1 1 1 1\n", "line 2: needs step="},
        {"another file's step", "virtual-correlator-filters 1\nstep=" + number(kStep * 1.00001) + "\nbins=1\n1 1 1 1\n",
         "line 2: step=2.44143066e-11 s is not the replayed file's micro-time resolution"},
        {"no bins", head + "1 1 1 1\n", "line 3: needs bins=<N>"},
        {"no bins at all", head + "bins=0\n", "line 3: needs bins=<N>, a whole number from 1 to 65536"},
        {"too many bins", head + "bins=65537\n", "line 3: needs bins="},
        {"half a bin", head + "bins=1.5\n", "line 3: needs bins="},
        {"three numbers", head + "bins=2\n1 2 3 4\n1 2 3\n", "line 5: needs four finite numbers"},
        {"not finite", head + "bins=2\n1 2 3 nan\n", "line 4: needs four finite numbers"},
        {"infinite", head + "bins=1\n1 inf 3 4\n", "line 4: needs four finite numbers"},
        {"too large", head + "bins=1\n1 1e999 3 4\n", "line 4: needs four finite numbers"},
        {"a word", head + "bins=1\n1 2 3 4x\n", "line 4: needs four finite numbers"},
        {"five numbers", head + "bins=1\n1 2 3 4 5\n", "line 4: holds more than four numbers"},
        {"short", head + "bins=3\n1 2 3 4\n", "line 5: missing: bins=3 needs that many lines"},
        {"long", head + "bins=1\n1 2 3 4\n5 6 7 8\n", "line 5: more lines than bins=1 announces"},
    };
    for (const auto& c : cases) {
        const std::string path = temporaryPath("filters-bad.txt");
        writeText(path, c.text);
        MicroTimeFilters f;
        std::string reason;
        EXPECT_FALSE(readMicroTimeFilters(path, kStep, f, reason)) << c.name;
        EXPECT_NE(reason.find(c.says), std::string::npos) << c.name << ": " << reason;
        EXPECT_NE(reason.find(path), std::string::npos) << c.name << ": " << reason;
    }
    MicroTimeFilters f;
    std::string reason;
    EXPECT_FALSE(readMicroTimeFilters(temporaryPath("no-such-filters.txt"), kStep, f, reason));
    EXPECT_NE(reason.find("cannot be opened"), std::string::npos) << reason;
}

std::vector<DeviceReadout> readouts(VirtualDevice& dev, const std::string& text, int count) {
    dev.start(0, 80, 1, text + " clock=virtual step=0.25");
    std::vector<DeviceReadout> all;
    for (int i = 0; i < count; ++i) {
        all.push_back(dev.read());
    }
    dev.stop();
    return all;
}

void expectSame(const std::vector<DeviceReadout>& want, const std::vector<DeviceReadout>& got, bool monitors,
                const std::string& what) {
    ASSERT_EQ(want.size(), got.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_TRUE(want[i].ok) << what << " readout " << i;
        ASSERT_TRUE(got[i].ok) << what << " readout " << i;
        if (monitors) {
            EXPECT_EQ(want[i].traceFirst, got[i].traceFirst) << what << " readout " << i;
            EXPECT_EQ(want[i].traceSecond, got[i].traceSecond) << what << " readout " << i;
            EXPECT_EQ(want[i].histogram, got[i].histogram) << what << " readout " << i;
        } else {
            // Whole-number weights: every sum is exact, in any order.
            EXPECT_EQ(want[i].numerator, got[i].numerator) << what << " readout " << i;
            EXPECT_EQ(want[i].lagWeight, got[i].lagWeight) << what << " readout " << i;
            EXPECT_EQ(want[i].denomFirst, got[i].denomFirst) << what << " readout " << i;
            EXPECT_EQ(want[i].denomSecond, got[i].denomSecond) << what << " readout " << i;
        }
    }
}

// A recording of a pulsed two-colour sample replayed in quad mode on four
// threads. Filters that put detector 1 on channel 1 with weight 1 in every
// bin and detector 2 on channel 2 with gate2's indicator are the replay
// gated by gate2 alone, in all four columns (and so channel 1 is the
// ungated replay's); beside gate1 the filters weigh what the gate kept: the
// replay gated by both. The trace and the histogram are the ungated (gated)
// replay's. Passed through the detector model, photons keep their micro
// times.
TEST(LifetimeFilters, WeightsOfAGatesIndicatorAreTheGatedReplay) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    const std::string path = temporaryPath("filtered.ptu"), filters = temporaryPath("filtered-filters.txt");
    std::filesystem::remove(path);
    readouts(dev,
             "seed=5 Ngreen=1 Nred=1 Nboth=1 crosstalk=0.1 laserPeriod=50e-9 laser2Delay=25e-9 scatter=0.5 "
             "duration=1 record=\"" +
                 path + "\"",
             5);
    readouts(dev, "N=1", 1);  // the recording's measurement ends with this start
    std::string reason;
    const auto file = virtual_correlator::PhotonFile::open(path, reason);
    ASSERT_TRUE(file) << reason;
    const double step = file->microResolution();
    const std::size_t bins = static_cast<std::size_t>(std::llround(file->syncPeriod() / step));
    ASSERT_EQ(bins, 2048u);
    const double gate2[2] = {40e-9, 20e-9};  // wraps past the period's end
    MicroTimeWindow w;
    w.open = false;
    w.from = static_cast<std::int32_t>(std::llround(gate2[0] / step));
    w.to = static_cast<std::int32_t>(std::llround(gate2[1] / step));
    std::string text = "virtual-correlator-filters 1\nstep=" + number(step) + "\nbins=" + std::to_string(bins) + "\n";
    for (std::size_t m = 0; m < bins; ++m) {
        text += "1 0 0 " + std::string(w.holds(static_cast<std::int32_t>(m)) ? "1" : "0") + "\n";
    }
    writeText(filters, text);
    const std::string replay = "source=file threads=4 file=\"" + path + "\"";
    const std::string gates = " gate2=" + number(gate2[0]) + "," + number(gate2[1]);
    const auto filtered = readouts(dev, replay + " filters=\"" + filters + "\"", 5);
    expectSame(readouts(dev, replay + gates, 5), filtered, false, "filters against gate2");
    expectSame(readouts(dev, replay, 5), filtered, true, "the trace and histogram against the ungated replay");
    const std::string gate1 = " gate1=0.5e-9,25e-9";
    const auto both = readouts(dev, replay + gate1 + " filters=\"" + filters + "\"", 5);
    const auto gated = readouts(dev, replay + gate1 + gates, 5);
    expectSame(gated, both, false, "gate1 and filters against gate1 and gate2");
    expectSame(readouts(dev, replay + gate1, 5), both, true, "gate1 and filters: trace and histogram");
    // Through the detector model (a dead time shorter than a step: the same
    // photons) every photon keeps its micro time and its weights.
    expectSame(filtered, readouts(dev, replay + " deadTime=1e-12 filters=\"" + filters + "\"", 5), false,
               "filters through the detector model");
    // The filters change the sums: not the ungated replay's.
    EXPECT_NE(readouts(dev, replay, 5).back().numerator, filtered.back().numerator);

    // Refusals, through the start that starts nothing.
    const std::string t2 = temporaryPath("filtered-t2.ptu");
    writePhotonFile(FileKind::kPtuGenericT2, t2, {{100, 0}, {200, 1}, {300, 0}});
    const std::string otherStep = temporaryPath("filtered-other.txt");
    writeText(otherStep, "virtual-correlator-filters 1\nstep=1e-12\nbins=1\n1 1 1 1\n");
    for (const auto& [settings, refusal] : std::vector<std::pair<std::string, std::string>>{
             {"source=file file=\"" + t2 + "\" filters=\"" + filters + "\"", "filters need a T3 file"},
             {replay + " filters=\"" + otherStep + "\"", "the filters were made for another file"},
             {replay + " filters=\"" + temporaryPath("no-such") + "\"", "cannot be opened"}}) {
        virtual_correlator::SampleSettings s;
        ASSERT_EQ(virtual_correlator::parseSampleSettings(settings.c_str(), s), "") << settings;
        EXPECT_FALSE(virtual_correlator::openPhotonFeed(s, 1, reason)) << settings;
        EXPECT_NE(reason.find(refusal), std::string::npos) << reason;
        dev.start(0, 80, 1, settings);
        EXPECT_FALSE(dev.read().ok) << settings;
        dev.stop();
    }
    virtual_correlator::SampleSettings s;
    EXPECT_NE(virtual_correlator::parseSampleSettings(("N=1 filters=\"" + filters + "\"").c_str(), s)
                  .find("filters go with source=file only"),
              std::string::npos);
    EXPECT_NE(virtual_correlator::parseSampleSettings("source=file file=a filters=", s).find("filters needs a path"),
              std::string::npos);
}

}  // namespace
}  // namespace virtual_correlator_test
