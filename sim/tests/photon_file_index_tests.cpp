// The photon files as the replay of a part of them reads them: a file cut
// short gives the whole records it holds, the index of one pass finds where
// a time lies so a replay seeks there, and it measures the shortest gaps
// between photons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "photon_file.h"
#include "photon_file_index.h"
#include "photon_file_writers.h"
#include "photon_source.h"

namespace virtual_correlator_test {
namespace {

using virtual_correlator::Photon;
using virtual_correlator::PhotonFile;
using virtual_correlator::PhotonFileIndex;

// Photons on the kind's two lowest channels and its highest, at random gaps
// of 0 to 2000 grid steps (several in one bin, many overflows).
std::vector<TaggedPhoton> recording(const FileKindInfo& kind, int count) {
    virtual_correlator::RandomStream random(5);
    std::vector<TaggedPhoton> photons;
    const int second = std::min(kind.lowestChannel + 1, kind.highestChannel);
    std::int64_t t = kind.gridFine;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t r = random.next();
        photons.push_back({t, r % 16 == 0 ? kind.highestChannel : r % 2 ? second : kind.lowestChannel});
        t += kind.gridFine * static_cast<std::int64_t>(random.next() % 2001);
    }
    return photons;
}

std::vector<TaggedPhoton> readRecords(PhotonFile& file, std::int64_t records, std::string& problem) {
    std::vector<TaggedPhoton> out;
    file.read(out, static_cast<std::size_t>(records), problem);
    return out;
}

std::vector<TaggedPhoton> readToEnd(PhotonFile& file, std::string& problem) {
    std::vector<TaggedPhoton> out;
    while (file.read(out, 1 << 16, problem)) {
    }
    return out;
}

bool samePhotons(const std::vector<TaggedPhoton>& a, const std::vector<TaggedPhoton>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.fineTime == y.fineTime && x.channel == y.channel;
           });
}

std::size_t recordsStartAt(FileKind kind, const std::vector<unsigned char>& bytes) {
    if (kind == FileKind::kPlainBinary) {
        return 16;
    }
    if (kind == FileKind::kPt3) {
        return 328 + 208 + 156 + 36;
    }
    const std::string end = "Header_End";
    const auto at = std::search(bytes.begin(), bytes.end(), end.begin(), end.end());
    return static_cast<std::size_t>(at - bytes.begin()) + 48;
}

std::vector<FileKindInfo> recordFileKinds() {
    std::vector<FileKindInfo> kinds;
    for (const FileKindInfo& k : allFileKinds()) {
        if (k.kind != FileKind::kPhotonHdf5) {
            kinds.push_back(k);
        }
    }
    return kinds;
}

class CutShortFile : public testing::TestWithParam<FileKindInfo> {};

TEST_P(CutShortFile, ReplaysEveryWholeRecordItHoldsWhereverItIsCut) {
    const FileKindInfo& kind = GetParam();
    const std::string path = temporaryPath(std::string("whole_") + kind.name);
    writePhotonFile(kind.kind, path, recording(kind, 3000));
    const std::vector<unsigned char> whole = fileBytes(path);
    const std::size_t first = recordsStartAt(kind.kind, whole);
    const std::size_t size = kind.kind == FileKind::kPlainBinary ? 9 : 4;
    const std::int64_t records = static_cast<std::int64_t>((whole.size() - first) / size);
    struct Cut {
        std::int64_t records;
        std::size_t partialBytes;
    };
    // Before the first record, inside one, after a tenth, half, all but one.
    for (const Cut cut :
         {Cut{0, 0}, Cut{0, size - 1}, Cut{records / 10, 1}, Cut{records / 2, 0}, Cut{records - 1, size - 1}}) {
        // A plain file announces no count: it is cut short only inside a record.
        if (cut.partialBytes == 0 && kind.kind == FileKind::kPlainBinary) {
            continue;
        }
        SCOPED_TRACE("cut after " + std::to_string(cut.records) + " records and " + std::to_string(cut.partialBytes) +
                     " bytes");
        const std::string cutPath = temporaryPath(std::string("cut_") + kind.name);
        writeBytes(cutPath,
                   std::vector<unsigned char>(
                       whole.begin(),
                       whole.begin() + static_cast<std::ptrdiff_t>(
                                           first + size * static_cast<std::size_t>(cut.records) + cut.partialBytes)));
        std::string reason, problem;
        std::unique_ptr<PhotonFile> full = PhotonFile::open(path, reason);
        ASSERT_TRUE(full) << reason;
        const std::vector<TaggedPhoton> want = readRecords(*full, cut.records, problem);
        std::unique_ptr<PhotonFile> file = PhotonFile::open(cutPath, reason);
        ASSERT_TRUE(file) << "a file cut short opens: " << reason;
        EXPECT_TRUE(file->cutShort().cut);
        EXPECT_EQ(file->cutShort().held, cut.records);
        EXPECT_EQ(file->cutShort().announced, kind.kind == FileKind::kPlainBinary ? -1 : records);
        const std::vector<TaggedPhoton> got = readToEnd(*file, problem);
        EXPECT_EQ(problem, "") << "a proper end after the last whole record";
        EXPECT_EQ(file->readPoint().record, cut.records) << "every whole record read";
        if (kind.syncFine == 0) {
            EXPECT_TRUE(samePhotons(got, want)) << got.size() << " photons read, " << want.size() << " wanted";
            EXPECT_EQ(file->latestFineTime(), full->latestFineTime()) << "the replay ends with the last whole record";
        } else {
            // A read of the whole file ends before the records of its last
            // sync, so the photons of the records kept are those of the
            // whole file before the last sync kept, and some of that sync's.
            std::size_t photonRecords = 0;
            for (std::int64_t i = 0; i < cut.records; ++i) {
                const std::uint32_t r = static_cast<std::uint32_t>(whole[first + 4 * i]) |
                                        static_cast<std::uint32_t>(whole[first + 4 * i + 1]) << 8 |
                                        static_cast<std::uint32_t>(whole[first + 4 * i + 2]) << 16 |
                                        static_cast<std::uint32_t>(whole[first + 4 * i + 3]) << 24;
                const bool picoHarp = kind.kind == FileKind::kPt3 || kind.kind == FileKind::kPtuPicoHarpT3;
                photonRecords += picoHarp ? (r >> 28) != 15 : (r >> 31) == 0;
            }
            EXPECT_EQ(got.size(), photonRecords) << "a photon for every photon record kept";
            std::unique_ptr<PhotonFile> again = PhotonFile::open(path, reason);
            const std::vector<TaggedPhoton> all = readToEnd(*again, problem);
            const std::int64_t lastSync = got.empty() ? 0 : got.back().fineTime / kind.syncFine * kind.syncFine;
            const auto before = [lastSync](const TaggedPhoton& p) { return p.fineTime < lastSync; };
            const std::vector<TaggedPhoton> gotBefore(got.begin(),
                                                      std::partition_point(got.begin(), got.end(), before));
            const std::vector<TaggedPhoton> allBefore(all.begin(),
                                                      std::partition_point(all.begin(), all.end(), before));
            EXPECT_TRUE(samePhotons(gotBefore, allBefore))
                << gotBefore.size() << " photons before the last sync, " << allBefore.size() << " wanted";
            EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](const TaggedPhoton& a, const TaggedPhoton& b) {
                return a.fineTime < b.fineTime;
            }));
        }
    }
    std::unique_ptr<PhotonFile> uncut;
    std::string reason;
    uncut = PhotonFile::open(path, reason);
    ASSERT_TRUE(uncut);
    EXPECT_FALSE(uncut->cutShort().cut) << "a whole file is not cut short";
}

INSTANTIATE_TEST_SUITE_P(Formats, CutShortFile, testing::ValuesIn(recordFileKinds()),
                         [](const testing::TestParamInfo<FileKindInfo>& info) { return std::string(info.param.name); });

std::vector<FileKindInfo> t3Kinds() {
    std::vector<FileKindInfo> kinds;
    for (const FileKindInfo& k : allFileKinds()) {
        if (k.syncFine > 0) {
            kinds.push_back(k);
        }
    }
    return kinds;
}

class T3File : public testing::TestWithParam<FileKindInfo> {};

TEST_P(T3File, PhotonsOfOneSyncComeInTheirOrderHoweverTheReadsFall) {
    // Two photons in every sync, on two channels, at their micro times; the
    // writer stores some pairs the other way round, as a card may.
    const FileKindInfo& kind = GetParam();
    std::vector<TaggedPhoton> photons;
    const int second = std::min(kind.lowestChannel + 1, kind.highestChannel);
    for (std::int64_t k = 0; k < 4000; ++k) {
        photons.push_back({k * kind.syncFine + 1 + k % 3, kind.lowestChannel});
        photons.push_back({k * kind.syncFine + 5 + k % 2, second});
    }
    const std::string path = temporaryPath(std::string("syncs_") + kind.name);
    writePhotonFile(kind.kind, path, photons);
    for (const std::size_t batch : {std::size_t{257}, std::size_t{511}, std::size_t{1000}, std::size_t{1} << 16}) {
        std::string reason, problem;
        std::unique_ptr<PhotonFile> file = PhotonFile::open(path, reason);
        ASSERT_TRUE(file) << reason;
        std::vector<TaggedPhoton> got;
        while (file->read(got, batch, problem)) {
        }
        EXPECT_EQ(problem, "") << "reads of " << batch;
        EXPECT_TRUE(samePhotons(got, photons)) << "reads of " << batch << ": " << got.size() << " photons";
        EXPECT_EQ(file->latestFineTime(), photons.back().fineTime) << "the last photon with its micro time";
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// The index's histogram of micro times: each detector's photons per step of
// the file's micro time, as placed in their syncs by the writer; photons of
// a third channel (where the kind has one) count on neither; the steps end
// at the last photon's.
TEST_P(T3File, IndexCountsEachDetectorsPhotonsPerMicroTimeStep) {
    const FileKindInfo& kind = GetParam();
    const int second = std::min(kind.lowestChannel + 1, kind.highestChannel);
    const int third = kind.highestChannel > second ? kind.highestChannel : second;
    const std::string path = temporaryPath(std::string("decay_") + kind.name);
    // The micro time's step, from a file of one photon.
    writePhotonFile(kind.kind, path, {{kind.syncFine, kind.lowestChannel}});
    std::string reason;
    std::unique_ptr<PhotonFile> file = PhotonFile::open(path, reason);
    ASSERT_TRUE(file) << reason;
    const double step = file->microResolution();
    ASSERT_GT(step, 0);
    const auto microOf = [&](std::int64_t within) { return static_cast<double>(within) * kFineStepSeconds / step; };
    virtual_correlator::RandomStream random(11);
    std::vector<TaggedPhoton> photons;
    for (std::int64_t k = 0; k < 3000; ++k) {
        // Detector 1 over the sync but its last fine bin, the others over its
        // first half; no offset whose micro time is a half step (the step
        // read back, a PT3 file's float, would not say which way it rounds).
        const std::uint64_t r = random.next();
        const int channel = r % 7 == 0 ? third : r % 2 ? second : kind.lowestChannel;
        const std::int64_t span = channel == kind.lowestChannel ? kind.syncFine - 1 : kind.syncFine / 2;
        const auto within = static_cast<std::int64_t>((r >> 8) % static_cast<std::uint64_t>(span));
        const double micro = microOf(within);
        if (std::abs(micro - std::floor(micro) - 0.5) > 1e-3) {
            photons.push_back({k * kind.syncFine + within, channel});
        }
    }
    writePhotonFile(kind.kind, path, photons);
    file = PhotonFile::open(path, reason);
    ASSERT_TRUE(file) << reason;
    std::vector<std::int64_t> want[2];
    for (const TaggedPhoton& p : photons) {
        if (p.channel != kind.lowestChannel && p.channel != second) {
            continue;
        }
        const std::int64_t within = p.fineTime % kind.syncFine;
        const auto micro = static_cast<std::size_t>(std::llround(microOf(within)));
        std::vector<std::int64_t>& counts = want[p.channel == kind.lowestChannel ? 0 : 1];
        counts.resize(std::max(counts.size(), micro + 1));
        ++counts[micro];
    }
    const std::size_t steps = std::max(want[0].size(), want[1].size());
    want[0].resize(steps);
    want[1].resize(steps);
    PhotonFileIndex index;
    indexPhotonFile(*file, kind.lowestChannel, second, index);
    EXPECT_EQ(index.decay[0], want[0]) << "detector 1";
    EXPECT_EQ(index.decay[1], want[1]) << "detector 2";
    EXPECT_EQ(std::accumulate(index.decay[0].begin(), index.decay[0].end(), std::int64_t{0}), index.photons[0]);

    // Detector 2 dark: its steps are all empty, on detector 1's own steps.
    std::vector<std::int64_t> alone = want[0];
    while (!alone.empty() && alone.back() == 0) {
        alone.pop_back();
    }
    file = PhotonFile::open(path, reason);
    ASSERT_TRUE(file) << reason;
    indexPhotonFile(*file, kind.lowestChannel, -1, index);
    EXPECT_EQ(index.decay[0], alone);
    EXPECT_EQ(index.decay[1], std::vector<std::int64_t>(alone.size(), 0));
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

INSTANTIATE_TEST_SUITE_P(Formats, T3File, testing::ValuesIn(t3Kinds()),
                         [](const testing::TestParamInfo<FileKindInfo>& info) { return std::string(info.param.name); });

class IndexedFile : public testing::TestWithParam<FileKindInfo> {};

TEST_P(IndexedFile, SeeksToWhereATimeLiesAndReadsOnAsFromTheStart) {
    const FileKindInfo& kind = GetParam();
    const std::string path = temporaryPath(std::string("indexed_") + kind.name);
    const std::vector<TaggedPhoton> photons = recording(kind, 300'000);  // several index steps
    writePhotonFile(kind.kind, path, photons);
    std::string reason;
    std::unique_ptr<PhotonFile> file = PhotonFile::open(path, reason);
    ASSERT_TRUE(file) << reason;
    const int second = std::min(kind.lowestChannel + 1, kind.highestChannel);
    PhotonFileIndex index;
    indexPhotonFile(*file, kind.lowestChannel, second, index);
    EXPECT_EQ(index.problem, "");
    EXPECT_EQ(index.endFine, file->latestFineTime() + 1);
    EXPECT_GE(index.points.size(), 4u);
    // A histogram of micro times for a T3 file only, of all its photons.
    EXPECT_EQ(index.decay[0].empty(), kind.syncFine == 0);
    EXPECT_EQ(std::accumulate(index.decay[1].begin(), index.decay[1].end(), std::int64_t{0}),
              kind.syncFine > 0 ? index.photons[1] : 0);

    // The shortest gaps and the counts from the photons themselves.
    std::int64_t shortest[3] = {-1, -1, -1}, last[2] = {-1, -1}, counts[2] = {0, 0};
    for (const TaggedPhoton& p : photons) {
        if (p.channel != kind.lowestChannel && p.channel != second) {
            continue;
        }
        const int d = p.channel == kind.lowestChannel ? 0 : 1;
        ++counts[d];
        for (int j = 0; j < 2; ++j) {
            std::int64_t& s = shortest[j == d ? d : 2];
            if (last[j] >= 0 && (s < 0 || p.fineTime - last[j] < s)) {
                s = p.fineTime - last[j];
            }
        }
        last[d] = p.fineTime;
    }
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(index.shortestGap[j], shortest[j]) << "gap " << j;
    }
    EXPECT_EQ(index.photons[0], counts[0]);
    EXPECT_EQ(index.photons[1], counts[1]);

    for (const double share : {0.0, 0.3, 0.61, 0.999}) {
        const std::int64_t t = static_cast<std::int64_t>(share * static_cast<double>(index.endFine));
        const virtual_correlator::ReadPoint point = virtual_correlator::pointBefore(index, t);
        if (share > 0.25) {
            EXPECT_GT(point.record, 0) << "not read from the start at " << share;
        }
        std::unique_ptr<PhotonFile> replay = PhotonFile::open(path, reason);
        ASSERT_TRUE(replay) << reason;
        std::string problem;
        ASSERT_TRUE(replay->seek(point, problem)) << problem;
        std::vector<TaggedPhoton> got = readToEnd(*replay, problem);
        EXPECT_EQ(problem, "");
        got.erase(got.begin(),
                  std::partition_point(got.begin(), got.end(), [t](const TaggedPhoton& p) { return p.fineTime < t; }));
        const std::vector<TaggedPhoton> want(
            std::partition_point(photons.begin(), photons.end(), [t](const TaggedPhoton& p) { return p.fineTime < t; }),
            photons.end());
        EXPECT_TRUE(samePhotons(got, want))
            << "from " << share << " of the file: " << got.size() << " photons, " << want.size() << " wanted";
        EXPECT_EQ(replay->latestFineTime(), index.endFine - 1);
    }
    file.reset();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

INSTANTIATE_TEST_SUITE_P(Formats, IndexedFile, testing::ValuesIn(allFileKinds()),
                         [](const testing::TestParamInfo<FileKindInfo>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virtual_correlator_test
