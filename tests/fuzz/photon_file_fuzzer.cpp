// Recorded photon files. PHOTON_FILE_TARGET 0 (photon_bytes): the input is a
// file, read by whichever reader its content names (PicoQuant PTU and PT3,
// the plain binary layout; Photon-HDF5 is left to the other targets, as its
// bytes are parsed by Debian's HDF5 library). PHOTON_FILE_TARGET 1
// (photon_formats): the input is photons (first byte: the format), written by
// the tests' writer of that format and read back, which must give them again.
// PHOTON_FILE_TARGET 2 (photon_hazards): the input is the shape of a file
// that could hang a replay or fill memory: runs of up to 2^20 photons at one
// time, gaps of up to 2^63 file units, units down to 1e-18 s, and
// Photon-HDF5 files in chunks of 2^6 to 2^25 records or with their timestamps
// behind an external link or in external storage (a FIFO, /dev/zero). Each
// is replayed as korvane_correlate does (pace=fast), and its start, its stop
// in mid-replay and its whole replay must each end within seconds.
//
// Either way a reader must stop, keep times in order and channels in range,
// and what it accepts must replay through the built library to the raw sums
// of the photons it read (a quad layout, auto or cross by the input); what
// it refuses must start nothing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#if PHOTON_FILE_TARGET == 2
#include <hdf5.h>
#endif

#include "correlator/modes.h"
#include "fuzz_input.h"
#include "documented_columns.h"
#include "multi_tau_correlator.h"
#include "photon_file.h"
#include "photon_file_writers.h"
#include "raw_sum_reference.h"
#include "virtual_device.h"

namespace fs = std::filesystem;
namespace vc = virtual_correlator;
using virtual_correlator_test::DeviceReadout;
using virtual_correlator_test::VirtualDevice;

namespace {

constexpr std::int64_t kFinePerSecond = 640000000;
#if PHOTON_FILE_TARGET != 2
// Each readout of the replay advances this much of the file's time.
constexpr std::int64_t kStepSeconds = 3600;
constexpr int kMostReadouts = 4;
#endif

[[noreturn]] void disagree(const std::string& what) {
    std::fprintf(stderr, "photon file fuzzer: %s\n", what.c_str());
    std::abort();
}

const std::string& scratchFile() {
    static const std::string path =
        (fs::temp_directory_path() / ("korvane-photons-" + std::to_string(getpid()) + ".bin")).string();
    return path;
}

#if PHOTON_FILE_TARGET == 0
void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        disagree("cannot write " + path);
    }
}
#endif

struct WholeRead {
    bool opened = false;
    std::string reason;
    std::string problem;
    std::vector<vc::TaggedPhoton> photons;
    std::int64_t latest = 0;
};

// Every record of the file, in chunks, as the replay reads it. A record
// takes at least 4 bytes, unless the caller knows better (`mostRecords`).
WholeRead readWhole(const std::string& path, std::uintmax_t fileBytes, std::uintmax_t mostRecords = 0) {
    WholeRead r;
    std::unique_ptr<vc::PhotonFile> file = vc::PhotonFile::open(path, r.reason);
    r.opened = file != nullptr;
    if (!file) {
        if (r.reason.empty()) {
            disagree("a file refused without a reason");
        }
        return r;
    }
    // More calls than records cannot be reading.
    const std::uintmax_t mostCalls = (mostRecords > 0 ? mostRecords : fileBytes / 4) + 8;
    for (std::uintmax_t call = 0;; ++call) {
        if (call > mostCalls) {
            disagree("the reader keeps reading past the end of a " + std::to_string(fileBytes) + "-byte file");
        }
        const bool more = file->read(r.photons, 512, r.problem);
        if (!r.problem.empty() || !more) {
            break;
        }
    }
    for (std::size_t i = 0; i < r.photons.size(); ++i) {
        const vc::TaggedPhoton& p = r.photons[i];
        if (p.fineTime < 0 || (i > 0 && p.fineTime < r.photons[i - 1].fineTime)) {
            disagree("photon " + std::to_string(i) + " out of time order");
        }
        if (p.channel < 0 || p.channel > file->maxChannel()) {
            disagree("photon " + std::to_string(i) + " on channel " + std::to_string(p.channel) +
                     ", which the format cannot hold");
        }
    }
    r.latest = file->latestFineTime();
    if (!r.photons.empty() && r.latest < r.photons.back().fineTime) {
        disagree("the latest record time lies before the last photon");
    }
    return r;
}

void checkRawSums(const WholeRead& r, const CorrelatorMode& mode, int kind, const DeviceReadout& got) {
    // The two lowest channels with photons are detectors 1 and 2.
    std::vector<int> channels;
    for (const vc::TaggedPhoton& p : r.photons) {
        channels.push_back(p.channel);
    }
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    std::vector<std::vector<std::int64_t>> byDetector(2);
    for (const vc::TaggedPhoton& p : r.photons) {
        for (std::size_t d = 0; d < 2 && d < channels.size(); ++d) {
            if (p.channel == channels[d]) {
                byDetector[d].push_back(p.fineTime);
            }
        }
    }
    const std::vector<ColumnChannels> columns = documentedColumns(mode.columns, kind);
    const vc::MultiTauCorrelator layout(mode.lagsPerStage, mode.lags, columns);
    const vc::RawSums want = vc::rawSumsFromDefinition(vc::lagRowsOf(layout), byDetector, columns, r.latest + 1);
    for (std::size_t k = 0; k < want.numerator.size(); ++k) {
        if (got.numerator[k] != want.numerator[k] || got.denomFirst[k] != want.denomFirst[k] ||
            got.denomSecond[k] != want.denomSecond[k]) {
            disagree("raw sums of entry " + std::to_string(k) + " differ from the definition on the " +
                     std::to_string(r.photons.size()) + " photons read");
        }
    }
    for (std::size_t i = 0; i < want.lagWeight.size(); ++i) {
        if (got.lagWeight[i] != want.lagWeight[i]) {
            disagree("the count of terms of row " + std::to_string(i) + " differs from the definition");
        }
    }
}

#if PHOTON_FILE_TARGET != 2
// The file through the library as korvane starts it.
void checkReplay(const std::string& path, const WholeRead& r, const CorrelatorMode& mode, int kind) {
    VirtualDevice& device = VirtualDevice::instance();
    if (device.initialize(mode.initializationCode) != kInitializeSucceeded) {
        disagree("the device refused its own initialisation code");
    }
    device.start(kind, 80, 1, "source=file file=\"" + path + "\" clock=virtual step=" + std::to_string(kStepSeconds));
    const bool acceptable = r.opened && r.problem.empty() && !r.photons.empty();
    DeviceReadout got = device.read();
    if (!acceptable) {
        if (got.ok) {
            disagree("a file the reader refuses (" + (r.opened ? r.problem : r.reason) + ") replays");
        }
    } else if (!got.ok) {
        disagree("a file of " + std::to_string(r.photons.size()) + " readable photons does not replay");
    } else if (r.latest + 1 <= kMostReadouts * kStepSeconds * kFinePerSecond) {
        for (int readouts = 1; readouts < kMostReadouts; ++readouts) {
            got = device.read();
        }
        checkRawSums(r, mode, kind, got);
    }
    device.release();
}
#endif

#if PHOTON_FILE_TARGET == 2
// What a start, a stop in mid-replay and a whole replay may take: far more
// than they do, far less than a hang (libFuzzer's -timeout catches a start
// that never returns).
constexpr double kMostStartSeconds = 5, kMostStopSeconds = 2, kMostReplaySeconds = 8;
constexpr std::size_t kMostPhotons = std::size_t{1} << 20;

enum class Layout { kPlain, kHdf5, kHdf5Chunked, kHdf5ExternalLink, kHdf5ExternalStorage, kCount };

struct Hazard {
    Layout layout = Layout::kPlain;
    double unit = 1e-9;               // s per file unit
    hsize_t chunkRecords = 0;         // kHdf5Chunked
    bool toDevZero = false;           // kHdf5ExternalStorage: /dev/zero, else a FIFO
    std::vector<std::int64_t> times;  // file units
    std::vector<std::uint8_t> channels;
};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

const std::string& fifoPath() {
    static const std::string path = [] {
        const std::string p =
            (fs::temp_directory_path() / ("korvane-hazard-fifo-" + std::to_string(getpid()))).string();
        ::unlink(p.c_str());
        if (::mkfifo(p.c_str(), 0600) != 0) {
            disagree("cannot make the FIFO " + p);
        }
        return p;
    }();
    return path;
}

Hazard decodeHazard(FuzzInput& in) {
    Hazard h;
    h.layout = static_cast<Layout>(in.below(static_cast<unsigned>(Layout::kCount)));
    static const double units[] = {1e-3, 1e-9, 1e-12, 1e-18};
    h.unit = units[in.below(4)];
    // Chunks of 2^6 to 2^25 records: smaller ones cost HDF5 a lookup a
    // chunk, time in proportion to the file, not a hang.
    h.chunkRecords = hsize_t{1} << (6 + in.below(20));
    h.toDevZero = in.below(2) == 1;
    // Runs of photons at one time: a run of up to 2^20, then a gap.
    const unsigned runs = 1 + in.below(32);
    std::uint64_t t = 0;
    for (unsigned run = 0; run < runs && !in.exhausted(); ++run) {
        const unsigned sizeKind = in.below(4);
        std::size_t repeat = sizeKind == 3 ? std::size_t{in.u16()} << in.below(5) : 1 + in.below(8);
        repeat = std::min(repeat, kMostPhotons - h.times.size());
        const std::uint8_t channel = static_cast<std::uint8_t>(in.below(3));
        for (std::size_t i = 0; i < repeat; ++i) {
            h.times.push_back(static_cast<std::int64_t>(t));
            h.channels.push_back(static_cast<std::uint8_t>((channel + (i % 2)) % 3));
        }
        const unsigned gapKind = in.below(4);
        const std::uint64_t gap = gapKind == 0 ? in.byte() : gapKind == 1 ? in.u32() : in.u64() >> in.below(64);
        // Times stay below 2^62 units (the readers refuse more, which the
        // other targets try).
        t = std::min<std::uint64_t>(t + std::min<std::uint64_t>(gap, std::uint64_t{1} << 62),
                                    (std::uint64_t{1} << 62) - 1);
    }
    return h;
}

void writeHazardPlain(const std::string& path, const Hazard& h) {
    std::vector<unsigned char> bytes = {'K', 'V', 'P', 'H', 'O', 'T', '0', '1'};
    const auto append = [&bytes](std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) {
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        }
    };
    std::uint64_t unitBits;
    std::memcpy(&unitBits, &h.unit, sizeof unitBits);
    append(unitBits, 8);
    for (std::size_t i = 0; i < h.times.size(); ++i) {
        append(static_cast<std::uint64_t>(h.times[i]), 8);
        append(h.channels[i], 1);
    }
    virtual_correlator_test::writeBytes(path, bytes);
}

void writeHazardHdf5(const std::string& path, const Hazard& h) {
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    if (file < 0) {
        disagree("cannot write " + path);
    }
    H5Gclose(H5Gcreate2(file, "/photon_data", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    H5Gclose(H5Gcreate2(file, "/photon_data/timestamps_specs", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    const hid_t scalar = H5Screate(H5S_SCALAR);
    const hid_t unitSet = H5Dcreate2(file, "/photon_data/timestamps_specs/timestamps_unit", H5T_IEEE_F64LE, scalar,
                                     H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(unitSet, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &h.unit);
    H5Dclose(unitSet);
    H5Sclose(scalar);
    const hsize_t n = h.times.size(), unlimited = H5S_UNLIMITED;
    const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
    bool write = true;
    switch (h.layout) {
        case Layout::kHdf5Chunked:
            H5Pset_chunk(creation, 1, &h.chunkRecords);
            H5Pset_deflate(creation, 1);
            break;
        case Layout::kHdf5ExternalStorage:
            H5Pset_external(creation, h.toDevZero ? "/dev/zero" : fifoPath().c_str(), 0, H5F_UNLIMITED);
            write = false;
            break;
        default: break;
    }
    const hid_t space = H5Screate_simple(1, &n, h.layout == Layout::kHdf5Chunked ? &unlimited : nullptr);
    if (h.layout == Layout::kHdf5ExternalLink) {
        H5Lcreate_external(fifoPath().c_str(), "/photon_data/timestamps", file, "/photon_data/timestamps", H5P_DEFAULT,
                           H5P_DEFAULT);
    } else {
        const hid_t set =
            H5Dcreate2(file, "/photon_data/timestamps", H5T_STD_I64LE, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        if (write && n > 0) {
            H5Dwrite(set, H5T_NATIVE_INT64, H5S_ALL, H5S_ALL, H5P_DEFAULT, h.times.data());
        }
        H5Dclose(set);
    }
    const hid_t detectors = H5Dcreate2(file, "/photon_data/detectors", H5T_STD_U8LE, space, H5P_DEFAULT,
                                       h.layout == Layout::kHdf5Chunked ? creation : H5P_DEFAULT, H5P_DEFAULT);
    if (n > 0) {
        H5Dwrite(detectors, H5T_NATIVE_UINT8, H5S_ALL, H5S_ALL, H5P_DEFAULT, h.channels.data());
    }
    H5Dclose(detectors);
    H5Sclose(space);
    H5Pclose(creation);
    H5Fclose(file);
}

// The hazard through the library, as korvane_correlate replays a file: its
// start, a stop soon after, and the whole replay, each within its bound,
// then the raw sums of the photons the reader read.
void checkHazard(const std::string& path, const Hazard& h, const CorrelatorMode& mode, int kind) {
    const bool outside = h.layout == Layout::kHdf5ExternalLink || h.layout == Layout::kHdf5ExternalStorage;
    WholeRead r;
    if (!outside) {
        r = readWhole(path, fs::file_size(path), h.times.size());
    }
    const bool acceptable = !outside && r.opened && r.problem.empty() && !r.photons.empty();
    VirtualDevice& device = VirtualDevice::instance();
    if (device.initialize(mode.initializationCode) != kInitializeSucceeded) {
        disagree("the device refused its own initialisation code");
    }
    const std::string text = "source=file file=\"" + path + "\" pace=fast";
    const std::string what = std::to_string(h.times.size()) + " photons over " +
                             std::to_string(static_cast<double>(h.times.empty() ? 0 : h.times.back()) * h.unit) + " s";
    for (const bool stopSoon : {true, false}) {
        auto started = std::chrono::steady_clock::now();
        device.start(kind, 80, 1, text);
        if (seconds(started) > kMostStartSeconds) {
            disagree("the start on " + what + " took " + std::to_string(seconds(started)) + " s");
        }
        DeviceReadout got = device.read();
        if (!acceptable) {
            if (got.ok) {
                disagree("a file the reader refuses (" +
                         (outside    ? std::string("data outside the file")
                          : r.opened ? r.problem
                                     : r.reason) +
                         ") replays");
            }
            break;
        }
        if (!got.ok) {
            disagree("a file of " + what + " does not replay");
        }
        if (!stopSoon) {
            const float end = static_cast<float>(static_cast<double>(r.latest + 1) / kFinePerSecond);
            started = std::chrono::steady_clock::now();
            while (got.scalar != end) {
                if (seconds(started) > kMostReplaySeconds) {
                    disagree("the replay of " + what + " stands at " + std::to_string(got.scalar) + " s of " +
                             std::to_string(end) + " s after " + std::to_string(kMostReplaySeconds) + " s");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                got = device.read();
            }
        }
        started = std::chrono::steady_clock::now();
        device.stop();
        if (seconds(started) > kMostStopSeconds) {
            disagree("the stop of the replay of " + what + " took " + std::to_string(seconds(started)) + " s");
        }
        if (!stopSoon) {
            checkRawSums(r, mode, kind, device.read());
        }
    }
    device.release();
}
#endif

#if PHOTON_FILE_TARGET == 1
// Photons of up to 300 records on the format's grid and channels.
std::vector<vc::TaggedPhoton> decodePhotons(FuzzInput& in, const virtual_correlator_test::FileKindInfo& info) {
    std::vector<vc::TaggedPhoton> photons;
    const unsigned count = in.below(301);
    std::int64_t t = 0;
    const int channelCount = info.highestChannel - info.lowestChannel + 1;
    for (unsigned i = 0; i < count && !in.exhausted(); ++i) {
        const unsigned kind = in.below(4);
        // The widest step spans a few dozen of the narrowest wrap (PicoHarp
        // T3, 65536 syncs), so a file holds overflow records in runs but
        // never millions of them: the writer's time stays bounded.
        const std::int64_t step = kind == 0 ? 0 : kind == 1 ? in.byte() : kind == 2 ? in.u16() : (in.u32() >> 10);
        t += step * info.gridFine;
        photons.push_back({t, info.lowestChannel + static_cast<int>(in.below(static_cast<unsigned>(channelCount)))});
    }
    return photons;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = scratchFile();
    FuzzInput in(data, size);
    const CorrelatorMode& mode = kCorrelatorModes[2];
    const int kind = in.below(2);
#if PHOTON_FILE_TARGET == 2
    const Hazard hazard = decodeHazard(in);
    if (hazard.layout == Layout::kPlain) {
        writeHazardPlain(path, hazard);
    } else {
        writeHazardHdf5(path, hazard);
    }
    checkHazard(path, hazard, in.exhausted() ? mode : kCorrelatorModes[in.below(3)], kind);
    return 0;
#elif PHOTON_FILE_TARGET == 0
    static const unsigned char hdf5Signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1A, '\n'};
    if (size < 1 || (size >= 9 && std::memcmp(data + 1, hdf5Signature, 8) == 0)) {
        return 0;
    }
    writeFile(path, data + 1, size - 1);
    const WholeRead r = readWhole(path, size - 1);
    checkReplay(path, r, mode, kind);
    return 0;
#else
    const auto& kinds = virtual_correlator_test::allFileKinds();
    const auto& info = kinds[in.below(static_cast<unsigned>(kinds.size()))];
    const std::vector<vc::TaggedPhoton> photons = decodePhotons(in, info);
    virtual_correlator_test::writePhotonFile(info.kind, path, photons);
    const WholeRead r = readWhole(path, fs::file_size(path));
    if (!r.opened || !r.problem.empty()) {
        disagree(std::string(info.name) + " file of the writer refused: " + r.reason + r.problem);
    }
    if (r.photons.size() != photons.size()) {
        disagree(std::string(info.name) + ": " + std::to_string(photons.size()) + " photons written, " +
                 std::to_string(r.photons.size()) + " read");
    }
    for (std::size_t i = 0; i < photons.size(); ++i) {
        if (r.photons[i].fineTime != photons[i].fineTime || r.photons[i].channel != photons[i].channel) {
            disagree(std::string(info.name) + ": photon " + std::to_string(i) + " read back otherwise");
        }
    }
    checkReplay(path, r, mode, kind);
    return 0;
#endif
}
