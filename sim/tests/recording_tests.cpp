// The virtual correlator's recordings: what a measurement counted, written as
// PTU, replays to the same readouts to the bit, and its header's settings
// simulate the same photons again; a recording never overwrites anything.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "correlation_theory.h"
#include "photon_feed.h"
#include "photon_file_writers.h"
#include "ptu_recording.h"
#include "recording_checks.h"
#include "sample_settings.h"

namespace virtual_correlator_test {
namespace {

using virtual_correlator::kRecordingSettingsTag;
using virtual_correlator::TaggedPhoton;

struct RecordingCase {
    const char* name;
    std::string settings;
    const char* format;  // the replay's format note
};
void PrintTo(const RecordingCase& c, std::ostream* os) { *os << c.name; }

// The header's settings: the text of the tag that holds them.
std::string recordedSettings(const std::string& path) {
    const std::vector<unsigned char> bytes = fileBytes(path);
    const std::string tag = kRecordingSettingsTag;
    for (std::size_t at = 16; at + 48 <= bytes.size(); at += 48) {
        std::uint64_t length = 0;
        std::memcpy(&length, &bytes[at + 40], 8);
        const bool text = bytes[at + 36] == 0xFF && bytes[at + 37] == 0xFF;  // a type with data after it
        if (std::string(reinterpret_cast<const char*>(&bytes[at])) == tag) {
            return std::string(reinterpret_cast<const char*>(&bytes[at + 48]));
        }
        if (text) {
            at += length;
        }
    }
    return {};
}

class Recording : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(Recording, ReplaysToTheLiveReadoutsAndItsSettingsSimulateThemAgain) {
    const RecordingCase& c = GetParam();
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kDualMode.initializationCode), 1);
    const std::string path = temporaryPath(std::string(c.name) + ".ptu");
    std::filesystem::remove(path);
    // Past the end: the readouts after it show the frozen end.
    const std::vector<DeviceReadout> live = readouts(dev, c.settings + " duration=1.1 record=\"" + path + "\"", 6);
    for (const DeviceReadout& r : live) {
        ASSERT_TRUE(r.ok);
    }
    const std::vector<DeviceReadout> replayed = readouts(dev, "source=file file=\"" + path + "\"", 6);
    expectSameReadouts(live, replayed, "the replay");

    std::string reason;
    const auto file = virtual_correlator::PhotonFile::open(path, reason);
    ASSERT_TRUE(file) << reason;
    EXPECT_EQ(file->formatName(), c.format);

    const std::string settings = recordedSettings(path);
    virtual_correlator::SampleSettings parsed;
    ASSERT_EQ(virtual_correlator::parseSampleSettings(settings.c_str(), parsed), "") << settings;
    EXPECT_NE(settings.find("seed=31"), std::string::npos) << settings;
    expectSameReadouts(live, readouts(dev, settings, 6, true), "the header's settings");
}

INSTANTIATE_TEST_SUITE_P(
    Samples, Recording,
    ::testing::Values(RecordingCase{"continuous", "seed=31 N=1.5 background1=2e3", "generic T2"},
                      RecordingCase{"realDetectors", "seed=31 deadTime=30e-9 afterpulsing=0.05 delay2=-7e-9",
                                    "generic T2"},
                      RecordingCase{"pulsed",
                                    "seed=31 laserPeriod=25e-9 lifetime=3e-9 irfWidth=0.1e-9 scatter=0.3 "
                                    "delay2=11e-9 afterpulsing1=0.05 deadTime2=20e-9",
                                    "generic T3"},
                      RecordingCase{"interleaved",
                                    "seed=31 Ngreen=1 Nred=1 Nboth=0.5 crosstalk=0.1 laserPeriod=50e-9 "
                                    "laser2Delay=25e-9 lifetimeGreen=1e-9 lifetimeRed=4e-9",
                                    "generic T3"}),
    [](const ::testing::TestParamInfo<RecordingCase>& info) { return std::string(info.param.name); });

// A T3 file's gates leave out the photons outside each detector's window as
// the replay reads them: the gated replay is the replay of a file that holds
// only the photons inside (judged here by their micro times, window by
// window), to the bit. Gates on a T2 file, or beyond the sync period, are refused.
TEST(Recording, GatedReplayIsTheReplayOfTheGatedPhotons) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    const std::string path = temporaryPath("gated.ptu"), kept = temporaryPath("gated-kept.ptu");
    std::filesystem::remove(path);
    std::filesystem::remove(kept);
    readouts(dev,
             "seed=3 Ngreen=1 Nred=1 Nboth=1 crosstalk=0.1 laserPeriod=50e-9 laser2Delay=25e-9 scatter=0.5 "
             "duration=1 record=\"" +
                 path + "\"",
             5);
    readouts(dev, "N=1", 1);  // the recording's measurement ends with this start
    // Detector 1 after laser 1; detector 2 from 40 ns past the period's end to 20 ns.
    const double windows[2][2] = {{0.5e-9, 25e-9}, {40e-9, 20e-9}};
    std::string reason;
    auto file = virtual_correlator::PhotonFile::open(path, reason);
    ASSERT_TRUE(file) << reason;
    const double step = file->microResolution();
    ASSERT_GT(step, 0);
    std::vector<virtual_correlator::Photon> room(1 << 14);
    std::vector<TaggedPhoton> inside;
    std::int64_t latest = 0, all = 0;
    for (bool more = true; more;) {
        const std::size_t n = file->readDetectors(room.data(), room.size(), 0, 1, more, reason);
        ASSERT_EQ(reason, "");
        for (std::size_t i = 0; i < n; ++i) {
            const auto& p = room[i];
            const double from = windows[p.detector][0] / step, to = windows[p.detector][1] / step;
            const double m = p.microTime;
            const bool in = from < to ? (m >= std::llround(from) && m < std::llround(to))
                                      : (m >= std::llround(from) || m < std::llround(to));
            if (in) {
                inside.push_back({p.fineTime, p.detector});
            }
            ++all;
        }
        latest = file->latestFineTime();
    }
    inside.push_back({latest, virtual_correlator::kRecordingEndChannel});
    ASSERT_GT(static_cast<double>(inside.size()), 0.2 * static_cast<double>(all));
    ASSERT_LT(static_cast<double>(inside.size()), 0.8 * static_cast<double>(all));
    writePhotonFile(FileKind::kPtuGenericT2, kept, inside);
    const std::string gates = " gate1=0.5e-9,25e-9 gate2=40e-9,20e-9";
    expectSameReadouts(readouts(dev, "source=file detectors=0,1 file=\"" + kept + "\"", 4),
                       readouts(dev, "source=file file=\"" + path + "\"" + gates, 4), "the gated replay");

    for (const auto& [text, refusal] : std::vector<std::pair<std::string, std::string>>{
             {"source=file file=\"" + kept + "\" gate=1e-9,2e-9", "need a T3 file"},
             {"source=file file=\"" + path + "\" gate2=1e-9,60e-9", "reaches beyond the sync period"}}) {
        virtual_correlator::SampleSettings s;
        ASSERT_EQ(virtual_correlator::parseSampleSettings(text.c_str(), s), "");
        EXPECT_FALSE(virtual_correlator::openPhotonFeed(s, 1, reason)) << text;
        EXPECT_NE(reason.find(refusal), std::string::npos) << reason;
    }
}

// Nothing at the path is written to: a file, a link (to a file or to
// nowhere), a pipe.
TEST(Recording, NeverOpensWhatExists) {
    const std::string folder = temporaryPath("refusals");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string existing = folder + "/existing.ptu", link = folder + "/link.ptu",
                      dangling = folder + "/dangling.ptu", pipe = folder + "/pipe.ptu";
    writeBytes(existing, {1, 2, 3});
    std::filesystem::create_symlink(existing, link);
    std::filesystem::create_symlink(folder + "/nowhere.ptu", dangling);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {existing, link, dangling, pipe, folder}) {
        virtual_correlator::SampleSettings s;
        ASSERT_EQ(virtual_correlator::parseSampleSettings(("record=\"" + path + "\"").c_str(), s), "");
        std::string reason;
        EXPECT_FALSE(virtual_correlator::openPhotonFeed(s, 1, reason)) << path;
        EXPECT_NE(reason.find("exists at " + path + " already"), std::string::npos) << reason;
    }
    EXPECT_EQ(fileBytes(existing), (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(folder + "/nowhere.ptu"));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace virtual_correlator_test
