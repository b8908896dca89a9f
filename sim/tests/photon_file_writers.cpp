#include "photon_file_writers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#if defined(_WIN32)
#include <process.h>
#define processId _getpid
#else
#include <unistd.h>
#define processId getpid
#endif

#if defined(VIRTUAL_CORRELATOR_HAVE_HDF5)
#include <hdf5.h>
#endif

namespace virtual_correlator_test {
namespace {

constexpr double kFineSeconds = kFineStepSeconds;

struct ByteWriter {
    std::vector<unsigned char> bytes;
    void raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        }
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void f64(double x) {
        std::uint64_t v;
        std::memcpy(&v, &x, sizeof v);
        u64(v);
    }
    void f32(float x) {
        std::uint32_t v;
        std::memcpy(&v, &x, sizeof v);
        u32(v);
    }
    void text(const std::string& s, std::size_t width) {
        std::vector<char> field(width, 0);
        std::memcpy(field.data(), s.data(), std::min(s.size(), width));
        raw(field.data(), width);
    }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
};

enum class Layout { kPicoHarpT2, kHydraHarpT2, kPicoHarpT3, kHydraHarpT3 };

struct RecordSpec {
    Layout layout;
    bool version1;
    std::uint32_t typeCode;
    double secondsPerUnit;       // T2: time resolution; T3: sync period
    double secondsPerMicro = 0;  // T3: the micro time's unit
};

RecordSpec specOf(FileKind kind) {
    switch (kind) {
        case FileKind::kPtuPicoHarpT2: return {Layout::kPicoHarpT2, false, 0x00010203, 4e-12};
        case FileKind::kPtuPicoHarpT3: return {Layout::kPicoHarpT3, false, 0x00010303, 8 * kFineSeconds, 4e-12};
        case FileKind::kPtuHydraHarpV1T2: return {Layout::kHydraHarpT2, true, 0x00010204, 1e-12};
        case FileKind::kPtuHydraHarpV1T3: return {Layout::kHydraHarpT3, true, 0x00010304, 16 * kFineSeconds, 1e-12};
        case FileKind::kPtuHydraHarpT2: return {Layout::kHydraHarpT2, false, 0x01010204, 1e-12};
        case FileKind::kPtuHydraHarpT3: return {Layout::kHydraHarpT3, false, 0x01010304, 16 * kFineSeconds, 1e-12};
        case FileKind::kPtuTimeHarp260NT2: return {Layout::kHydraHarpT2, false, 0x00010205, 250e-12};
        case FileKind::kPtuTimeHarp260PT3: return {Layout::kHydraHarpT3, false, 0x00010306, 8 * kFineSeconds, 1e-12};
        case FileKind::kPtuGenericT2: return {Layout::kHydraHarpT2, false, 0x00010207, 5e-12};
        case FileKind::kPtuGenericT3: return {Layout::kHydraHarpT3, false, 0x00010307, 8 * kFineSeconds, 2e-12};
        case FileKind::kPt3: return {Layout::kPicoHarpT3, false, 0, 8 * kFineSeconds, 4e-12};
        default: throw std::logic_error("not a PicoQuant record file");
    }
}

// A reproducible stream of small numbers for markers and the order of records.
struct Dice {
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 11);
    }
};

// The records of `photons` in the given layout, with overflows, markers, syncs.
// A T3 photon is at its sync and its micro time; two photons of one sync on
// different channels are now and then stored in the other order, as a card
// may store them.
std::vector<std::uint32_t> encodeRecords(const RecordSpec& spec, const std::vector<TaggedPhoton>& photons) {
    const bool t3 = spec.layout == Layout::kPicoHarpT3 || spec.layout == Layout::kHydraHarpT3;
    const double unitsPerFine = kFineSeconds / spec.secondsPerUnit;
    std::int64_t wrap = 0;
    switch (spec.layout) {
        case Layout::kPicoHarpT2: wrap = 210698240; break;
        case Layout::kPicoHarpT3: wrap = 65536; break;
        case Layout::kHydraHarpT2: wrap = spec.version1 ? 33552000 : 33554432; break;
        case Layout::kHydraHarpT3: wrap = 1024; break;
    }
    const std::int64_t maxOverflowCount = spec.layout == Layout::kHydraHarpT2 ? 0x1FFFFFF : 0x3FF;
    std::vector<std::uint32_t> out;
    Dice dice;
    std::int64_t base = 0;
    bool zeroForOne = false;
    const std::int64_t syncFine = t3 ? std::llround(spec.secondsPerUnit / kFineSeconds) : 0;
    // The latest photon's record, while nothing but photons of its sync follow it.
    std::size_t lastPhoton = 0;
    bool swappable = false;
    std::int64_t lastUnits = -1, lastTime = -1;
    int lastChannel = -1;
    for (const TaggedPhoton& p : photons) {
        const std::int64_t units =
            t3 ? p.fineTime / syncFine : std::llround(static_cast<double>(p.fineTime) * unitsPerFine);
        const std::uint32_t micro =
            t3 ? static_cast<std::uint32_t>(std::llround(static_cast<double>(p.fineTime - units * syncFine) *
                                                         kFineSeconds / spec.secondsPerMicro))
               : 0;
        while (units - base >= wrap) {
            const std::int64_t wraps = (units - base) / wrap;
            const bool counted =
                !spec.version1 && (spec.layout == Layout::kHydraHarpT2 || spec.layout == Layout::kHydraHarpT3);
            std::int64_t n = counted ? std::min(wraps, maxOverflowCount) : 1;
            switch (spec.layout) {
                case Layout::kPicoHarpT2: out.push_back(0xF0000000u); break;
                case Layout::kPicoHarpT3: out.push_back(0xF0000000u); break;
                case Layout::kHydraHarpT2:
                case Layout::kHydraHarpT3: {
                    std::uint32_t field = static_cast<std::uint32_t>(n);
                    if (counted && n == 1 && (zeroForOne = !zeroForOne)) {
                        field = 0;  // 0 also means one overflow
                    }
                    if (!counted) {
                        field = 0;
                    }
                    out.push_back(0x80000000u | (0x3Fu << 25) | field);
                    break;
                }
            }
            base += n * wrap;
            swappable = false;
        }
        const std::uint32_t in = static_cast<std::uint32_t>(units - base);
        const std::uint32_t channel = static_cast<std::uint32_t>(p.channel);
        if (dice.next() % 64 == 0) {  // a marker (or a T2 sync) at the photon's time
            swappable = false;
            const std::uint32_t marker = 1 + dice.next() % 15;
            switch (spec.layout) {
                case Layout::kPicoHarpT2: out.push_back(0xF0000000u | (in & ~0xFu) | marker); break;
                case Layout::kPicoHarpT3: out.push_back(0xF0000000u | (marker << 16) | in); break;
                case Layout::kHydraHarpT2:
                    out.push_back(0x80000000u | ((dice.next() % 2 ? marker : 0u) << 25) | in);
                    break;
                case Layout::kHydraHarpT3: out.push_back(0x80000000u | ((marker & 0xF) << 25) | in); break;
            }
        }
        switch (spec.layout) {
            case Layout::kPicoHarpT2: out.push_back(channel << 28 | in); break;
            case Layout::kPicoHarpT3: out.push_back(channel << 28 | (micro & 0xFFF) << 16 | in); break;
            case Layout::kHydraHarpT2: out.push_back(channel << 25 | in); break;
            case Layout::kHydraHarpT3: out.push_back(channel << 25 | (micro & 0x7FFF) << 10 | in); break;
        }
        // Photons of one time on two channels keep their order, so a reader that
        // sorts by time gives them back as written.
        if (t3 && swappable && units == lastUnits && p.channel != lastChannel && p.fineTime != lastTime &&
            dice.next() % 4 == 0) {
            std::swap(out[lastPhoton], out.back());
            swappable = false;
        } else {
            swappable = true;
        }
        lastPhoton = out.size() - 1;
        lastUnits = units;
        lastTime = p.fineTime;
        lastChannel = p.channel;
    }
    return out;
}

// A PTU header entry.
void tag(ByteWriter& w, const char* name, std::uint32_t type, std::uint64_t value, int index = -1) {
    w.text(name, 32);
    w.u32(static_cast<std::uint32_t>(index));
    w.u32(type);
    w.u64(value);
}

void tagFloat(ByteWriter& w, const char* name, double x) {
    std::uint64_t v;
    std::memcpy(&v, &x, sizeof v);
    tag(w, name, 0x20000008, v);
}

void tagText(ByteWriter& w, const char* name, const std::string& text) {
    const std::size_t padded = (text.size() + 1 + 7) / 8 * 8;
    tag(w, name, 0x4001FFFF, padded);
    w.text(text, padded);
}

std::vector<unsigned char> ptuFile(const RecordSpec& spec, const std::vector<std::uint32_t>& records) {
    ByteWriter w;
    w.text("PQTTTR", 8);
    w.text("1.0.00", 8);
    tagText(w, "File_Comment", "written by the virtual correlator tests");
    tag(w, "Measurement_Mode", 0x10000008,
        spec.layout == Layout::kPicoHarpT3 || spec.layout == Layout::kHydraHarpT3 ? 3 : 2);
    tag(w, "TTResultFormat_TTTRRecType", 0x10000008, spec.typeCode);
    tag(w, "TTResult_NumberOfRecords", 0x10000008, records.size());
    tagFloat(w, "MeasDesc_GlobalResolution", spec.secondsPerUnit);
    tagFloat(w, "MeasDesc_Resolution", spec.secondsPerMicro > 0 ? spec.secondsPerMicro : spec.secondsPerUnit);
    tag(w, "Header_End", 0xFFFF0008, 0);
    for (std::uint32_t r : records) {
        w.u32(r);
    }
    return w.bytes;
}

std::vector<unsigned char> pt3File(const RecordSpec& spec, const std::vector<std::uint32_t>& records) {
    ByteWriter w;
    w.text("PicoHarp 300", 16);
    w.text("2.0", 6);
    w.text("PicoHarp Software", 18);
    w.text("2.3.0.0", 12);
    w.text("22/12/26 10:00:00", 18);
    w.raw("\r\n", 2);
    w.text("written by the virtual correlator tests", 256);
    const std::int32_t binary[18] = {1, 32, 1, 1, 0, 3, 3, 0, 0, 1000, 0, 0, 0, 0, 0, 0, 0, 0};
    for (std::int32_t v : binary) {
        w.u32(static_cast<std::uint32_t>(v));
    }
    w.zeros(8 * 2 * 4 + 3 * 3 * 4 + 4 * 4 + 20);
    // One board: ident, version, serial, sync divider, CFD settings, resolution, router.
    w.text("PicoHarp 300", 16);
    w.text("2.0", 8);
    w.zeros(6 * 4);
    w.f32(static_cast<float>(spec.secondsPerMicro * 1e9));  // ns
    w.zeros(2 * 4 + 4 * 6 * 4);
    // TTTR part: external devices, two reserved, sync rate, count rate, stop after,
    // stop reason, records, image header size.
    const std::int32_t syncRate = static_cast<std::int32_t>(std::llround(1 / spec.secondsPerUnit));
    const std::int32_t tttr[9] = {0, 0, 0, syncRate, 0, 0, 0, static_cast<std::int32_t>(records.size()), 0};
    for (std::int32_t v : tttr) {
        w.u32(static_cast<std::uint32_t>(v));
    }
    for (std::uint32_t r : records) {
        w.u32(r);
    }
    return w.bytes;
}

std::vector<unsigned char> plainFile(const std::vector<TaggedPhoton>& photons) {
    ByteWriter w;
    w.raw("KVPHOT01", 8);
    const double unit = 5e-12;
    w.f64(unit);
    for (const TaggedPhoton& p : photons) {
        w.u64(static_cast<std::uint64_t>(std::llround(static_cast<double>(p.fineTime) * kFineSeconds / unit)));
        w.bytes.push_back(static_cast<unsigned char>(p.channel));
    }
    return w.bytes;
}

#if defined(VIRTUAL_CORRELATOR_HAVE_HDF5)
void writeHdf5(const std::string& path, const std::vector<TaggedPhoton>& photons, hsize_t chunkRecords = 0) {
    const double unit = 1e-10;
    std::vector<std::int64_t> times;
    std::vector<std::uint8_t> detectors;
    for (const TaggedPhoton& p : photons) {
        times.push_back(std::llround(static_cast<double>(p.fineTime) * kFineSeconds / unit));
        detectors.push_back(static_cast<std::uint8_t>(p.channel));
    }
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    if (file < 0) {
        throw std::runtime_error("cannot create " + path);
    }
    const hid_t data = H5Gcreate2(file, "/photon_data", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t specs = H5Gcreate2(file, "/photon_data/timestamps_specs", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const hsize_t n = times.size();
    // Chunked and deflated when asked, as recording software often stores them.
    const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
    if (chunkRecords > 0) {
        H5Pset_chunk(creation, 1, &chunkRecords);
        H5Pset_deflate(creation, 6);
    }
    auto vector = [&](const char* name, hid_t fileType, hid_t memoryType, const void* values) {
        const hid_t space = H5Screate_simple(1, &n, nullptr);
        const hid_t set = H5Dcreate2(file, name, fileType, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        if (n > 0) {
            H5Dwrite(set, memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, values);
        }
        H5Dclose(set);
        H5Sclose(space);
    };
    auto scalar = [&](const char* name, double value) {
        const hid_t space = H5Screate(H5S_SCALAR);
        const hid_t set = H5Dcreate2(file, name, H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &value);
        H5Dclose(set);
        H5Sclose(space);
    };
    vector("/photon_data/timestamps", H5T_STD_I64LE, H5T_NATIVE_INT64, times.data());
    vector("/photon_data/detectors", H5T_STD_U8LE, H5T_NATIVE_UINT8, detectors.data());
    scalar("/photon_data/timestamps_specs/timestamps_unit", unit);
    scalar("/acquisition_duration", photons.empty() ? 0 : static_cast<double>(photons.back().fineTime) * kFineSeconds);
    H5Pclose(creation);
    H5Gclose(specs);
    H5Gclose(data);
    H5Fclose(file);
}
#endif

}  // namespace

const std::vector<FileKindInfo>& allFileKinds() {
    static const std::vector<FileKindInfo> kinds = {
        {FileKind::kPtuPicoHarpT2, "PtuPicoHarpT2", 1, 0, 0, 3},
        {FileKind::kPtuPicoHarpT3, "PtuPicoHarpT3", 1, 8, 1, 4},
        {FileKind::kPtuHydraHarpV1T2, "PtuHydraHarpV1T2", 1, 0, 0, 7},
        {FileKind::kPtuHydraHarpV1T3, "PtuHydraHarpV1T3", 1, 16, 0, 7},
        {FileKind::kPtuHydraHarpT2, "PtuHydraHarpT2", 1, 0, 0, 7},
        {FileKind::kPtuHydraHarpT3, "PtuHydraHarpT3", 1, 16, 0, 7},
        {FileKind::kPtuTimeHarp260NT2, "PtuTimeHarp260NT2", 1, 0, 0, 1},
        {FileKind::kPtuTimeHarp260PT3, "PtuTimeHarp260PT3", 1, 8, 0, 1},
        {FileKind::kPtuGenericT2, "PtuGenericT2", 1, 0, 0, 63},
        {FileKind::kPtuGenericT3, "PtuGenericT3", 1, 8, 0, 63},
        {FileKind::kPt3, "Pt3", 1, 8, 1, 4},
        {FileKind::kPlainBinary, "PlainBinary", 1, 0, 0, 255},
#if defined(VIRTUAL_CORRELATOR_HAVE_HDF5)
        {FileKind::kPhotonHdf5, "PhotonHdf5", 1, 0, 0, 255},
#endif
    };
    return kinds;
}

const FileKindInfo& infoOf(FileKind kind) {
    for (const FileKindInfo& k : allFileKinds()) {
        if (k.kind == kind) {
            return k;
        }
    }
    throw std::logic_error("file kind not in this build");
}

void writePhotonFile(FileKind kind, const std::string& path, const std::vector<TaggedPhoton>& photons) {
    switch (kind) {
        case FileKind::kPlainBinary: writeBytes(path, plainFile(photons)); return;
        case FileKind::kPhotonHdf5:
#if defined(VIRTUAL_CORRELATOR_HAVE_HDF5)
            writeHdf5(path, photons);
            return;
#else
            throw std::logic_error("no HDF5 in this build");
#endif
        case FileKind::kPt3: {
            const RecordSpec spec = specOf(kind);
            writeBytes(path, pt3File(spec, encodeRecords(spec, photons)));
            return;
        }
        default: {
            const RecordSpec spec = specOf(kind);
            writeBytes(path, ptuFile(spec, encodeRecords(spec, photons)));
        }
    }
}

void writeDeflatedPhotonHdf5(const std::string& path, const std::vector<TaggedPhoton>& photons,
                             std::size_t chunkRecords) {
#if defined(VIRTUAL_CORRELATOR_HAVE_HDF5)
    writeHdf5(path, photons, chunkRecords);
#else
    (void)path, (void)photons, (void)chunkRecords;
    throw std::logic_error("no HDF5 in this build");
#endif
}

std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string temporaryPath(const std::string& name) {
    // One folder per process: test programs of several builds may run at once.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("virtual_correlator_tests_" + std::to_string(processId()));
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

}  // namespace virtual_correlator_test
