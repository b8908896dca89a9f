// Files that change under a replay, and files whose contents would make a
// replay hang or fill memory: a file replaced by another of the same size
// and time, many photons at one time, a few photons over a very long span,
// and Photon-HDF5 files with huge chunks or with data kept outside the file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "correlation_theory.h"
#include "multi_tau_correlator.h"
#include "photon_file_writers.h"
#include "raw_sum_reference.h"
#include "virtual_device.h"

#if defined(VIRTUAL_CORRELATOR_HAVE_HDF5)
#include <fcntl.h>
#include <hdf5.h>
#include <unistd.h>
#endif

namespace virtual_correlator_test {
namespace {

using ChannelPair = ColumnChannels;
using virtual_correlator::MultiTauCorrelator;
using virtual_correlator::Photon;

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string messages() { return contents(VirtualDevice::instance().messageFile()); }

// The number after `key=` in the message file's facts record; -1 without one.
double factOf(const std::string& key) {
    const std::string text = messages();
    const std::size_t line = text.find("file-facts ");
    if (line == std::string::npos) {
        return -1;
    }
    const std::size_t at = text.find(" " + key + "=", line);
    if (at == std::string::npos) {
        return -1;
    }
    return std::stod(text.substr(at + key.size() + 2));
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Reads until the replay stands at `end` seconds (or `patience` seconds have
// passed); returns the last readout.
DeviceReadout readUntil(double end, double patience) {
    VirtualDevice& dev = VirtualDevice::instance();
    const auto started = std::chrono::steady_clock::now();
    DeviceReadout r = dev.read();
    while (r.ok && r.scalar != static_cast<float>(end) && seconds(started) < patience) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        r = dev.read();
    }
    return r;
}

std::string fileText(const std::string& path, const std::string& more = "") {
    return "source=file file=\"" + path + "\" " + more;
}

// ---- a file replaced by another of the same size and modification time

// `count` photons on channels 0 and 1, evenly over `span` bins.
std::vector<TaggedPhoton> evenPhotons(std::int64_t count, std::int64_t span) {
    std::vector<TaggedPhoton> photons;
    for (std::int64_t i = 0; i < count; ++i) {
        photons.push_back({i * span / count, static_cast<int>(i % 2)});
    }
    return photons;
}

TEST(ReplacedFile, IsIndexedAfreshThoughItsSizeAndTimeAreTheOldOnes) {
    const std::string path = temporaryPath("replaced.bin"), other = temporaryPath("replacement.bin");
    const std::int64_t second = 640'000'000;
    writePhotonFile(FileKind::kPlainBinary, path, evenPhotons(20000, 4 * second));
    writePhotonFile(FileKind::kPlainBinary, other, evenPhotons(20000, 1 * second));
    ASSERT_EQ(std::filesystem::file_size(path), std::filesystem::file_size(other));

    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    dev.start(0, 80, 1, fileText(path, "pace=fast"));
    const double first = factOf("end");
    EXPECT_NEAR(first, 4.0, 1e-3);
    dev.stop();
    dev.release();  // Windows lets no one write over a file a replay holds open

    // Written over in place (the same inode), its time set back: only its
    // time of change and its bytes tell.
    const auto changed = std::filesystem::last_write_time(path);
    std::string replacement;
    {
        std::ifstream in(other, std::ios::binary);
        replacement.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << replacement;
    }
    std::filesystem::last_write_time(path, changed);

    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    dev.start(0, 80, 1, fileText(path, "pace=fast"));
    EXPECT_NEAR(factOf("end"), 1.0, 1e-3) << messages();
    const DeviceReadout r = readUntil(factOf("end"), 20 * kTimingSlowdown);
    EXPECT_NEAR(r.scalar, 1.0, 1e-3) << "the replay ends with the new file";
    dev.stop();
    dev.release();
    std::filesystem::remove(path);
    std::filesystem::remove(other);
}

// The facts name the file's identity: another file at the path has another.
TEST(ReplacedFile, HasAnotherIdentityInTheFacts) {
    const std::string path = temporaryPath("identity.bin"), other = temporaryPath("identity other.bin");
    writePhotonFile(FileKind::kPlainBinary, path, evenPhotons(2000, 640'000));
    writePhotonFile(FileKind::kPlainBinary, other, evenPhotons(2000, 640'000));
    VirtualDevice& dev = VirtualDevice::instance();
    const auto identity = [&] {
        dev.initialize(kQuadMode.initializationCode);
        dev.start(0, 80, 1, fileText(path, "pace=fast"));
        dev.stop();
        const std::string text = messages();
        dev.release();  // the file closed, so that Windows lets it be replaced
        const std::size_t at = text.find(" identity=");
        return at == std::string::npos ? std::string() : text.substr(at, text.find(' ', at + 1) - at);
    };
    const std::string before = identity();
    ASSERT_FALSE(before.empty()) << messages();
    EXPECT_EQ(identity(), before) << "the same file";
    std::filesystem::rename(other, path);  // the same bytes, another file
    EXPECT_NE(identity(), before);
    std::filesystem::remove(path);
}

// The values of `key` in the `decay` record, one a step; empty without one.
std::vector<std::int64_t> decayCounts(const std::string& text, const std::string& key) {
    std::vector<std::int64_t> counts;
    const std::size_t line = text.find("\ndecay ");
    if (line == std::string::npos) {
        return counts;
    }
    const std::size_t end = text.find('\n', line + 1);
    const std::size_t at = text.find(" " + key + "=", line);
    if (at == std::string::npos || at > end) {
        return counts;
    }
    std::istringstream in(text.substr(at + key.size() + 2, text.find_first_of(" \n", at + 1) - at - key.size() - 2));
    for (std::string value; std::getline(in, value, ',');) {
        counts.push_back(std::stoll(value));
    }
    return counts;
}

// Every start of a T3 file's replay writes each detector's micro-time
// histogram of the whole file (also when the index is the cached one's); a T2
// file has none.
TEST(FileFacts, TheStartWritesEachDetectorsDecayForAT3FileOnly) {
    const FileKindInfo& kind = infoOf(FileKind::kPtuPicoHarpT3);
    const std::string t3 = temporaryPath("decay record.ptu"), t2 = temporaryPath("no decay.bin");
    std::vector<TaggedPhoton> photons;
    for (std::int64_t k = 0; k < 5000; ++k) {
        // Detector 1 at micro steps 0 and 1 (a fine bin is 390.625 steps of
        // 4 ps: 0 and 391 here), detector 2 at 0; channel 2 not replayed.
        const int channel = static_cast<int>(k % 3);
        const std::int64_t offset = channel == 0 && k % 2 ? 1 : 0;
        photons.push_back({k * kind.syncFine + offset, channel + kind.lowestChannel});
    }
    writePhotonFile(kind.kind, t3, photons);
    writePhotonFile(FileKind::kPlainBinary, t2, evenPhotons(2000, 640'000));
    VirtualDevice& dev = VirtualDevice::instance();
    for (int start = 0; start < 2; ++start) {
        ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
        dev.start(0, 80, 1, fileText(t3, "pace=fast"));
        dev.stop();
        const std::string text = messages();
        dev.release();
        const std::vector<std::int64_t> one = decayCounts(text, "counts1"), two = decayCounts(text, "counts2");
        ASSERT_EQ(one.size(), 392u) << text.substr(0, 400);
        EXPECT_EQ(two.size(), one.size());
        EXPECT_EQ(one[0], 834);
        EXPECT_EQ(one[391], 833);
        EXPECT_EQ(std::accumulate(one.begin(), one.end(), std::int64_t{0}), 1667);
        EXPECT_EQ(two.empty() ? -1 : two[0], 1667);
        EXPECT_EQ(std::accumulate(two.begin(), two.end(), std::int64_t{0}), 1667);
        const std::size_t at = text.find("\ndecay step=");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(std::stod(text.substr(at + 12)), 4e-12);
    }
    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    dev.start(0, 80, 1, fileText(t2, "pace=fast"));
    dev.stop();
    EXPECT_NE(messages().find("file-facts "), std::string::npos);
    EXPECT_EQ(messages().find("\ndecay "), std::string::npos) << messages();
    dev.release();
    std::filesystem::remove(t3);
    std::filesystem::remove(t2);
}

// ---- many photons at one time

std::vector<std::int64_t> timesOf(const std::vector<Photon>& photons, int detector) {
    std::vector<std::int64_t> times;
    for (const Photon& p : photons) {
        if (p.detector == detector) {
            times.push_back(p.fineTime);
        }
    }
    return times;
}

struct Layout {
    const char* name;
    int lagsPerStage, lags;
    std::vector<ChannelPair> columns;
};

// 150,000 photons at each of two times, a few others around them: every
// photon of a time pairs with every one before it, so pairing photon by
// photon costs 10^10 steps, and the readout between them takes the pairs of
// the incomplete bin out the same way.
TEST(ManyPhotonsAtOneTime, CostLittleAndGiveTheSumsOfTheirDefinition) {
    std::vector<Photon> photons;
    for (const std::int64_t t : {std::int64_t{5}, std::int64_t{4000}}) {
        photons.push_back({t - 3, 1});
        for (int i = 0; i < 150000; ++i) {
            photons.push_back({t, i % 3 == 0 ? 1 : 0});
        }
        photons.push_back({t + 2, 0});
    }
    const std::vector<Layout> layouts = {{"single", 32, 1120, {{0, 0}}},
                                         {"dual", 16, 624, {{0, 1}, {1, 0}}},
                                         {"quad", 8, 288, {{0, 0}, {1, 1}, {0, 1}, {1, 0}}}};
    for (const Layout& l : layouts) {
        const auto started = std::chrono::steady_clock::now();
        MultiTauCorrelator c(l.lagsPerStage, l.lags, l.columns);  // 100 kHz: many photon stages
        std::vector<double> numerator(l.columns.size() * static_cast<std::size_t>(l.lags)), weight(l.lags),
            first(numerator.size()), second(numerator.size());
        std::size_t added = 0;
        for (const std::int64_t readAt : {std::int64_t{5}, std::int64_t{6}, std::int64_t{4000}, std::int64_t{90000}}) {
            std::size_t until = added;
            while (until < photons.size() && photons[until].fineTime < readAt + 1) {
                ++until;
            }
            c.addPhotons(photons.data() + added, until - added);
            added = until;
            c.completeUntil(readAt);
            c.readRawSums(readAt, numerator.data(), weight.data(), first.data(), second.data());
            const std::vector<Photon> seen(photons.begin(), photons.begin() + static_cast<std::ptrdiff_t>(added));
            const virtual_correlator::RawSums want = virtual_correlator::rawSumsFromDefinition(
                virtual_correlator::lagRowsOf(c), {timesOf(seen, 0), timesOf(seen, 1)}, l.columns, readAt);
            EXPECT_EQ(numerator, want.numerator) << l.name << " at " << readAt;
            EXPECT_EQ(first, want.denomFirst) << l.name << " at " << readAt;
            EXPECT_EQ(second, want.denomSecond) << l.name << " at " << readAt;
        }
        // A bound for a hang, not a speed goal: pairing photon by photon takes minutes.
        EXPECT_LT(seconds(started), 10 * kTimingSlowdown) << l.name;
    }
}

TEST(ManyPhotonsAtOneTime, StopAReplayAtOnce) {
    std::vector<TaggedPhoton> photons;
    for (int i = 0; i < 300000; ++i) {
        photons.push_back({0, i % 2});
    }
    photons.push_back({640'000, 0});  // 1 ms
    const std::string path = temporaryPath("one time.bin");
    writePhotonFile(FileKind::kPlainBinary, path, photons);
    VirtualDevice& dev = VirtualDevice::instance();
    for (const CorrelatorMode* mode : {&kSingleMode, &kQuadMode}) {
        ASSERT_EQ(dev.initialize(mode->initializationCode), 1);
        const auto started = std::chrono::steady_clock::now();
        dev.start(0, 80, 1, fileText(path, "pace=fast"));
        const DeviceReadout r = readUntil(640'001 * kFineBin, 60 * kTimingSlowdown);
        dev.stop();
        EXPECT_FLOAT_EQ(r.scalar, static_cast<float>(640'001 * kFineBin));
        EXPECT_LT(seconds(started), 10 * kTimingSlowdown)
            << "a hang, not a speed goal: pairing one by one takes minutes";
    }
    dev.release();
    std::filesystem::remove(path);
}

// ---- a few photons over a long span

TEST(SparseFile, SkipsTheTimeWithoutPhotons) {
    // Four photons over 1e8 s, in a plain file of 1 ns units.
    const std::string path = temporaryPath("sparse.bin");
    const std::int64_t second = 640'000'000;
    std::vector<unsigned char> bytes = {'K', 'V', 'P', 'H', 'O', 'T', '0', '1'};
    const auto append = [&bytes](const void* from, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(from);
        bytes.insert(bytes.end(), b, b + n);  // little-endian hosts
    };
    const double unit = 1e-9;
    append(&unit, 8);
    for (const std::int64_t ns :
         {std::int64_t{0}, std::int64_t{1'000'000'000}, std::int64_t{50'000'000} * 1'000'000'000,
          std::int64_t{100'000'000} * 1'000'000'000}) {
        append(&ns, 8);
        bytes.push_back(static_cast<unsigned char>(bytes.size() % 2));
    }
    writeBytes(path, bytes);
    const double end = static_cast<double>(100'000'000 * second + 1) * kFineBin;
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    const auto started = std::chrono::steady_clock::now();
    dev.start(0, 80, 1, fileText(path, "pace=fast"));
    const DeviceReadout r = readUntil(end, 30 * kTimingSlowdown);
    EXPECT_FLOAT_EQ(r.scalar, static_cast<float>(end)) << "after " << seconds(started) << " s";
    EXPECT_EQ(r.lagWeight[0], static_cast<double>(100'000'000 * second + 1 - 1)) << "every bin counts, empty or not";
    EXPECT_EQ(r.traceLength, kTraceCapacity);
    dev.stop();
    dev.release();
    std::filesystem::remove(path);
}

#if defined(VIRTUAL_CORRELATOR_HAVE_HDF5)
// ---- Photon-HDF5 files that would hang a start

// A Photon-HDF5 file whose timestamps are made by `makeTimestamps(file,
// group, times)`; the rest as a recording stores it.
template <class MakeTimestamps>
void writeOddHdf5(const std::string& path, const std::vector<std::int64_t>& times, MakeTimestamps makeTimestamps) {
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    const hid_t data = H5Gcreate2(file, "/photon_data", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t specs = H5Gcreate2(file, "/photon_data/timestamps_specs", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const double unit = 1e-9;
    const hid_t scalar = H5Screate(H5S_SCALAR);
    const hid_t unitSet = H5Dcreate2(file, "/photon_data/timestamps_specs/timestamps_unit", H5T_IEEE_F64LE, scalar,
                                     H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(unitSet, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &unit);
    H5Dclose(unitSet);
    H5Sclose(scalar);
    makeTimestamps(file, data, times);
    H5Gclose(specs);
    H5Gclose(data);
    H5Fclose(file);
}

// Starts `text` in a thread of its own; a start that has not returned after
// `patience` seconds is a hang. `unblock` then frees it (a FIFO opened for
// writing), so the test ends.
bool startReturns(const std::string& text, double patience, const std::function<void()>& unblock = {}) {
    VirtualDevice& dev = VirtualDevice::instance();
    auto started = std::async(std::launch::async, [&] { dev.start(0, 80, 1, text); });
    const bool returned =
        started.wait_for(std::chrono::duration<double>(patience * kTimingSlowdown)) == std::future_status::ready;
    if (!returned && unblock) {
        unblock();
    }
    started.get();
    return returned;
}

// A FIFO that a blocked reader waits on, and a writer that frees it.
struct Fifo {
    std::string path;
    explicit Fifo(const std::string& name) : path(temporaryPath(name)) {
        std::filesystem::remove(path);
        mkfifo(path.c_str(), 0600);
    }
    ~Fifo() { std::filesystem::remove(path); }
    void unblock() const {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

TEST(Hdf5File, WithAHugeChunkIsRefusedAtOnceWithTheReason) {
    // 4M timestamps in one deflated chunk of 16M (128 MB): a few MB on disk.
    const std::string path = temporaryPath("huge chunk.h5");
    std::vector<std::int64_t> times(std::size_t{1} << 22);
    for (std::size_t i = 0; i < times.size(); ++i) {
        times[i] = static_cast<std::int64_t>(i) * 100;
    }
    writeOddHdf5(path, times, [](hid_t file, hid_t, const std::vector<std::int64_t>& t) {
        const hsize_t n = t.size(), most = H5S_UNLIMITED, chunk = hsize_t{1} << 24;
        const hid_t space = H5Screate_simple(1, &n, &most);
        const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(creation, 1, &chunk);
        H5Pset_deflate(creation, 1);
        const hid_t set =
            H5Dcreate2(file, "/photon_data/timestamps", H5T_STD_I64LE, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        H5Dwrite(set, H5T_NATIVE_INT64, H5S_ALL, H5S_ALL, H5P_DEFAULT, t.data());
        H5Dclose(set);
        H5Pclose(creation);
        H5Sclose(space);
    });
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    EXPECT_TRUE(startReturns(fileText(path, "pace=fast"), 20)) << "every slice decompresses the whole chunk";
    EXPECT_FALSE(dev.read().ok);
    EXPECT_NE(messages().find("chunks of 134217728 bytes"), std::string::npos) << messages();
    std::filesystem::remove(path);
}

TEST(Hdf5File, WithTimestampsOutsideTheFileIsRefusedWithTheReason) {
    const Fifo fifo("hdf5 target fifo");
    const std::vector<std::int64_t> times = {0, 100, 200, 300};
    struct Case {
        const char* name;
        std::function<void(hid_t, hid_t, const std::vector<std::int64_t>&)> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"an external link to a FIFO",
         [&](hid_t file, hid_t, const std::vector<std::int64_t>&) {
             H5Lcreate_external(fifo.path.c_str(), "/photon_data/timestamps", file, "/photon_data/timestamps",
                                H5P_DEFAULT, H5P_DEFAULT);
         },
         "/photon_data/timestamps is a link to another file"},
        {"an external link for the group",
         [&](hid_t file, hid_t, const std::vector<std::int64_t>&) {
             H5Ldelete(file, "/photon_data/timestamps_specs", H5P_DEFAULT);
             H5Ldelete(file, "/photon_data", H5P_DEFAULT);
             H5Lcreate_external(fifo.path.c_str(), "/photon_data", file, "/photon_data", H5P_DEFAULT, H5P_DEFAULT);
         },
         "/photon_data is a link to another file"},
        {"external storage in a FIFO",
         [&](hid_t file, hid_t, const std::vector<std::int64_t>& t) {
             const hsize_t n = t.size();
             const hid_t space = H5Screate_simple(1, &n, nullptr);
             const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
             H5Pset_external(creation, fifo.path.c_str(), 0, n * 8);
             const hid_t set =
                 H5Dcreate2(file, "/photon_data/timestamps", H5T_STD_I64LE, space, H5P_DEFAULT, creation, H5P_DEFAULT);
             H5Dclose(set);
             H5Pclose(creation);
             H5Sclose(space);
         },
         "/photon_data/timestamps is stored in another file"},
        {"external storage in /dev/zero",
         [&](hid_t file, hid_t, const std::vector<std::int64_t>&) {
             const hsize_t n = hsize_t{1} << 40, most = H5S_UNLIMITED;
             const hid_t space = H5Screate_simple(1, &n, &most);
             const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
             H5Pset_external(creation, "/dev/zero", 0, H5F_UNLIMITED);
             const hid_t set =
                 H5Dcreate2(file, "/photon_data/timestamps", H5T_STD_I64LE, space, H5P_DEFAULT, creation, H5P_DEFAULT);
             H5Dclose(set);
             H5Pclose(creation);
             H5Sclose(space);
         },
         "/photon_data/timestamps is stored in another file"},
    };
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(kQuadMode.initializationCode), 1);
    for (const Case& c : cases) {
        const std::string path = temporaryPath("outside.h5");
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        writeOddHdf5(path, times, c.make);
        EXPECT_TRUE(startReturns(fileText(path, "pace=fast"), 20, [&] { fifo.unblock(); })) << c.name;
        EXPECT_FALSE(dev.read().ok) << c.name;
        EXPECT_NE(messages().find(c.reason), std::string::npos) << c.name << ": " << messages();
        dev.stop();
        std::filesystem::remove(path);
    }
}
#endif

}  // namespace
}  // namespace virtual_correlator_test
