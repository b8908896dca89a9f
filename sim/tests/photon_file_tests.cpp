// The photon file readers: every format and record type read back to the
// photon as written, markers, syncs and overflows as the formats say, and
// every kind of broken file refused with its reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "photon_file.h"
#include "photon_file_writers.h"
#include "photon_source.h"

#if defined(VIRTUAL_CORRELATOR_HAVE_HDF5)
#include <hdf5.h>
#endif

namespace virtual_correlator_test {

void PrintTo(const FileKindInfo& k, std::ostream* os) { *os << k.name; }

namespace {

using virtual_correlator::Photon;
using virtual_correlator::PhotonFile;
using virtual_correlator::PhotonFileSurvey;

bool operator==(const TaggedPhoton& a, const TaggedPhoton& b) {
    return a.fineTime == b.fineTime && a.channel == b.channel;
}

// Photons on three channels of the kind (mostly the two lowest but one),
// bursts with several photons in a bin, gaps from none to seconds (many
// overflows), all on the kind's time grid.
std::vector<TaggedPhoton> bursts(const FileKindInfo& kind, int count, std::uint64_t seed) {
    virtual_correlator::RandomStream random(seed);
    const int channels[3] = {
        kind.lowestChannel + 1 <= kind.highestChannel ? kind.lowestChannel + 1 : kind.lowestChannel,
        kind.highestChannel, kind.lowestChannel};
    std::vector<TaggedPhoton> photons;
    std::int64_t t = kind.gridFine * 3;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t r = random.next();
        const int channel = channels[(r % 10) < 5 ? 0 : (r % 10) < 9 ? 1 : 2];
        photons.push_back({t, channel});
        const std::uint64_t scale = std::uint64_t{1} << (random.next() % 34);
        t += kind.gridFine * static_cast<std::int64_t>(random.next() % 4 == 0 ? 0 : random.next() % scale % 600'000);
    }
    return photons;
}

std::vector<TaggedPhoton> readAll(PhotonFile& file, std::string& problem, std::size_t batch = 1000) {
    std::vector<TaggedPhoton> all, some;
    for (;;) {
        some.clear();
        const bool more = file.read(some, batch, problem);
        EXPECT_LE(some.size(), batch) << "a read holds at most the records asked for";
        all.insert(all.end(), some.begin(), some.end());
        if (!more) {
            return all;
        }
    }
}

class EveryPhotonFile : public testing::TestWithParam<FileKindInfo> {};

TEST_P(EveryPhotonFile, ReadsBackThePhotonsAsWritten) {
    const FileKindInfo& kind = GetParam();
    const std::vector<TaggedPhoton> photons = bursts(kind, 20000, 5);
    const std::string path = temporaryPath(std::string(kind.name) + ".photons");
    writePhotonFile(kind.kind, path, photons);

    std::string reason;
    std::unique_ptr<PhotonFile> file = PhotonFile::open(path, reason);
    ASSERT_TRUE(file) << reason;
    std::string problem;
    const std::vector<TaggedPhoton> got = readAll(*file, problem, 777);
    EXPECT_EQ(problem, "");
    ASSERT_EQ(got.size(), photons.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_TRUE(got[i] == photons[i]) << "photon " << i << ": " << got[i].fineTime << " on " << got[i].channel
                                          << ", written " << photons[i].fineTime << " on " << photons[i].channel;
    }
    EXPECT_EQ(file->latestFineTime(), photons.back().fineTime);

    file = PhotonFile::open(path, reason);
    ASSERT_TRUE(file) << reason;
    PhotonFileSurvey survey;
    ASSERT_TRUE(surveyPhotonFile(*file, std::int64_t{1} << 30, survey, problem)) << problem;
    EXPECT_EQ(survey.photons, static_cast<std::int64_t>(photons.size()));
    EXPECT_EQ(survey.spanFine, photons.back().fineTime);
    EXPECT_EQ(survey.channels.front(), kind.lowestChannel);
    EXPECT_EQ(survey.channels.back(), kind.highestChannel);
    file.reset();  // Windows removes no open file
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryPhotonFile, testing::ValuesIn(allFileKinds()),
                         [](const testing::TestParamInfo<FileKindInfo>& info) { return std::string(info.param.name); });

// A damaged copy of a good file: the damage, and what the reason must say.
struct Damage {
    const char* name;
    FileKind kind;
    void (*damage)(std::vector<unsigned char>&);
    const char* reasonMentions;
    bool whileReading;  // refused only once the records are read
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    }
}

std::size_t find(const std::vector<unsigned char>& b, const char* text) {
    const std::size_t n = std::strlen(text);
    for (std::size_t i = 0; i + n <= b.size(); ++i) {
        if (std::memcmp(b.data() + i, text, n) == 0) {
            return i;
        }
    }
    throw std::logic_error(std::string("no ") + text + " in the file");
}

// The byte offset where a PTU's records start.
std::size_t ptuRecords(const std::vector<unsigned char>& b) { return find(b, "Header_End") + 48; }
constexpr std::size_t kPt3Records = 328 + 208 + 156 + 36;

class DamagedPhotonFile : public testing::TestWithParam<Damage> {};

TEST_P(DamagedPhotonFile, IsRefusedWithTheReason) {
    const Damage& d = GetParam();
    const FileKindInfo& kind = infoOf(d.kind);
    const std::string path = temporaryPath(std::string("damaged_") + d.name);
    writePhotonFile(kind.kind, path, bursts(kind, 3000, 8));
    std::vector<unsigned char> bytes = fileBytes(path);
    d.damage(bytes);
    writeBytes(path, bytes);

    std::string reason;
    std::unique_ptr<PhotonFile> file = PhotonFile::open(path, reason);
    if (d.whileReading) {
        ASSERT_TRUE(file) << reason;
        readAll(*file, reason);
    } else {
        EXPECT_FALSE(file);
    }
    EXPECT_NE(reason.find(d.reasonMentions), std::string::npos) << "the reason was: " << reason;
    file.reset();  // Windows removes no open file
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedPhotonFile,
    testing::Values(
        Damage{"Empty", FileKind::kPtuHydraHarpT2, [](auto& b) { b.clear(); }, "is not a photon file", false},
        Damage{"UnknownMagic", FileKind::kPtuHydraHarpT2, [](auto& b) { b[0] = 'X'; }, "is not a photon file", false},
        Damage{"PtuCutInTheHeader", FileKind::kPtuHydraHarpT2, [](auto& b) { b.resize(100); }, "truncated header",
               false},
        Damage{"PtuCutInATextTag", FileKind::kPtuHydraHarpT2, [](auto& b) { b.resize(16 + 48 + 10); },
               "truncated header", false},
        Damage{"PtuTextLongerThanTheFile", FileKind::kPtuPicoHarpT2, [](auto& b) { put32(b, 16 + 40, 0xFFFFFF00u); },
               "truncated header", false},
        Damage{"PtuUnknownTagType", FileKind::kPtuPicoHarpT3,
               [](auto& b) { put32(b, find(b, "TTResult_NumberOfRecords") + 36, 0x77770008u); },
               "unknown header tag type", false},
        Damage{"PtuUnknownRecordType", FileKind::kPtuGenericT3,
               [](auto& b) { put32(b, find(b, "TTResultFormat_TTTRRecType") + 40, 0x00010999u); },
               "unknown record type 0x00010999", false},
        Damage{"PtuWithoutRecordType", FileKind::kPtuGenericT2,
               [](auto& b) { b[find(b, "TTResultFormat_TTTRRecType")] = 'X'; }, "lacks TTResultFormat_TTTRRecType",
               false},
        Damage{"PtuTimeRunsBackwards", FileKind::kPtuHydraHarpT2,
               [](auto& b) {
                   const std::size_t at = ptuRecords(b);
                   put32(b, at + 4 * 200, 0x01FFFFFFu);  // the latest time before the next overflow
                   put32(b, at + 4 * 201, 0x00000000u);
               },
               "times run backwards", true},
        Damage{"Pt3OtherVersion", FileKind::kPt3, [](auto& b) { b[16] = '1'; }, "version", false},
        Damage{"Pt3NotT3", FileKind::kPt3, [](auto& b) { put32(b, 328 + 20, 2); }, "not a T3 recording", false},
        Damage{"Pt3NoSyncRate", FileKind::kPt3, [](auto& b) { put32(b, 328 + 208 + 156 + 12, 0); }, "sync rate", false},
        Damage{"Pt3ImageHeaderBeyondTheFile", FileKind::kPt3,
               [](auto& b) { put32(b, 328 + 208 + 156 + 32, 0x7FFFFFFF); }, "truncated header", false},
        Damage{"Pt3TooManyBoards", FileKind::kPt3, [](auto& b) { put32(b, 328 + 12, 1000); }, "boards", false},
        Damage{"PlainBadUnit", FileKind::kPlainBinary, [](auto& b) { std::memset(b.data() + 8, 0xFF, 8); }, "time unit",
               false},
        Damage{"PlainNegativeTime", FileKind::kPlainBinary, [](auto& b) { b[16 + 9 * 5 + 7] = 0x80; }, "out of range",
               true},
        Damage{"PlainTimeRunsBackwards", FileKind::kPlainBinary,
               [](auto& b) { std::memset(b.data() + 16 + 9 * 100, 0, 8); }, "times run backwards at record 100", true},
        Damage {
            "Hdf5SignatureOnly", FileKind::kPlainBinary,
                [](auto& b) {
                    const unsigned char signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1A, '\n'};
                    std::memcpy(b.data(), signature, 8);
                },
#if defined(VIRTUAL_CORRELATOR_HAVE_HDF5)
                "not a readable HDF5 file",
#else
                "Linux build",
#endif
                false
        },
        Damage{"Pt3TimeRunsBackwards", FileKind::kPt3,
               [](auto& b) {
                   put32(b, kPt3Records + 4 * 300, 0x1000FFFFu);
                   put32(b, kPt3Records + 4 * 301, 0x10000000u);
               },
               "times run backwards", true}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST(PhotonFileOpen, RefusesWhatIsNoFile) {
    std::string reason;
    EXPECT_FALSE(PhotonFile::open(temporaryPath("there is no such file.ptu"), reason));
    EXPECT_NE(reason.find("does not exist"), std::string::npos) << reason;
    EXPECT_FALSE(PhotonFile::open(temporaryPath(""), reason));
    EXPECT_NE(reason.find("is not a file"), std::string::npos) << reason;
}

TEST(PhotonFileOpen, TellsFormatsByContentNotByName) {
    const FileKindInfo& kind = infoOf(FileKind::kPt3);
    const std::string path = temporaryPath("recorded with a misleading name.h5");
    writePhotonFile(kind.kind, path, bursts(kind, 100, 2));
    std::string reason;
    std::unique_ptr<PhotonFile> file = PhotonFile::open(path, reason);
    ASSERT_TRUE(file) << reason;
    EXPECT_EQ(file->formatName(), "PT3");
    file.reset();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Times reach the grid by a rounding of their own, which must round exactly
// as std::llround: halves away from zero, and no error where x + 0.5 would
// round (just below a half, and where the spacing of doubles reaches 1).
TEST(PhotonTimes, RoundOntoTheGridAsLlround) {
    const double cases[] = {0.0,
                            std::nextafter(0.5, 0.0),
                            0.5,
                            std::nextafter(0.5, 1.0),
                            1.5,
                            2.5,
                            std::nextafter(1.0, 0.0),
                            1e15 + 0.5,
                            4503599627370495.5,  // 2^52 - 0.5
                            4503599627370496.0,  // 2^52
                            4503599627370497.0,  // 2^52 + 1: x + 0.5 rounds up to 2^52 + 2
                            9007199254740993.0,  // 2^53 + 1 is no double; its neighbour
                            4.599999999999999e18};
    for (const double x : cases) {
        EXPECT_EQ(virtual_correlator::roundedNonNegative(x), std::llround(x)) << std::hexfloat << x;
    }
}

// Records around the end of a block: the readers decode 16384 records at a
// time and the replay asks for as many at once. An overflow that ends or
// starts a block must carry into the next; a record refused last or first in
// a block must keep the photons before it and name itself.
constexpr int kBlockRecords = 16384;

struct BlockCase {
    const char* name;
    bool plain;  // the plain binary layout; otherwise HydraHarp T3 records
    int records;
    int overflowAt;   // an overflow record there (T3 only); -1: none
    int backwardsAt;  // a photon earlier than the one before it there; -1: none
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

// A file of the case's records on channels 0, 1 and 2 in turn; the photons
// a reader must give, up to a refused record; and the time of the last
// record it reads (photon or overflow).
struct BlockFile {
    std::vector<TaggedPhoton> photons;
    std::int64_t latest = 0;
};

BlockFile writeBlockFile(const BlockCase& c, const std::string& path) {
    BlockFile f;
    std::vector<unsigned char> bytes;
    if (c.plain) {
        const char magic[8] = {'K', 'V', 'P', 'H', 'O', 'T', '0', '1'};
        bytes.assign(magic, magic + 8);
        const double unit = 1.5625e-9;  // one file unit per 1.5625 ns bin
        std::uint64_t bits;
        std::memcpy(&bits, &unit, 8);
        for (int i = 0; i < 8; ++i) {
            bytes.push_back(static_cast<unsigned char>(bits >> (8 * i)));
        }
    } else {
        writePhotonFile(FileKind::kPtuHydraHarpT3, path, {});  // its header, a sync period of 16 bins
        bytes = fileBytes(path);
        const std::size_t count = find(bytes, "TTResult_NumberOfRecords") + 40;
        put32(bytes, count, static_cast<std::uint32_t>(c.records));
    }
    std::int64_t previous = 0;
    bool refused = false;
    for (int k = 0; k < c.records; ++k) {
        if (k == c.overflowAt) {
            bytes.insert(bytes.end(), {1, 0, 0, 0});
            put32(bytes, bytes.size() - 4, 0x80000000u | 0x3Fu << 25 | 1u);  // one wrap of 1024 syncs
            if (!refused) {
                f.latest = 16 * 1024;
            }
            continue;
        }
        // Times that never run backwards but at backwardsAt, and stay within
        // the wrap they are in: syncs 0 to 999 before the overflow, then after.
        const bool after = c.overflowAt >= 0 && k > c.overflowAt;
        const int span = c.overflowAt < 0 ? c.records : after ? c.records - c.overflowAt : c.overflowAt;
        std::int64_t units = std::int64_t{1000} * (after ? k - c.overflowAt : k) / span;
        if (k == c.backwardsAt) {
            units = previous - 1;
        }
        const int channel = k % 3;
        if (c.plain) {
            for (int i = 0; i < 8; ++i) {
                bytes.push_back(static_cast<unsigned char>(static_cast<std::uint64_t>(units) >> (8 * i)));
            }
            bytes.push_back(static_cast<unsigned char>(channel));
        } else {
            bytes.insert(bytes.end(), {0, 0, 0, 0});
            put32(bytes, bytes.size() - 4,
                  static_cast<std::uint32_t>(channel) << 25 | static_cast<std::uint32_t>(units));
        }
        previous = units;
        refused = refused || k == c.backwardsAt;
        if (refused) {
            continue;
        }
        const std::int64_t fine = c.plain ? units : 16 * ((after ? 1024 : 0) + units);
        f.photons.push_back({fine, channel});
        f.latest = fine;
    }
    writeBytes(path, bytes);
    return f;
}

class PhotonFileBlocks : public testing::TestWithParam<BlockCase> {};

TEST_P(PhotonFileBlocks, CarryAcrossTheirEndsAndRefuseAtTheRightRecord) {
    const BlockCase& c = GetParam();
    const std::string path = temporaryPath(std::string("blocks_") + c.name);
    const BlockFile want = writeBlockFile(c, path);
    const std::string problemWanted =
        c.backwardsAt < 0 ? "" : "times run backwards at record " + std::to_string(c.backwardsAt);
    std::vector<Photon> detectorsWanted;
    for (const TaggedPhoton& p : want.photons) {
        if (p.channel < 2) {
            detectorsWanted.push_back({p.fineTime, p.channel});
        }
    }

    // All records at once, in blocks' worth, and as the replay reads them.
    for (const std::size_t request : {std::size_t(c.records) + 10, std::size_t{kBlockRecords}}) {
        std::string reason, problem;
        std::unique_ptr<PhotonFile> file = PhotonFile::open(path, reason);
        ASSERT_TRUE(file) << reason;
        const std::vector<TaggedPhoton> got = readAll(*file, problem, request);
        EXPECT_EQ(problem, problemWanted) << "requests of " << request;
        ASSERT_EQ(got.size(), want.photons.size()) << "requests of " << request;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_TRUE(got[i] == want.photons[i]) << "photon " << i << " at " << got[i].fineTime << " on "
                                                   << got[i].channel << ", requests of " << request;
        }
        EXPECT_EQ(file->latestFineTime(), want.latest) << "requests of " << request;
    }
    std::string reason, problem;
    std::unique_ptr<PhotonFile> file = PhotonFile::open(path, reason);
    ASSERT_TRUE(file) << reason;
    std::vector<Photon> room(kBlockRecords), got;
    for (bool more = true; more;) {
        const std::size_t n = file->readDetectors(room.data(), kBlockRecords, 0, 1, more, problem);
        got.insert(got.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_EQ(problem, problemWanted);
    ASSERT_EQ(got.size(), detectorsWanted.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_TRUE(got[i].fineTime == detectorsWanted[i].fineTime && got[i].detector == detectorsWanted[i].detector)
            << "photon " << i << " at " << got[i].fineTime << " on detector " << got[i].detector;
    }
    EXPECT_EQ(file->latestFineTime(), want.latest);
    file.reset();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

INSTANTIATE_TEST_SUITE_P(Table, PhotonFileBlocks,
                         testing::Values(BlockCase{"T3OverflowEndsABlock", false, 20000, kBlockRecords - 1, -1},
                                         BlockCase{"T3OverflowStartsABlock", false, 20000, kBlockRecords, -1},
                                         BlockCase{"T3OverflowEndsTheFile", false, kBlockRecords, kBlockRecords - 1,
                                                   -1},
                                         BlockCase{"T3RefusedLastInABlock", false, 20000, -1, kBlockRecords - 1},
                                         BlockCase{"T3RefusedFirstInABlock", false, 20000, -1, kBlockRecords},
                                         BlockCase{"PlainAcrossBlocks", true, 3 * kBlockRecords + 5, -1, -1},
                                         BlockCase{"PlainRefusedLastInABlock", true, 20000, -1, kBlockRecords - 1},
                                         BlockCase{"PlainRefusedFirstInABlock", true, 20000, -1, kBlockRecords}),
                         [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

#if defined(VIRTUAL_CORRELATOR_HAVE_HDF5)
// Photon-HDF5 files that lack or mismatch what a replay needs.
struct Hdf5Damage {
    const char* name;
    bool withUnit;
    hsize_t detectors;  // length of /photon_data/detectors; 0: none
    hid_t timestampType;
    const char* reasonMentions;
};

void PrintTo(const Hdf5Damage& d, std::ostream* os) { *os << d.name; }

class DamagedPhotonHdf5 : public testing::TestWithParam<Hdf5Damage> {};

TEST_P(DamagedPhotonHdf5, IsRefusedWithTheReason) {
    const Hdf5Damage& d = GetParam();
    const std::string path = temporaryPath(std::string("damaged_") + d.name + ".h5");
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    H5Gclose(H5Gcreate2(file, "/photon_data", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    H5Gclose(H5Gcreate2(file, "/photon_data/timestamps_specs", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    const hsize_t n = 10;
    auto dataset = [&](const char* name, hid_t type, hsize_t length) {
        const hid_t space = H5Screate_simple(1, &length, nullptr);
        H5Dclose(H5Dcreate2(file, name, type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
        H5Sclose(space);
    };
    dataset("/photon_data/timestamps", d.timestampType, n);
    if (d.detectors > 0) {
        dataset("/photon_data/detectors", H5T_STD_U8LE, d.detectors);
    }
    if (d.withUnit) {
        const hid_t space = H5Screate(H5S_SCALAR);
        const hid_t set = H5Dcreate2(file, "/photon_data/timestamps_specs/timestamps_unit", H5T_IEEE_F64LE, space,
                                     H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        const double unit = 1e-9;
        H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &unit);
        H5Dclose(set);
        H5Sclose(space);
    }
    H5Fclose(file);
    std::string reason;
    EXPECT_FALSE(PhotonFile::open(path, reason));
    EXPECT_NE(reason.find(d.reasonMentions), std::string::npos) << "the reason was: " << reason;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Photon-HDF5 datasets of other integer types than the writer's, converted
// by the library in the reader's own buffer, or deflated in chunks, across
// the end of the slice the reader holds (65536 records); a detector out of
// range in a later slice is named by its record.
struct Hdf5Types {
    const char* name;
    hid_t timestampType, detectorType;
    int badDetectorAt;  // -1: none
    hsize_t chunk;      // records per deflated chunk; 0: contiguous
};

void PrintTo(const Hdf5Types& t, std::ostream* os) { *os << t.name; }

class TypedPhotonHdf5 : public testing::TestWithParam<Hdf5Types> {};

TEST_P(TypedPhotonHdf5, ReadsAcrossSlicesAsWritten) {
    const Hdf5Types& t = GetParam();
    const std::string path = temporaryPath(std::string("typed_") + t.name + ".h5");
    const int n = 70000;
    std::vector<std::int64_t> times(n);
    std::vector<std::int32_t> detectors(n);
    for (int i = 0; i < n; ++i) {
        times[static_cast<std::size_t>(i)] = 2 * i + i % 2;  // in 1.5625 ns units, never backwards
        detectors[static_cast<std::size_t>(i)] = i == t.badDetectorAt ? 300 : i % 3;
    }
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    H5Gclose(H5Gcreate2(file, "/photon_data", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    H5Gclose(H5Gcreate2(file, "/photon_data/timestamps_specs", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
    if (t.chunk > 0) {
        H5Pset_chunk(creation, 1, &t.chunk);
        H5Pset_deflate(creation, 6);
    }
    auto dataset = [&](const char* name, hid_t type, hid_t memoryType, const void* values) {
        const hsize_t length = n;
        const hid_t space = H5Screate_simple(1, &length, nullptr);
        const hid_t set = H5Dcreate2(file, name, type, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        H5Dwrite(set, memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, values);
        H5Dclose(set);
        H5Sclose(space);
    };
    dataset("/photon_data/timestamps", t.timestampType, H5T_NATIVE_INT64, times.data());
    dataset("/photon_data/detectors", t.detectorType, H5T_NATIVE_INT32, detectors.data());
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t set = H5Dcreate2(file, "/photon_data/timestamps_specs/timestamps_unit", H5T_IEEE_F64LE, space,
                                 H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const double unit = 1.5625e-9;
    H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &unit);
    H5Dclose(set);
    H5Sclose(space);
    H5Pclose(creation);
    H5Fclose(file);

    const std::size_t good = t.badDetectorAt < 0 ? n : static_cast<std::size_t>(t.badDetectorAt);
    for (const std::size_t request : {std::size_t{777}, std::size_t{n}}) {
        std::string reason, problem;
        std::unique_ptr<PhotonFile> photons = PhotonFile::open(path, reason);
        ASSERT_TRUE(photons) << reason;
        const std::vector<TaggedPhoton> got = readAll(*photons, problem, request);
        if (t.badDetectorAt < 0) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find("record " + std::to_string(t.badDetectorAt) + " has the detector 300"),
                      std::string::npos)
                << problem;
        }
        ASSERT_EQ(got.size(), good) << "requests of " << request;
        for (std::size_t i = 0; i < good; ++i) {
            ASSERT_TRUE(got[i].fineTime == times[i] && got[i].channel == detectors[i])
                << "photon " << i << " at " << got[i].fineTime << " on " << got[i].channel << ", requests of "
                << request;
        }
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TypedPhotonHdf5,
    testing::Values(Hdf5Types{"NativeTimesByteDetectors", H5T_STD_I64LE, H5T_STD_U8LE, -1, 0},
                    Hdf5Types{"UnsignedTimesWideDetectors", H5T_STD_U64LE, H5T_STD_I64LE, -1, 0},
                    Hdf5Types{"BigEndianTimesShortDetectors", H5T_STD_I64BE, H5T_STD_U16LE, -1, 0},
                    Hdf5Types{"NarrowTimes", H5T_STD_U32LE, H5T_STD_U8LE, -1, 0},
                    Hdf5Types{"DetectorOutOfRangeInTheSecondSlice", H5T_STD_I64LE, H5T_STD_U16LE, 65536 + 5, 0},
                    Hdf5Types{"DeflatedInSmallChunks", H5T_STD_I64LE, H5T_STD_U8LE, -1, 1000},
                    // Chunks larger than a slice and than the library's default cache.
                    Hdf5Types{"DeflatedInChunksLargerThanASlice", H5T_STD_I64LE, H5T_STD_I64LE, -1, 69000}),
    [](const testing::TestParamInfo<Hdf5Types>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedPhotonHdf5,
    testing::Values(Hdf5Damage{"NoTimeUnit", false, 10, H5T_STD_I64LE, "timestamps_unit is missing"},
                    Hdf5Damage{"DetectorsOfAnotherLength", true, 7, H5T_STD_I64LE, "differ in length"},
                    Hdf5Damage{"TimestampsNotIntegers", true, 10, H5T_IEEE_F64LE, "does not hold integers"}),
    [](const testing::TestParamInfo<Hdf5Damage>& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace virtual_correlator_test
