// The photon file readers: every format and record type read back to the
// photon as written, markers, syncs and overflows as the formats say, and
// every kind of broken file refused with its reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "photon_file.hpp"
#include "photon_file_writers.hpp"
#include "photon_source.hpp"

#if defined(VIRTUAL_CORRELATOR_HAVE_HDF5)
#include <hdf5.h>
#endif

namespace virtual_correlator_test {

void PrintTo(const FileKindInfo& k, std::ostream* os) { *os << k.name; }

namespace {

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
    const int channels[3] = {kind.lowestChannel + 1 <= kind.highestChannel ? kind.lowestChannel + 1 : kind.lowestChannel,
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
        if (!more) return all;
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
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(got[i] == photons[i]) << "photon " << i << ": " << got[i].fineTime << " on " << got[i].channel
                                          << ", written " << photons[i].fineTime << " on " << photons[i].channel;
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
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

std::size_t find(const std::vector<unsigned char>& b, const char* text) {
    const std::size_t n = std::strlen(text);
    for (std::size_t i = 0; i + n <= b.size(); ++i)
        if (std::memcmp(b.data() + i, text, n) == 0) return i;
    throw std::logic_error(std::string("no ") + text + " in the file");
}

// The byte offset where a PTU's records start.
std::size_t ptuRecords(const std::vector<unsigned char>& b) { return find(b, "Header_End") + 48; }
constexpr std::size_t pt3Records = 328 + 208 + 156 + 36;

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
        Damage{"Empty", FileKind::ptuHydraHarpT2, [](auto& b) { b.clear(); }, "is not a photon file", false},
        Damage{"UnknownMagic", FileKind::ptuHydraHarpT2, [](auto& b) { b[0] = 'X'; }, "is not a photon file", false},
        Damage{"PtuCutInTheHeader", FileKind::ptuHydraHarpT2, [](auto& b) { b.resize(100); }, "truncated header",
               false},
        Damage{"PtuCutInATextTag", FileKind::ptuHydraHarpT2, [](auto& b) { b.resize(16 + 48 + 10); },
               "truncated header", false},
        Damage{"PtuTextLongerThanTheFile", FileKind::ptuPicoHarpT2,
               [](auto& b) { put32(b, 16 + 40, 0xFFFFFF00u); }, "truncated header", false},
        Damage{"PtuUnknownTagType", FileKind::ptuPicoHarpT3,
               [](auto& b) { put32(b, find(b, "TTResult_NumberOfRecords") + 36, 0x77770008u); },
               "unknown header tag type", false},
        Damage{"PtuUnknownRecordType", FileKind::ptuGenericT3,
               [](auto& b) { put32(b, find(b, "TTResultFormat_TTTRRecType") + 40, 0x00010999u); },
               "unknown record type 0x00010999", false},
        Damage{"PtuWithoutRecordType", FileKind::ptuGenericT2,
               [](auto& b) { b[find(b, "TTResultFormat_TTTRRecType")] = 'X'; }, "lacks TTResultFormat_TTTRRecType",
               false},
        Damage{"PtuRecordsCut", FileKind::ptuHydraHarpT3, [](auto& b) { b.resize(b.size() - 6); },
               "truncated: the header announces", false},
        Damage{"PtuTimeRunsBackwards", FileKind::ptuHydraHarpT2,
               [](auto& b) {
                   const std::size_t at = ptuRecords(b);
                   put32(b, at + 4 * 200, 0x01FFFFFFu);  // the latest time before the next overflow
                   put32(b, at + 4 * 201, 0x00000000u);
               },
               "times run backwards", true},
        Damage{"Pt3OtherVersion", FileKind::pt3, [](auto& b) { b[16] = '1'; }, "version", false},
        Damage{"Pt3NotT3", FileKind::pt3, [](auto& b) { put32(b, 328 + 20, 2); }, "not a T3 recording", false},
        Damage{"Pt3NoSyncRate", FileKind::pt3, [](auto& b) { put32(b, 328 + 208 + 156 + 12, 0); }, "sync rate",
               false},
        Damage{"Pt3ImageHeaderBeyondTheFile", FileKind::pt3,
               [](auto& b) { put32(b, 328 + 208 + 156 + 32, 0x7FFFFFFF); }, "truncated header", false},
        Damage{"Pt3MoreRecordsAnnounced", FileKind::pt3,
               [](auto& b) { put32(b, 328 + 208 + 156 + 28, 1u << 30); }, "truncated", false},
        Damage{"Pt3TooManyBoards", FileKind::pt3, [](auto& b) { put32(b, 328 + 12, 1000); }, "boards", false},
        Damage{"PlainCutRecord", FileKind::plainBinary, [](auto& b) { b.pop_back(); }, "whole number of 9 bytes",
               false},
        Damage{"PlainBadUnit", FileKind::plainBinary, [](auto& b) { std::memset(b.data() + 8, 0xFF, 8); },
               "time unit", false},
        Damage{"PlainNegativeTime", FileKind::plainBinary, [](auto& b) { b[16 + 9 * 5 + 7] = 0x80; },
               "out of range", true},
        Damage{"PlainTimeRunsBackwards", FileKind::plainBinary,
               [](auto& b) { std::memset(b.data() + 16 + 9 * 100, 0, 8); }, "times run backwards at record 100",
               true},
        Damage{"Hdf5SignatureOnly", FileKind::plainBinary,
               [](auto& b) {
                   const unsigned char signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1A, '\n'};
                   std::memcpy(b.data(), signature, 8);
               },
#if defined(VIRTUAL_CORRELATOR_HAVE_HDF5)
               "not a readable HDF5 file",
#else
               "Linux build",
#endif
               false},
        Damage{"PtuPicoHarpT3Cut", FileKind::ptuPicoHarpT3,
               [](auto& b) { b.resize(ptuRecords(b) + 4 * 10 + 1); }, "truncated", false},
        Damage{"Pt3TimeRunsBackwards", FileKind::pt3, [](auto& b) {
                   put32(b, pt3Records + 4 * 300, 0x1000FFFFu);
                   put32(b, pt3Records + 4 * 301, 0x10000000u);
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
    const FileKindInfo& kind = infoOf(FileKind::pt3);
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
    if (d.detectors > 0) dataset("/photon_data/detectors", H5T_STD_U8LE, d.detectors);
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

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedPhotonHdf5,
    testing::Values(Hdf5Damage{"NoTimeUnit", false, 10, H5T_STD_I64LE, "timestamps_unit is missing"},
                    Hdf5Damage{"DetectorsOfAnotherLength", true, 7, H5T_STD_I64LE, "differ in length"},
                    Hdf5Damage{"TimestampsNotIntegers", true, 10, H5T_IEEE_F64LE, "does not hold integers"}),
    [](const testing::TestParamInfo<Hdf5Damage>& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace virtual_correlator_test
