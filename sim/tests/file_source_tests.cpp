// Recorded photons through the library's entry points, as korvane drives
// them: the start text that names the file and its channels, the pace, the
// end of the file, and every refusal with its reason (on the error stream and
// in the message file).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "correlation_theory.h"
#include "photon_file.h"
#include "photon_file_writers.h"
#include "photon_source.h"
#include "raw_sum_reference.h"

namespace virtual_correlator_test {
namespace {

// A PT3 recording on channels 1, 2 and (a few photons) 4, 0.2 s long.
std::vector<TaggedPhoton> pt3Recording(std::vector<std::vector<std::int64_t>>& byChannel) {
    virtual_correlator::RandomStream random(31);
    std::vector<TaggedPhoton> photons;
    byChannel.assign(5, {});
    for (std::int64_t t = 0; t < 128'000'000;) {
        const std::uint64_t r = random.next();
        const int channel = r % 32 == 0 ? 4 : 1 + static_cast<int>((r >> 8) % 2);
        photons.push_back({t, channel});
        byChannel[static_cast<std::size_t>(channel)].push_back(t);
        t += 8 * static_cast<std::int64_t>(random.next() % 400);
    }
    return photons;
}

// The library's message file, this test process's own.
const std::string& messageFile() { return VirtualDevice::instance().messageFile(); }

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FileSource : public testing::Test {
  protected:
    void SetUp() override {
        messageFile();
        folder_ = temporaryPath("recorded photons");  // a folder with a blank
        std::filesystem::create_directories(folder_);
        path_ = folder_ + "/run 1.pt3";
        photons_ = pt3Recording(byChannel_);
        writePhotonFile(FileKind::kPt3, path_, photons_);
        end_ = photons_.back().fineTime + 1;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string fileText(const std::string& more = "") const { return "source=file file=\"" + path_ + "\" " + more; }

    // The raw sums of the quad mode's columns for two channels' photons from
    // `from` of the file on, on the measurement's time from 0.
    virtual_correlator::RawSums expectedFrom(int first, int second, std::int64_t from, std::int64_t until) const {
        const std::vector<double> axis = lagAxis(kQuadMode);
        std::vector<virtual_correlator::LagRow> rows;
        for (std::size_t i = 0; i < axis.size(); ++i) {
            rows.push_back({std::llround(channelWidth(axis, i) / kFineBin), std::llround(axis[i] / kFineBin)});
        }
        std::vector<std::vector<std::int64_t>> times(2);
        for (int d = 0; d < 2; ++d) {
            for (std::int64_t t : byChannel_[static_cast<std::size_t>(d == 0 ? first : second)]) {
                if (t >= from) {
                    times[static_cast<std::size_t>(d)].push_back(t - from);
                }
            }
        }
        return virtual_correlator::rawSumsFromDefinition(rows, times, {{0, 0}, {1, 1}, {0, 1}, {1, 0}}, until);
    }

    // The raw sums the quad mode's auto columns must hold for two channels.
    virtual_correlator::RawSums expected(int first, int second, std::int64_t until) const {
        const std::vector<double> axis = lagAxis(kQuadMode);
        std::vector<virtual_correlator::LagRow> rows;
        for (std::size_t i = 0; i < axis.size(); ++i) {
            rows.push_back({std::llround(channelWidth(axis, i) / kFineBin), std::llround(axis[i] / kFineBin)});
        }
        return virtual_correlator::rawSumsFromDefinition(
            rows, {byChannel_[static_cast<std::size_t>(first)], byChannel_[static_cast<std::size_t>(second)]},
            {{0, 0}, {1, 1}, {0, 1}, {1, 0}}, until);
    }

    std::string folder_, path_;
    std::vector<TaggedPhoton> photons_;
    std::vector<std::vector<std::int64_t>> byChannel_;
    std::int64_t end_ = 0;
};

void expectSums(const DeviceReadout& r, const virtual_correlator::RawSums& want) {
    const auto n = static_cast<std::ptrdiff_t>(want.numerator.size());
    EXPECT_EQ(std::vector<double>(r.numerator.begin(), r.numerator.begin() + n), want.numerator);
    EXPECT_EQ(std::vector<double>(r.denomFirst.begin(), r.denomFirst.begin() + n), want.denomFirst);
    EXPECT_EQ(std::vector<double>(r.denomSecond.begin(), r.denomSecond.begin() + n), want.denomSecond);
}

TEST_F(FileSource, FastPaceReplaysTheWholeFileAndFreezesAtItsEnd) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    dev.start(0, 80, 1, fileText("pace=fast"));
    DeviceReadout r;
    for (int i = 0; i < 2000; ++i) {
        r = dev.read();
        ASSERT_TRUE(r.ok);
        if (r.scalar == static_cast<float>(static_cast<double>(end_) * kFineBin)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FLOAT_EQ(r.scalar, static_cast<float>(static_cast<double>(end_) * kFineBin)) << "the file's own time";
    expectSums(r, expected(1, 2, end_));  // the two lowest channels
    const DeviceReadout later = dev.read();
    EXPECT_EQ(later.numerator, r.numerator) << "frozen at the end of the file";
    dev.stop();
    EXPECT_EQ(dev.read().numerator, r.numerator);
}

TEST_F(FileSource, DetectorsNameTheChannelsInTheirOrder) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    dev.start(0, 80, 1, fileText("detectors=4,1 clock=virtual step=1"));
    const DeviceReadout r = dev.read();
    ASSERT_TRUE(r.ok);
    EXPECT_FLOAT_EQ(r.scalar, static_cast<float>(static_cast<double>(end_) * kFineBin)) << "the file ended first";
    expectSums(r, expected(4, 1, end_));
}

TEST_F(FileSource, VirtualClockReplaysOneStepPerReadout) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    dev.start(0, 80, 1, fileText("clock=virtual step=0.05"));
    const DeviceReadout first = dev.read();
    ASSERT_TRUE(first.ok);
    EXPECT_FLOAT_EQ(first.scalar, 0.05f);
    expectSums(first, expected(1, 2, 32'000'000));
    EXPECT_FLOAT_EQ(dev.read().scalar, 0.1f);
}

TEST_F(FileSource, WallClockReplaysAtTheRecordedPace) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kSingleMode.initializationCode), 1);
    const auto started = std::chrono::steady_clock::now();
    dev.start(0, 80, 1, fileText());
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    DeviceReadout r = dev.read();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    while (r.ok && r.scalar == 0 && wall < 0.08 * kTimingSlowdown) {  // slow builds take a while to get going
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        r = dev.read();
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    ASSERT_TRUE(r.ok);
    EXPECT_GT(r.scalar, 0) << "replaying";
    EXPECT_LE(r.scalar, wall + 0.005) << "never ahead of the recording's pace";
    dev.stop();
}

TEST_F(FileSource, TimesRunningBackwardsPastTheFirstRecordsEndTheReplayThereAndSaySo) {
    // More records than the start surveys (4,194,304), the last ones out of order.
    if (kTimingSlowdown > 1) {
        GTEST_SKIP() << "4.3 million records take a minute in this slow build; the others run it";
    }
    std::vector<TaggedPhoton> photons;
    for (std::int64_t i = 0; i < 4'300'000; ++i) {
        photons.push_back({i * 10, static_cast<int>(i % 2)});
    }
    const std::int64_t lastGood = photons[4'250'000].fineTime;
    photons[4'250'001].fineTime = 5;
    const std::string path = folder_ + "/backwards late.photons";
    writePhotonFile(FileKind::kPlainBinary, path, photons);
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kSingleMode.initializationCode), 1);
    dev.start(0, 80, 1, "source=file pace=fast file=\"" + path + "\"");
    DeviceReadout r;
    for (int i = 0; i < 1000; ++i) {
        r = dev.read();
        ASSERT_TRUE(r.ok);
        if (contents(messageFile()).find("replay-ended") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(contents(messageFile()).find("replay-ended reason=\"times run backwards at record"), std::string::npos)
        << contents(messageFile());
    EXPECT_FLOAT_EQ(dev.read().scalar, static_cast<float>(static_cast<double>(lastGood + 1) * kFineBin))
        << "frozen at the last good record";
    dev.release();
}

// A stop while the replay goes through a long stretch of records without a
// detector photon (here 1.5e9 records, 6 GB, of channel 0 at one time) ends
// the threads at once, not once the reader reaches a photon past the slice.
TEST_F(FileSource, AStopAmidALongStretchWithoutDetectorPhotonsReturnsAtOnce) {
    std::vector<unsigned char> bytes = fileBytes(path_);
    std::int64_t announced = 0;
    std::size_t countAt = 0;
    for (std::size_t at = 0; at + 8 <= bytes.size(); ++at) {
        std::int32_t value;
        std::memcpy(&value, &bytes[at], 4);
        // The header's record count, then an image header of no size, then the records.
        if (value > 0 && bytes.size() - at - 8 == 4 * static_cast<std::size_t>(value)) {
            countAt = at;
            announced = value;
        }
    }
    ASSERT_GT(announced, 0) << "the PT3 header's record count";
    const std::int64_t stretch = 1'500'000'000;
    const std::int32_t total = static_cast<std::int32_t>(announced + 1 + stretch);
    std::memcpy(&bytes[countAt], &total, 4);
    const std::uint32_t overflow = 0xF0000000u;  // the stretch's time lies after every photon's
    bytes.insert(bytes.end(), reinterpret_cast<const unsigned char*>(&overflow),
                 reinterpret_cast<const unsigned char*>(&overflow) + 4);
    const std::string path = folder_ + "/long stretch.pt3";
    writeBytes(path, bytes);
    // The stretch itself: zero records, a hole in the file that takes no room.
    std::filesystem::resize_file(path, bytes.size() + 4 * static_cast<std::uint64_t>(stretch));

    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    const double allowed = kTimingSlowdown > 1 ? 5.0 : 1.0;  // the fault took several seconds
    for (const char* pace : {"", "pace=fast"}) {
        SCOPED_TRACE(pace);
        dev.start(0, 80, 1, "source=file detectors=1,2 " + std::string(pace) + " file=\"" + path + "\"");
        // Into the stretch, past the 0.2 s of photons: there the measurement
        // time, published between two slices, stays.
        DeviceReadout r;
        float seen = -1;
        auto changed = std::chrono::steady_clock::now();
        for (const auto began = changed;
             std::chrono::steady_clock::now() - began < std::chrono::duration<double>(0.5 * kTimingSlowdown);) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_TRUE((r = dev.read()).ok);
            if (r.scalar != seen) {
                seen = r.scalar;
                changed = std::chrono::steady_clock::now();
            } else if (seen > 0 && std::chrono::steady_clock::now() - changed > std::chrono::milliseconds(300)) {
                break;
            }
        }
        auto before = std::chrono::steady_clock::now();
        dev.stop();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(), allowed);
        ASSERT_TRUE((r = dev.read()).ok);
        EXPECT_GE(r.scalar * 640e6, static_cast<double>(end_ - 1) * (1 - 1e-6)) << "every photon replayed";
        EXPECT_EQ(dev.read().scalar, r.scalar) << "frozen at the stop";
        // Continued, and stopped again; then released amid the stretch.
        dev.start(0, 80, 0, "source=file detectors=1,2 " + std::string(pace) + " file=\"" + path + "\"");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        before = std::chrono::steady_clock::now();
        dev.stop();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(), allowed);
        dev.start(0, 80, 0, "source=file detectors=1,2 " + std::string(pace) + " file=\"" + path + "\"");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        before = std::chrono::steady_clock::now();
        dev.release();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(), allowed);
        ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    }
}

struct RefusedFile {
    const char* name;
    const char* text;  // {} is replaced by the good file's path
    const char* reasonMentions;
};

void PrintTo(const RefusedFile& c, std::ostream* os) { *os << c.name; }

class RefusedFileStart : public FileSource, public testing::WithParamInterface<RefusedFile> {};

TEST_P(RefusedFileStart, StartsNothingAndSaysWhyAlsoInTheMessageFile) {
    std::string text = GetParam().text;
    const auto at = text.find("{}");
    if (at != std::string::npos) {
        text.replace(at, 2, path_);
    }
    const std::string missing = folder_ + "/no such run.pt3";
    const auto m = text.find("{missing}");
    if (m != std::string::npos) {
        text.replace(m, 9, missing);
    }
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kDualMode.initializationCode), 1);
    testing::internal::CaptureStderr();
    dev.start(1, 80, 1, text);
    const std::string reason = testing::internal::GetCapturedStderr();
    EXPECT_NE(reason.find(GetParam().reasonMentions), std::string::npos) << "stderr was: " << reason;
    EXPECT_NE(contents(messageFile()).find(GetParam().reasonMentions), std::string::npos)
        << "message file was: " << contents(messageFile());
    EXPECT_FALSE(dev.read().ok);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFileStart,
    testing::Values(
        RefusedFile{"MissingFile", "source=file file=\"{missing}\"", "does not exist"},
        RefusedFile{"NoFileGiven", "source=file", "needs file=PATH"},
        RefusedFile{"FileWithoutFileSource", "file=\"{}\"", "source=file only"},
        RefusedFile{"UnclosedQuote", "source=file file=\"{}", "double quote is not closed"},
        RefusedFile{"ChannelWithoutPhotons", "source=file file=\"{}\" detectors=1,3", "channel 3 has no photons"},
        RefusedFile{"ChannelTheFormatLacks", "source=file file=\"{}\" detectors=1,15", "PT3 files have no channel 15"},
        RefusedFile{"SameChannelTwice", "source=file file=\"{}\" detectors=2,2", "two different"},
        RefusedFile{"MalformedDetectors", "source=file file=\"{}\" detectors=1", "two channel numbers"},
        RefusedFile{"FastOnTheVirtualClock", "source=file file=\"{}\" pace=fast clock=virtual", "cannot be combined"},
        RefusedFile{"TooManyThreads", "threads=5", "threads must be"},
        RefusedFile{"StartBeyondTheEnd", "source=file file=\"{}\" start=0.5", "beyond the end"},
        RefusedFile{"StartWithoutAFile", "start=1", "source=file only"},
        RefusedFile{"NoDuration", "duration=0", "duration must be"},
        RefusedFile{"PartsOnTheClock", "duration=1 parts=2", "pace=fast and a duration"},
        RefusedFile{"PartsWithoutADuration", "pace=fast parts=2", "pace=fast and a duration"},
        RefusedFile{"PartsNotWhole", "pace=fast duration=1 parts=2.5", "whole number"},
        RefusedFile{"PartsTooShort", "pace=fast duration=1e-5 parts=11", "at least 1e-6 s"}),
    [](const testing::TestParamInfo<RefusedFile>& info) { return std::string(info.param.name); });

// A readout once the measurement has reached `scalar`, or the last one tried.
DeviceReadout readUntil(VirtualDevice& dev, double scalar) {
    DeviceReadout r;
    for (int i = 0; i < 4000; ++i) {
        r = dev.read();
        if (!r.ok || r.scalar >= static_cast<float>(scalar)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return r;
}

TEST_F(FileSource, ConsecutivePartsReplayTheirOwnPhotonsAndAddUpToTheFile) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    // Four parts of 0.05 s: the last one ends with the file, before its duration.
    const std::int64_t part = 32'000'000;
    double total = 0;
    std::vector<std::vector<double>> numerators;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("part " + std::to_string(k));
        const double start = static_cast<double>(k * part) * kFineBin;
        dev.start(0, 80, 1, fileText("pace=fast start=" + std::to_string(start) + " duration=0.05"));
        const std::int64_t length = std::min(part, end_ - k * part);
        const DeviceReadout r = readUntil(dev, static_cast<double>(length) * kFineBin);
        ASSERT_TRUE(r.ok);
        EXPECT_FLOAT_EQ(r.scalar, static_cast<float>(static_cast<double>(length) * kFineBin));
        expectSums(r, expectedFrom(1, 2, k * part, length));
        EXPECT_EQ(dev.read().numerator, r.numerator) << "frozen at the part's end";
        numerators.push_back(r.numerator);
        total += static_cast<double>(length);
        const std::string notes = contents(messageFile());
        EXPECT_EQ(notes.find("\nreplay-ended at=") != std::string::npos, k == 3)
            << "only the last part meets the end of the file: " << notes;
        dev.stop();
    }
    EXPECT_EQ(total, static_cast<double>(end_)) << "the parts add up to the file";
    for (std::size_t a = 0; a < numerators.size(); ++a) {
        for (std::size_t b = a + 1; b < numerators.size(); ++b) {
            EXPECT_NE(numerators[a], numerators[b]) << "parts " << a << " and " << b << " hold photons of their own";
        }
    }
}

// Everything a readout returns, to compare two readouts whole.
void expectSameReadout(const DeviceReadout& got, const DeviceReadout& want) {
    EXPECT_EQ(got.scalar, want.scalar);
    EXPECT_EQ(got.numerator, want.numerator);
    EXPECT_EQ(got.lagWeight, want.lagWeight);
    EXPECT_EQ(got.denomFirst, want.denomFirst);
    EXPECT_EQ(got.denomSecond, want.denomSecond);
    EXPECT_EQ(got.traceLength, want.traceLength);
    EXPECT_EQ(got.traceFirst, want.traceFirst);
    EXPECT_EQ(got.traceSecond, want.traceSecond);
    EXPECT_EQ(got.histogram, want.histogram);
}

std::string exactText(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// One start of parts=N, its parts one after another (the feed read on from
// part to part) or side by side, and each readout waits for the part under
// way: it returns each part as a start of that part alone does, through the
// detector model with the part's seed,
// also where rounding to 1.5625 ns lets one part begin a step before the
// last one's end or a step after it (photons every 1 or 2 steps, so such
// a step holds some),
// and to the file's end in the last part.
TEST_F(FileSource, PartsOfOneStartGiveWhatAStartOfEachPartGives) {
    const std::string dense = folder_ + "/dense.bin";
    std::int64_t denseEnd = 0;
    {
        virtual_correlator::RandomStream random(8);
        std::vector<TaggedPhoton> photons;
        for (std::int64_t t = 0; t < 6'400'000; t += 1 + static_cast<std::int64_t>(random.next() % 2)) {
            photons.push_back({t, 1 + static_cast<int>(random.next() % 2)});
        }
        writePhotonFile(FileKind::kPlainBinary, dense, photons);
        denseEnd = photons.back().fineTime + 1;
    }
    struct PartsCase {
        std::string file;
        double start, duration;
        int parts;
        std::string detectors;
        bool overlaps;  // rounding makes some part begin before the last one's end
    };
    const double perSecond = 640e6;  // 1.5625 ns steps
    for (const PartsCase& c : std::vector<PartsCase>{
             {dense, 0.0003003, 0.009123, 11, "", true},           // side by side, a thread each
             {dense, 0.0003003, 0.009123, 11, "threads=1", true},  // one after another, the feed read on
             {dense, 0.0003003, 0.009123, 11, "deadTime=20e-9 afterpulsing=0.05 seed=5", true},
             {dense, 0.0003003, 0.009123, 13, "seed=3 threads=1", false},  // a step between some parts instead
             {path_, 0.0123457, 0.21, 7, "deadTime1=40e-9 seed=18446744073709551614", false},  // past the end
             {path_, 0, static_cast<double>(end_) * kFineBin, 1, "", false},
         }) {
        SCOPED_TRACE(c.file + " " + std::to_string(c.parts) + " parts " + c.detectors);
        VirtualDevice& dev = VirtualDevice::instance();
        ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
        const std::string base = "source=file file=\"" + c.file + "\" pace=fast " + c.detectors;
        const double span = c.duration / c.parts;
        std::vector<DeviceReadout> alone;
        bool overlap = false;
        for (int k = 0; k < c.parts; ++k) {
            std::string text = base;
            const std::size_t seedAt = text.find("seed=");
            if (seedAt != std::string::npos) {
                const std::uint64_t seed = std::stoull(text.substr(seedAt + 5)) + static_cast<std::uint64_t>(k);
                text = text.substr(0, seedAt) + "seed=" + std::to_string(seed);
            }
            const double start = c.start + static_cast<double>(k) * span;
            const std::int64_t startFine = std::llround(start * perSecond), lengthFine = std::llround(span * perSecond);
            overlap = overlap ||
                      startFine + lengthFine > std::llround((c.start + static_cast<double>(k + 1) * span) * perSecond);
            dev.start(0, 80, 1, text + " start=" + exactText(start) + " duration=" + exactText(span));
            const std::int64_t end = c.file == dense ? denseEnd : end_;
            const double length = static_cast<double>(std::min(lengthFine, end - startFine)) * kFineBin;
            ASSERT_TRUE(readUntil(dev, length).ok);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past its last publication
            alone.push_back(dev.read());
            ASSERT_EQ(alone.back().scalar, static_cast<float>(length));
            dev.stop();
        }
        EXPECT_EQ(overlap, c.overlaps);
        dev.start(0, 80, 1,
                  base + " start=" + exactText(c.start) + " duration=" + exactText(c.duration) +
                      " parts=" + std::to_string(c.parts));
        for (int k = 0; k < c.parts; ++k) {
            SCOPED_TRACE("part " + std::to_string(k));
            const DeviceReadout got = dev.read();  // waits for the part's end: no sleep
            ASSERT_TRUE(got.ok);
            expectSameReadout(got, alone[static_cast<std::size_t>(k)]);
        }
        const DeviceReadout last = dev.read();
        EXPECT_EQ(last.numerator, alone.back().numerator) << "the last part stays frozen";
        dev.stop();
    }
}

TEST_F(FileSource, AStartTellsTheFilesFactsInTheMessageFile) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kSingleMode.initializationCode), 1);
    dev.start(0, 80, 1, fileText("clock=virtual step=0.01"));
    ASSERT_TRUE(dev.read().ok);
    std::int64_t shortest[3] = {-1, -1, -1};
    std::vector<std::pair<std::int64_t, int>> both;
    for (int d = 0; d < 2; ++d) {
        const auto& times = byChannel_[static_cast<std::size_t>(d + 1)];
        for (std::size_t i = 1; i < times.size(); ++i) {
            if (shortest[d] < 0 || times[i] - times[i - 1] < shortest[d]) {
                shortest[d] = times[i] - times[i - 1];
            }
        }
        for (std::int64_t t : times) {
            both.push_back({t, d});
        }
    }
    std::sort(both.begin(), both.end());
    for (std::size_t i = 1; i < both.size(); ++i) {
        if (both[i].second != both[i - 1].second &&
            (shortest[2] < 0 || both[i].first - both[i - 1].first < shortest[2])) {
            shortest[2] = both[i].first - both[i - 1].first;
        }
    }
    auto seconds = [](std::int64_t fine) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", static_cast<double>(fine) * kFineBin);
        return std::string(text);
    };
    const std::string notes = contents(messageFile());
    for (const std::string& fact :
         {"end=" + seconds(end_), std::string("cut=0"), "syncPeriod=" + seconds(8) /* 1 / 80 MHz */,
          std::string("detector1=1 detector2=2"), "photons1=" + std::to_string(byChannel_[1].size()),
          "gap1=" + seconds(shortest[0]), "gap2=" + seconds(shortest[1]), "gap12=" + seconds(shortest[2]),
          std::string("format=PT3")}) {
        EXPECT_NE(notes.find(" " + fact), std::string::npos) << fact << " in " << notes;
    }
    dev.stop();
}

TEST_F(FileSource, AFileCutShortReplaysItsWholeRecordsAndSaysSo) {
    std::vector<unsigned char> bytes = fileBytes(path_);
    const std::size_t records = 328 + 208 + 156 + 36, announced = (bytes.size() - records) / 4, keep = announced / 3;
    bytes.resize(records + 4 * keep + 2);
    const std::string cut = folder_ + "/cut short.pt3";
    writeBytes(cut, bytes);
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    testing::internal::CaptureStderr();
    dev.start(0, 80, 1, "source=file pace=fast file=\"" + cut + "\"");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("is cut short: its header announces " + std::to_string(announced) + " records and it holds " +
                        std::to_string(keep)),
              std::string::npos)
        << said;
    // The photons of the records kept, as the reader of the file cut short
    // gives them (its tests hold them against the whole file's).
    std::string reason, problem;
    std::unique_ptr<virtual_correlator::PhotonFile> cutFile = virtual_correlator::PhotonFile::open(cut, reason);
    ASSERT_TRUE(cutFile) << reason;
    std::vector<TaggedPhoton> kept;
    while (cutFile->read(kept, 1 << 16, problem)) {
    }
    const std::int64_t end = cutFile->latestFineTime() + 1;
    cutFile.reset();
    const DeviceReadout r = readUntil(dev, static_cast<double>(end) * kFineBin);
    ASSERT_TRUE(r.ok) << "a file cut short replays";
    EXPECT_FLOAT_EQ(r.scalar, static_cast<float>(static_cast<double>(end) * kFineBin));
    byChannel_.assign(5, {});
    for (const TaggedPhoton& p : kept) {
        byChannel_[static_cast<std::size_t>(p.channel)].push_back(p.fineTime);
    }
    expectSums(r, expected(1, 2, end));
    EXPECT_NE(contents(messageFile()).find("cut=1"), std::string::npos);
    dev.stop();
}

TEST(SimulatedSource, ADurationEndsTheMeasurementThere) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kSingleMode.initializationCode), 1);
    dev.start(0, 80, 1, "source=constant pace=fast duration=0.02 seed=3");
    const DeviceReadout r = readUntil(dev, 0.02);
    ASSERT_TRUE(r.ok);
    EXPECT_FLOAT_EQ(r.scalar, 0.02f);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FLOAT_EQ(dev.read().scalar, 0.02f) << "frozen at the duration";
    dev.stop();
}

TEST_F(FileSource, AContinuingStartWarnsThatItIgnoresANewText) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kSingleMode.initializationCode), 1);
    const std::string text = fileText("clock=virtual step=0.01");
    dev.start(0, 80, 1, text);
    ASSERT_TRUE(dev.read().ok);
    dev.stop();
    testing::internal::CaptureStderr();
    dev.start(0, 80, 0, text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the same text: nothing to say";
    dev.stop();
    testing::internal::CaptureStderr();
    dev.start(0, 80, 0, "source=constant");
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("is not read"), std::string::npos) << warning;
    std::string kept;  // in the record, its backslashes and quotes escaped
    for (char c : text) {
        if (c == '\\' || c == '"') {
            kept += '\\';
        }
        kept += c;
    }
    EXPECT_NE(contents(messageFile()).find("\ncontinued kept=\"" + kept + "\" ignored=\"source=constant\""),
              std::string::npos)
        << contents(messageFile());
    EXPECT_FLOAT_EQ(dev.read().scalar, 0.02f) << "the measurement carries on";
}

}  // namespace
}  // namespace virtual_correlator_test
