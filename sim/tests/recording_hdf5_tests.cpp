// The virtual correlator's recordings as Photon-HDF5 (a name ending .h5 or
// .hdf5): the replay gives the live readouts to the bit, the photons and their
// micro times are the PTU recording's of the same start, the settings stored
// simulate the same photons again, an outside reader finds the layout, a
// measurement that never ended leaves a file that reads to its last flush,
// and nothing that exists at the path is opened.
#include <gtest/gtest.h>
#include <hdf5.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "correlation_theory.h"
#include "photon_feed.h"
#include "photon_file.h"
#include "photon_file_index.h"
#include "photon_file_writers.h"
#include "photon_recording.h"
#include "recording_checks.h"
#include "sample_settings.h"

namespace virtual_correlator_test {
namespace {

using virtual_correlator::Photon;
using virtual_correlator::PhotonFile;

// A fixed-length text stored at `name` in the file at `path`; empty when absent.
std::string storedText(const std::string& path, const char* name) {
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    std::string text;
    if (file >= 0) {
        const hid_t set = H5Dopen2(file, name, H5P_DEFAULT);
        const hid_t type = set >= 0 ? H5Dget_type(set) : -1;
        if (type >= 0 && H5Tget_class(type) == H5T_STRING && !H5Tis_variable_str(type)) {
            text.assign(H5Tget_size(type), '\0');
            if (H5Dread(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, &text[0]) < 0) {
                text.clear();
            }
            text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
        }
        if (type >= 0) {
            H5Tclose(type);
        }
        if (set >= 0) {
            H5Dclose(set);
        }
        H5Fclose(file);
    }
    return text;
}

// Every photon of detectors 0 and 1, micro times included, in a fixed order
// (photons of one time come in either order of their detectors), and where
// the file ends.
struct FilePhotons {
    std::vector<std::tuple<std::int64_t, int, std::int32_t>> photons;
    std::int64_t latest = -1;
};
FilePhotons photonsOf(const std::string& path) {
    std::string reason;
    const auto file = PhotonFile::open(path, reason);
    EXPECT_TRUE(file) << path << ": " << reason;
    FilePhotons out;
    if (!file) {
        return out;
    }
    std::vector<Photon> room(1 << 14);
    for (bool more = true; more;) {
        const std::size_t n = file->readDetectors(room.data(), room.size(), 0, 1, more, reason);
        EXPECT_EQ(reason, "") << path;
        for (std::size_t i = 0; i < n; ++i) {
            out.photons.emplace_back(room[i].fineTime, room[i].detector, room[i].microTime);
        }
    }
    std::sort(out.photons.begin(), out.photons.end());
    out.latest = file->latestFineTime();
    return out;
}

struct Hdf5Case {
    const char* name;
    std::string settings;
    const char* suffix;  // the recording's name ends so
    bool pulsed;
};
void PrintTo(const Hdf5Case& c, std::ostream* os) { *os << c.name; }

class Hdf5Recording : public ::testing::TestWithParam<Hdf5Case> {};

TEST_P(Hdf5Recording, ReplaysToTheLiveReadoutsWithThePtuRecordingsPhotons) {
    const Hdf5Case& c = GetParam();
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kDualMode.initializationCode), 1);
    const std::string path = temporaryPath(std::string(c.name) + c.suffix);
    const std::string ptu = temporaryPath(std::string(c.name) + "-beside.ptu");
    std::filesystem::remove(path);
    std::filesystem::remove(ptu);
    // Past the end: the readouts after it show the frozen end.
    const std::string start = c.settings + " duration=1.1";
    const std::vector<DeviceReadout> live = readouts(dev, start + " record=\"" + path + "\"", 6);
    for (const DeviceReadout& r : live) {
        ASSERT_TRUE(r.ok);
    }
    readouts(dev, start + " record=\"" + ptu + "\"", 6);
    expectSameReadouts(live, readouts(dev, "source=file file=\"" + path + "\"", 6), "the replay");

    std::string reason;
    const auto file = PhotonFile::open(path, reason);
    ASSERT_TRUE(file) << reason;
    EXPECT_EQ(file->formatName(), "Photon-HDF5");
    const auto beside = PhotonFile::open(ptu, reason);
    ASSERT_TRUE(beside) << reason;
    // The micro times' step and the sync period are the PTU file's.
    EXPECT_EQ(file->microResolution(), beside->microResolution());
    EXPECT_DOUBLE_EQ(file->syncPeriod(), beside->syncPeriod());
    EXPECT_EQ(file->microResolution() > 0, c.pulsed);
    const FilePhotons got = photonsOf(path), want = photonsOf(ptu);
    ASSERT_GT(want.photons.size(), 1000u);
    EXPECT_EQ(got.photons == want.photons, true) << got.photons.size() << " photons against " << want.photons.size();
    EXPECT_EQ(got.latest, want.latest) << "the end mark";
    EXPECT_EQ(storedText(path, "/photon_data/measurement_specs/measurement_type"), "generic");

    const std::string settings = storedText(path, "/user/virtual_correlator/settings");
    virtual_correlator::SampleSettings parsed;
    ASSERT_EQ(virtual_correlator::parseSampleSettings(settings.c_str(), parsed), "") << settings;
    EXPECT_NE(settings.find("seed=31"), std::string::npos) << settings;
    expectSameReadouts(live, readouts(dev, settings, 6, true), "the file's settings");
}

INSTANTIATE_TEST_SUITE_P(
    Samples, Hdf5Recording,
    ::testing::Values(Hdf5Case{"continuous", "seed=31 N=1.5 background1=2e3", ".h5", false},
                      Hdf5Case{"realDetectors", "seed=31 deadTime=30e-9 afterpulsing=0.05 delay2=-7e-9", ".HDF5",
                               false},
                      Hdf5Case{"pulsed",
                               "seed=31 laserPeriod=25e-9 lifetime=3e-9 irfWidth=0.1e-9 scatter=0.3 "
                               "delay2=11e-9 afterpulsing1=0.05 deadTime2=20e-9",
                               ".hdf5", true},
                      Hdf5Case{"interleaved",
                               "seed=31 Ngreen=1 Nred=1 Nboth=0.5 crosstalk=0.1 laserPeriod=50e-9 "
                               "laser2Delay=25e-9 lifetimeGreen=1e-9 lifetimeRed=4e-9",
                               ".h5", true}),
    [](const ::testing::TestParamInfo<Hdf5Case>& info) { return std::string(info.param.name); });

// Gates on a Photon-HDF5 recording of a pulsed sample work on its nanotimes
// as on the PTU file's micro times: the gated replays agree to the bit.
TEST(Hdf5Recording, GatedReplayIsThePtuRecordingsGatedReplay) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    const std::string path = temporaryPath("gated.h5"), ptu = temporaryPath("gated-beside.ptu");
    std::filesystem::remove(path);
    std::filesystem::remove(ptu);
    const std::string start =
        "seed=3 Ngreen=1 Nred=1 Nboth=1 crosstalk=0.1 laserPeriod=50e-9 laser2Delay=25e-9 scatter=0.5 duration=1";
    readouts(dev, start + " record=\"" + path + "\"", 5);
    readouts(dev, start + " record=\"" + ptu + "\"", 5);
    const std::string gates = " gate1=0.5e-9,25e-9 gate2=40e-9,20e-9";
    const std::vector<DeviceReadout> gated = readouts(dev, "source=file file=\"" + path + "\"" + gates, 4);
    expectSameReadouts(readouts(dev, "source=file file=\"" + ptu + "\"" + gates, 4), gated, "the gated replay");
    const std::vector<DeviceReadout> whole = readouts(dev, "source=file file=\"" + path + "\"", 4);
    EXPECT_NE(gated.back().traceFirst, whole.back().traceFirst) << "the gates leave photons out";

    virtual_correlator::SampleSettings s;
    const std::string beyond = "source=file file=\"" + path + "\" gate2=1e-9,60e-9";
    ASSERT_EQ(virtual_correlator::parseSampleSettings(beyond.c_str(), s), "");
    std::string reason;
    EXPECT_FALSE(virtual_correlator::openPhotonFeed(s, 1, reason));
    EXPECT_NE(reason.find("reaches beyond the sync period"), std::string::npos) << reason;
}

// The layout as an outside reader (h5py) sees it: the datasets' types, the
// units, the nanotimes' specs, the laser's rate, the identity, the settings,
// the photons counted here and the end mark.
TEST(Hdf5Recording, AnOutsideReaderFindsThePhotonHdf5Layout) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kDualMode.initializationCode), 1);
    const std::string script = std::string(KORVANE_PROJECT_DIR) + "/sim/tests/outside_references/check_photon_hdf5.py";
    std::ifstream versionFile(std::string(KORVANE_PROJECT_DIR) + "/VERSION");
    std::string version;
    std::getline(versionFile, version);
    for (const auto& [name, settings, periodFine] : std::vector<std::tuple<std::string, std::string, int>>{
             {"outside-t2.h5", "seed=5 N=1", 0},
             {"outside-t3.h5", "seed=5 Ngreen=1 Nred=1 laserPeriod=50e-9 laser2Delay=25e-9", 32}}) {
        const std::string path = temporaryPath(name);
        std::filesystem::remove(path);
        readouts(dev, settings + " duration=0.6 record=\"" + path + "\"", 4);
        readouts(dev, "N=1", 1);  // the recording's measurement ends with this start
        const FilePhotons photons = photonsOf(path);
        ASSERT_GT(photons.photons.size(), 100u);
        const std::string command = "/usr/bin/python3 \"" + script + "\" \"" + path + "\" " +
                                    std::to_string(photons.photons.size()) + " " + std::to_string(photons.latest) +
                                    " " + std::to_string(periodFine) + " 0.6 \"" + version + "\"";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

// A recording whose process dies (no end, no close) reads to its last flush:
// here the first full chunk, the photons after it lost with the process.
TEST(Hdf5Recording, AMeasurementThatNeverEndedReadsToItsLastFlush) {
    const std::string path = temporaryPath("killed.h5");
    std::filesystem::remove(path);
    constexpr std::size_t kWritten = 70000, kFlushed = 1 << 16;
    std::vector<Photon> photons(kWritten);
    for (std::size_t i = 0; i < kWritten; ++i) {
        photons[i].fineTime = static_cast<std::int64_t>(3 * i + i % 2);
        photons[i].detector = static_cast<int>(i % 2);
        photons[i].microTime = 0;
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        virtual_correlator::RecordingSubject subject;
        subject.settingsText = "seed=1 N=1";
        std::string reason;
        const auto recording = virtual_correlator::createPhotonRecording(path, subject, reason);
        if (recording && recording->write(photons.data(), photons.size())) {
            kill(getpid(), SIGKILL);
        }
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child could not record";
    const FilePhotons read = photonsOf(path);
    ASSERT_EQ(read.photons.size(), kFlushed);
    for (std::size_t i = 0; i < kFlushed; ++i) {
        ASSERT_EQ(std::get<0>(read.photons[i]), photons[i].fineTime) << i;
        ASSERT_EQ(std::get<1>(read.photons[i]), photons[i].detector) << i;
    }
    EXPECT_EQ(storedText(path, "/user/virtual_correlator/settings"), "seed=1 N=1");
}

// A Photon-HDF5 file of another program: timestamps in sync periods, and
// nanotimes that are the micro times where their unit and the sync period
// (the laser's rate, else the TCSPC range) are there; without them, or
// nanotimes of another length, the file replays without micro times.
struct NanotimesCase {
    const char* name;
    bool unit, rate, range;
    std::size_t nanotimes;  // how many
    double syncPeriod;      // what the reader takes; 0: no micro times
};

void writeDouble(hid_t in, const char* name, double v) {
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t set = H5Dcreate2(in, name, H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &v);
    H5Dclose(set);
    H5Sclose(space);
}
void writeVector(hid_t in, const char* name, hid_t fileType, hid_t memoryType, std::size_t n, const void* values) {
    const hsize_t length = n;
    const hid_t space = H5Screate_simple(1, &length, nullptr);
    const hid_t set = H5Dcreate2(in, name, fileType, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(set, memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, values);
    H5Dclose(set);
    H5Sclose(space);
}

TEST(PhotonHdf5Nanotimes, AreTheMicroTimesWhereTheirUnitAndPeriodAreGiven) {
    constexpr double kSync = 50e-9, kTcspcUnit = 16e-12;
    const std::vector<std::int64_t> syncs = {1, 4, 4, 9, 1000, 1000000};
    const std::vector<std::uint8_t> detectors = {0, 1, 0, 1, 1, 0};
    const std::vector<std::uint16_t> nanotimes = {7, 3000, 12, 0, 3124, 99};
    for (const NanotimesCase& c :
         {NanotimesCase{"all", true, true, true, 6, kSync}, NanotimesCase{"rangeOnly", true, false, true, 6, kSync},
          NanotimesCase{"noUnit", false, true, true, 6, 0}, NanotimesCase{"noPeriod", true, false, false, 6, 0},
          NanotimesCase{"shorter", true, true, true, 5, 0}}) {
        const std::string path = temporaryPath(std::string("nanotimes-") + c.name + ".h5");
        std::filesystem::remove(path);
        {
            const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
            const hid_t data = H5Gcreate2(file, "photon_data", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            const hid_t tspecs = H5Gcreate2(data, "timestamps_specs", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            const hid_t nspecs = H5Gcreate2(data, "nanotimes_specs", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            const hid_t mspecs = H5Gcreate2(data, "measurement_specs", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            writeVector(data, "timestamps", H5T_STD_I64LE, H5T_NATIVE_INT64, syncs.size(), syncs.data());
            writeVector(data, "detectors", H5T_STD_U8LE, H5T_NATIVE_UINT8, detectors.size(), detectors.data());
            writeVector(data, "nanotimes", H5T_STD_U16LE, H5T_NATIVE_UINT16, c.nanotimes, nanotimes.data());
            writeDouble(tspecs, "timestamps_unit", kSync);
            if (c.unit) {
                writeDouble(nspecs, "tcspc_unit", kTcspcUnit);
            }
            if (c.range) {
                // Longer than the period beside the laser's rate, which decides.
                writeDouble(nspecs, "tcspc_range", c.rate ? 4096 * kTcspcUnit : kSync);
            }
            if (c.rate) {
                writeDouble(mspecs, "laser_repetition_rate", 1 / kSync);
            }
            for (const hid_t group : {tspecs, nspecs, mspecs, data}) {
                H5Gclose(group);
            }
            H5Fclose(file);
        }
        std::string reason;
        const auto file = PhotonFile::open(path, reason);
        ASSERT_TRUE(file) << c.name << ": " << reason;
        EXPECT_DOUBLE_EQ(file->syncPeriod(), c.syncPeriod) << c.name;
        EXPECT_EQ(file->microResolution(), c.syncPeriod > 0 ? kTcspcUnit : 0) << c.name;
        std::vector<Photon> room(16);
        bool more = true;
        const std::size_t n = file->readDetectors(room.data(), room.size(), 0, 1, more, reason);
        ASSERT_EQ(n, syncs.size()) << c.name << ": " << reason;
        for (std::size_t i = 0; i < n; ++i) {
            // The time is the timestamp's alone, whatever the nanotime.
            EXPECT_EQ(room[i].fineTime, syncs[i] * 32) << c.name << " photon " << i;
            EXPECT_EQ(room[i].detector, detectors[i]) << c.name << " photon " << i;
            EXPECT_EQ(room[i].microTime, c.syncPeriod > 0 ? nanotimes[i] : 0) << c.name << " photon " << i;
        }
        // The index's histogram of the nanotimes: each detector's photons per
        // step, to the last step with a photon (3124); none without micro times.
        const auto again = PhotonFile::open(path, reason);
        ASSERT_TRUE(again) << c.name << ": " << reason;
        virtual_correlator::PhotonFileIndex index;
        virtual_correlator::indexPhotonFile(*again, 0, 1, index);
        std::vector<std::int64_t> want[2];
        if (c.syncPeriod > 0) {
            want[0] = want[1] = std::vector<std::int64_t>(3125, 0);
            for (std::size_t i = 0; i < c.nanotimes; ++i) {
                ++want[detectors[i]][nanotimes[i]];
            }
        }
        EXPECT_EQ(index.decay[0], want[0]) << c.name;
        EXPECT_EQ(index.decay[1], want[1]) << c.name;
        std::filesystem::remove(path);
    }
}

// Nothing at the path is written to: a file, a link (to a file or to
// nowhere), a pipe, a folder.
TEST(Hdf5Recording, NeverOpensWhatExists) {
    const std::string folder = temporaryPath("hdf5-refusals");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string existing = folder + "/existing.h5", link = folder + "/link.h5",
                      dangling = folder + "/dangling.hdf5", pipe = folder + "/pipe.h5", inner = folder + "/inner.h5";
    writeBytes(existing, {1, 2, 3});
    std::filesystem::create_symlink(existing, link);
    std::filesystem::create_symlink(folder + "/nowhere.h5", dangling);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directories(inner);
    for (const std::string& path : {existing, link, dangling, pipe, inner}) {
        virtual_correlator::SampleSettings s;
        ASSERT_EQ(virtual_correlator::parseSampleSettings(("record=\"" + path + "\"").c_str(), s), "");
        std::string reason;
        EXPECT_FALSE(virtual_correlator::openPhotonFeed(s, 1, reason)) << path;
        EXPECT_NE(reason.find("exists at " + path + " already"), std::string::npos) << reason;
    }
    EXPECT_EQ(fileBytes(existing), (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), existing);
    EXPECT_FALSE(std::filesystem::exists(folder + "/nowhere.h5"));
    struct stat info {};
    EXPECT_TRUE(lstat(pipe.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_TRUE(std::filesystem::is_empty(inner));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace virtual_correlator_test
