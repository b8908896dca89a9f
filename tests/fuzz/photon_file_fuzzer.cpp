// Recorded photon files. PHOTON_FILE_TARGET 0 (photon_bytes): the input is a
// file, read by whichever reader its content names (PicoQuant PTU and PT3,
// the plain binary layout; Photon-HDF5 is left to the other target, as its
// bytes are parsed by Debian's HDF5 library). PHOTON_FILE_TARGET 1
// (photon_formats): the input is photons (first byte: the format), written by
// the tests' writer of that format and read back, which must give them again.
//
// Either way a reader must stop, keep times in order and channels in range,
// and what it accepts must replay through the built library to the raw sums
// of the photons it read (a quad layout, auto or cross by the input); what
// it refuses must start nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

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
// Each readout of the replay advances this much of the file's time.
constexpr std::int64_t kStepSeconds = 3600;
constexpr int kMostReadouts = 4;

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

// Every record of the file, in chunks, as the replay reads it.
WholeRead readWhole(const std::string& path, std::uintmax_t fileBytes) {
    WholeRead r;
    std::unique_ptr<vc::PhotonFile> file = vc::PhotonFile::open(path, r.reason);
    r.opened = file != nullptr;
    if (!file) {
        if (r.reason.empty()) {
            disagree("a file refused without a reason");
        }
        return r;
    }
    // A record takes at least 4 bytes: more calls than that cannot be reading.
    const std::uintmax_t mostCalls = fileBytes / 4 + 8;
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
#if PHOTON_FILE_TARGET == 0
    static const unsigned char hdf5Signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1A, '\n'};
    if (size < 1 || (size >= 9 && std::memcmp(data + 1, hdf5Signature, 8) == 0)) {
        return 0;
    }
    writeFile(path, data + 1, size - 1);
    const WholeRead r = readWhole(path, size - 1);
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
#endif
    checkReplay(path, r, mode, kind);
    return 0;
}
