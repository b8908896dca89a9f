// Recorded photons through the whole measurement: file, feed, threads and
// publication, against the raw sums from their definition, for every format
// and every way of sharing the work among threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "live_measurement.h"
#include "photon_feed.h"
#include "photon_file_writers.h"
#include "raw_sum_reference.h"

namespace virtual_correlator_test {

using namespace virtual_correlator;

struct ReplayCase {
    FileKindInfo kind;
    int lagsPerStage, lags;
    std::vector<ColumnChannels> columns;
    int threads;
};

std::string nameOf(const ReplayCase& c) {
    return std::string(c.kind.name) + "Columns" + std::to_string(c.columns.size()) + "Threads" +
           std::to_string(c.threads);
}

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << nameOf(c); }

namespace {

// Photons of a bursty two-detector recording on the kind's grid, with a
// third, higher channel that is not replayed.
std::vector<TaggedPhoton> recording(const FileKindInfo& kind) {
    RandomStream random(77);
    std::vector<TaggedPhoton> photons;
    const int first = kind.lowestChannel, second = kind.lowestChannel + 1, other = kind.highestChannel;
    std::int64_t t = 0;
    for (int i = 0; i < 60000; ++i) {
        const std::uint64_t r = random.next();
        photons.push_back({t, r % 16 == 0 && other > second ? other : (r >> 8) % 2 ? first : second});
        const std::uint64_t scale = std::uint64_t{1} << (random.next() % 20);
        t += kind.gridFine * static_cast<std::int64_t>(random.next() % 3 == 0 ? 0 : random.next() % scale);
    }
    return photons;
}

RawSnapshot replay(const ReplayCase& c, const std::string& path, Pacing pacing) {
    SampleSettings settings;
    settings.source = SourceKind::kFile;
    settings.file = path;
    std::string reason;
    std::unique_ptr<PhotonFeed> feed = openPhotonFeed(settings, 1, reason);
    EXPECT_TRUE(feed) << reason;
    RawSnapshot out;
    if (!feed) {
        return out;
    }
    LiveMeasurement m({c.lags, c.lagsPerStage, c.columns}, 80, std::move(feed), c.threads);
    m.run(pacing, 640000 * 7);  // steps of 7 ms
    while (!m.ended()) {
        if (pacing == Pacing::kVirtualSteps) {
            m.advance();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    m.stop();
    m.readLatest(out);
    return out;
}

class ReplayedFile : public testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayedFile, GivesTheRawSumsOfItsPhotonsExactly) {
    const ReplayCase& c = GetParam();
    const std::vector<TaggedPhoton> photons = recording(c.kind);
    const std::string path = temporaryPath("replay " + nameOf(c));
    writePhotonFile(c.kind.kind, path, photons);

    std::vector<std::vector<std::int64_t>> byDetector(2);
    for (const TaggedPhoton& p : photons) {
        if (p.channel == c.kind.lowestChannel || p.channel == c.kind.lowestChannel + 1) {
            byDetector[static_cast<std::size_t>(p.channel - c.kind.lowestChannel)].push_back(p.fineTime);
        }
    }
    const std::int64_t end = photons.back().fineTime + 1;  // the file ends with its last record
    const MultiTauCorrelator layout(c.lagsPerStage, c.lags, c.columns);
    const RawSums want = rawSumsFromDefinition(lagRowsOf(layout), byDetector, c.columns, end);

    for (const Pacing pacing : {Pacing::kFast, Pacing::kVirtualSteps}) {
        const RawSnapshot got = replay(c, path, pacing);
        ASSERT_EQ(got.fineTime, end);
        const auto n = static_cast<std::ptrdiff_t>(want.numerator.size());
        const ReadoutRecord& raw = *got.raw;
        EXPECT_EQ(std::vector<double>(raw.numerator, raw.numerator + n), want.numerator);
        EXPECT_EQ(std::vector<double>(raw.denomFirst, raw.denomFirst + n), want.denomFirst);
        EXPECT_EQ(std::vector<double>(raw.denomSecond, raw.denomSecond + n), want.denomSecond);
        EXPECT_EQ(std::vector<double>(raw.lagWeight, raw.lagWeight + c.lags), want.lagWeight);
        double counted = 0;
        for (int d = 0; d < 2; ++d) {
            for (std::size_t j = 1; j < kHistogramBins; ++j) {
                counted += static_cast<double>(j) * raw.histogram[d][j];
            }
        }
        EXPECT_LE(counted, static_cast<double>(byDetector[0].size() + byDetector[1].size()));
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// With a detector effect set, the file's photons pass through the detector
// model instead of straight into the slices: a delay of detector 2 shifts
// its counts, which come out merged in time order, each once.
TEST(ReplayedFileThroughDetectors, ShiftsDetector2ByItsDelay) {
    const FileKindInfo& kind = infoOf(FileKind::kPlainBinary);
    const std::vector<TaggedPhoton> photons = recording(kind);
    const std::string path = temporaryPath("replay through detectors");
    writePhotonFile(kind.kind, path, photons);
    SampleSettings settings;
    settings.source = SourceKind::kFile;
    settings.file = path;
    constexpr std::int64_t kDelay = 64;
    settings.detectors.delay2 = static_cast<double>(kDelay) / kFineStepsPerSecond;
    std::string reason;
    std::unique_ptr<PhotonFeed> feed = openPhotonFeed(settings, 1, reason);
    ASSERT_TRUE(feed) << reason;
    std::vector<Photon> got;
    std::int64_t end = 0;
    for (std::int64_t t = 100000; !feed->finished(); t += 100000) {
        end = feed->emitUntil(t, got);
    }

    std::vector<Photon> first, second, want;
    for (const TaggedPhoton& p : photons) {
        if (p.channel == 0) {
            first.push_back({p.fineTime, 0});
        }
        if (p.channel == 1 && p.fineTime + kDelay < end) {
            second.push_back({p.fineTime + kDelay, 1});
        }
    }
    std::merge(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(want),
               [](const Photon& a, const Photon& b) { return a.fineTime < b.fineTime; });
    ASSERT_EQ(end, photons.back().fineTime + 1);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_TRUE(got[i].fineTime == want[i].fineTime && got[i].detector == want[i].detector)
            << "count " << i << " at " << got[i].fineTime << " on detector " << got[i].detector;
    }
    feed.reset();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::vector<ReplayCase> replayCases() {
    const std::vector<ColumnChannels> quad{{0, 0}, {1, 1}, {0, 1}, {1, 0}}, dual{{0, 1}, {1, 0}}, single{{0, 0}};
    std::vector<ReplayCase> cases;
    int i = 0;
    for (const FileKindInfo& kind : allFileKinds()) {
        // Every format once, the layouts and thread counts taking turns.
        switch (i++ % 4) {
            case 0: cases.push_back({kind, 8, 288, quad, 4}); break;
            case 1: cases.push_back({kind, 16, 624, dual, 2}); break;
            case 2: cases.push_back({kind, 32, 1120, single, 1}); break;
            default: cases.push_back({kind, 8, 288, quad, 3}); break;
        }
    }
    return cases;
}

// The threads take turns on runs of time only where runs are short beside
// the measurement: at high rates. There, every readout of a seeded sample on
// the virtual clock is the same to the bit with four threads as with one,
// readouts on a run's end and inside runs alike.
TEST(ThreadsTakingTurns, GiveEveryReadoutAsOneThreadDoes) {
    SampleSettings s;
    s.brightness = 2.5e6;  // N = 2: 5 MHz per detector, with the background
    s.pace = PaceKind::kClock;
    const std::vector<ColumnChannels> quad{{0, 0}, {1, 1}, {0, 1}, {1, 0}};
    std::vector<std::vector<double>> numerators[2];
    for (const int threads : {1, 4}) {
        std::string reason;
        LiveMeasurement m({288, 8, quad}, 80, openPhotonFeed(s, 4242, reason), threads);
        ASSERT_TRUE(reason.empty()) << reason;
        m.run(Pacing::kVirtualSteps, 640000 * 3 + 1234);  // 3 ms and a bit: runs end inside steps
        RawSnapshot got;
        for (int step = 0; step < 12; ++step) {
            m.advance();
            m.readLatest(got);
            const ReadoutRecord& raw = *got.raw;
            std::vector<double> all(std::begin(raw.numerator), std::end(raw.numerator));
            all.insert(all.end(), std::begin(raw.denomFirst), std::end(raw.denomFirst));
            all.insert(all.end(), std::begin(raw.denomSecond), std::end(raw.denomSecond));
            all.insert(all.end(), std::begin(raw.lagWeight), std::end(raw.lagWeight));
            numerators[threads == 1 ? 0 : 1].push_back(all);
        }
        m.stop();
    }
    ASSERT_EQ(numerators[0].size(), numerators[1].size());
    for (std::size_t i = 0; i < numerators[0].size(); ++i) {
        EXPECT_EQ(numerators[1][i], numerators[0][i]) << "readout " << i;
    }
}

// On two threads the feed thread takes runs too whenever the worker has
// runs enough in hand: in every mode and kind, every readout on the virtual
// clock, and a fast replay of a file to its end (where the feed runs far
// ahead and takes many runs), are the same to the bit as on one thread.
struct TwoThreadLayout {
    const char* name;
    int lagsPerStage, lags;
    std::vector<ColumnChannels> columns;
};

const std::vector<TwoThreadLayout> kTwoThreadLayouts = {
    {"single auto", 32, 1120, {{0, 0}}},
    {"single cross", 32, 1120, {{0, 1}}},
    {"dual auto", 16, 624, {{0, 0}, {1, 1}}},
    {"dual cross", 16, 624, {{0, 1}, {1, 0}}},
    {"quad auto", 8, 288, {{0, 0}, {1, 1}, {0, 1}, {1, 0}}},
    {"quad cross", 8, 288, {{0, 1}, {1, 0}, {0, 0}, {1, 1}}},
};

std::vector<double> allSums(const RawSnapshot& got) {
    const ReadoutRecord& raw = *got.raw;
    std::vector<double> all(std::begin(raw.numerator), std::end(raw.numerator));
    all.insert(all.end(), std::begin(raw.denomFirst), std::end(raw.denomFirst));
    all.insert(all.end(), std::begin(raw.denomSecond), std::end(raw.denomSecond));
    all.insert(all.end(), std::begin(raw.lagWeight), std::end(raw.lagWeight));
    all.push_back(static_cast<double>(got.fineTime));
    return all;
}

TEST(FeedThreadTakingRuns, GivesEveryReadoutAsOneThreadDoesInEveryMode) {
    SampleSettings s;
    s.brightness = 4.5e6;  // N = 2: 10 MHz per detector, with the background
    s.background[0] = s.background[1] = 1e6;
    s.pace = PaceKind::kClock;
    for (const TwoThreadLayout& l : kTwoThreadLayouts) {
        std::vector<std::vector<double>> readouts[2];
        for (const int threads : {1, 2}) {
            std::string reason;
            LiveMeasurement m({l.lags, l.lagsPerStage, l.columns}, 80, openPhotonFeed(s, 99, reason), threads);
            ASSERT_TRUE(reason.empty()) << reason;
            ASSERT_EQ(m.threadCount(), threads);
            // Steps of many runs: the worker has two in hand before the
            // step's photons are all out, and the feed thread takes the next.
            m.run(Pacing::kVirtualSteps, 640000 * 20 + 1234);
            RawSnapshot got;
            for (int step = 0; step < 5; ++step) {
                m.advance();
                m.readLatest(got);
                readouts[threads - 1].push_back(allSums(got));
            }
            m.stop();
        }
        ASSERT_EQ(readouts[0].size(), readouts[1].size());
        for (std::size_t i = 0; i < readouts[0].size(); ++i) {
            EXPECT_EQ(readouts[1][i], readouts[0][i]) << l.name << ", readout " << i;
        }
    }
}

TEST(FeedThreadTakingRuns, GivesTheSumsOfAFastReplayAsOneThreadDoesInEveryMode) {
    SampleSettings sample;
    sample.brightness = 4.5e6;
    sample.background[0] = sample.background[1] = 1e6;
    PhotonSource source(sample, 5);
    std::vector<Photon> emitted;
    source.emitUntil(640000 * 60, emitted);  // 60 ms, about 1.2 million photons
    std::vector<TaggedPhoton> photons;
    for (const Photon& p : emitted) {
        photons.push_back({p.fineTime, p.detector});
    }
    const std::string path = temporaryPath("two threads");
    writePhotonFile(FileKind::kPlainBinary, path, photons);
    for (const TwoThreadLayout& l : kTwoThreadLayouts) {
        std::vector<double> sums[2];
        for (const int threads : {1, 2}) {
            const ReplayCase c{infoOf(FileKind::kPlainBinary), l.lagsPerStage, l.lags, l.columns, threads};
            sums[threads - 1] = allSums(replay(c, path, Pacing::kFast));
        }
        EXPECT_EQ(sums[1], sums[0]) << l.name;
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReplayedFile, testing::ValuesIn(replayCases()),
                         [](const testing::TestParamInfo<ReplayCase>& info) { return nameOf(info.param); });

}  // namespace
}  // namespace virtual_correlator_test
