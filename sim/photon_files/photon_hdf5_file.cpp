// Photon-HDF5 through the HDF5 library: /photon_data/timestamps (integers),
// /photon_data/detectors (integers of the same length; without it every photon
// is on detector 0) and /photon_data/timestamps_specs/timestamps_unit (s);
// with /photon_data/nanotimes and nanotimes_specs/tcspc_unit (a TCSPC file),
// each photon's nanotime is its micro time, the sync period that of
// measurement_specs/laser_repetition_rate (else nanotimes_specs' tcspc_range).
// Read in slices of the datasets, so a file larger than memory streams.
// Only in builds that have the HDF5 library (the Linux build).
#include <hdf5.h>

#include <algorithm>
#include <cmath>

#include "photon_file.h"

namespace virtual_correlator {
namespace {

constexpr hsize_t kSliceLength = 1 << 16;

// Owns one HDF5 identifier.
class Handle {
  public:
    Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (id_ >= 0) {
            close_(id_);
        }
    }
    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }
    hid_t release() {
        const hid_t id = id_;
        id_ = -1;
        return id;
    }

  private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

// Whether `path` names an object stored in this file. Every step of it must
// be a hard link: an external link opens another file when it is followed
// (a FIFO there blocks the open for good), and a soft one may lead to one.
enum class Link { kMissing, kInFile, kElsewhere };

Link linkOf(hid_t file, const char* path, std::string& reason) {
    // Each step of the path must exist, and stay in the file, before the next
    // may be asked about.
    const std::string full(path);
    for (std::size_t at = 1; at != std::string::npos;) {
        const std::size_t next = full.find('/', at);
        const std::string prefix = full.substr(0, next);
        if (H5Lexists(file, prefix.c_str(), H5P_DEFAULT) <= 0) {
            return Link::kMissing;
        }
        H5L_info_t info;
        if (H5Lget_info(file, prefix.c_str(), &info, H5P_DEFAULT) < 0) {
            return Link::kMissing;
        }
        if (info.type != H5L_TYPE_HARD) {
            reason = prefix +
                     (info.type == H5L_TYPE_EXTERNAL ? " is a link to another file"
                                                     : " is a link, not data stored under that name") +
                     "; only photon data stored in the file itself are read";
            return Link::kElsewhere;
        }
        at = next == std::string::npos ? next : next + 1;
    }
    return Link::kInFile;
}

// False with `reason` set for a dataset whose data lie in other files:
// external storage (which may name a FIFO or /dev/zero, where a read waits
// or never ends) or a virtual dataset.
bool storedInFile(hid_t set, const char* path, std::string& reason) {
    const Handle creation(H5Dget_create_plist(set), H5Pclose);
    if (!creation.valid()) {
        reason = std::string(path) + " cannot be opened";
        return false;
    }
    if (H5Pget_external_count(creation.get()) != 0 || H5Pget_layout(creation.get()) == H5D_VIRTUAL) {
        reason = std::string(path) + " is stored in another file; only photon data stored in the file itself are read";
        return false;
    }
    return true;
}

// Bytes of one chunk of a chunked one-dimensional dataset; 0 for another layout.
hsize_t chunkBytes(hid_t set) {
    const Handle creation(H5Dget_create_plist(set), H5Pclose);
    const Handle type(H5Dget_type(set), H5Tclose);
    hsize_t chunk = 0;
    if (!creation.valid() || !type.valid() || H5Pget_layout(creation.get()) != H5D_CHUNKED ||
        H5Pget_chunk(creation.get(), 1, &chunk) != 1) {
        return 0;
    }
    return chunk * H5Tget_size(type.get());
}

// A one-dimensional integer dataset and its length. Its chunk cache holds
// two of its chunks: the slices a replay reads need not match the chunks,
// and a chunk evicted between two slices would be read and decompressed
// again for each. A chunk may hold at most kLargestChunk bytes: a replay
// keeps two of each dataset in memory, and one deflated chunk of a few
// hundred megabytes fits in a small file and takes minutes to decompress.
bool openIntegerVector(hid_t file, const char* path, std::unique_ptr<Handle>& set, hsize_t& length,
                       std::string& reason) {
    constexpr hsize_t kDefaultCache = 1 << 20, kLargestChunk = hsize_t{32} << 20;
    set = std::make_unique<Handle>(H5Dopen2(file, path, H5P_DEFAULT), H5Dclose);
    if (set->valid() && !storedInFile(set->get(), path, reason)) {
        return false;
    }
    const hsize_t chunk = set->valid() ? chunkBytes(set->get()) : 0;
    if (chunk > kLargestChunk) {
        reason = std::string(path) + " is stored in chunks of " + std::to_string(chunk) + " bytes; chunks of up to " +
                 std::to_string(kLargestChunk) +
                 " bytes are read (store it in smaller chunks, for example with "
                 "h5repack -l " +
                 path + ":CHUNK=65536)";
        return false;
    }
    if (2 * chunk > kDefaultCache) {
        const Handle access(H5Pcreate(H5P_DATASET_ACCESS), H5Pclose);
        if (access.valid() && H5Pset_chunk_cache(access.get(), 521, static_cast<std::size_t>(2 * chunk), 1.0) >= 0) {
            set.reset();  // an open dataset opened again keeps the cache it has
            set = std::make_unique<Handle>(H5Dopen2(file, path, access.get()), H5Dclose);
        }
    }
    if (!set->valid()) {
        reason = std::string(path) + " cannot be opened";
        return false;
    }
    const Handle type(H5Dget_type(set->get()), H5Tclose);
    const Handle space(H5Dget_space(set->get()), H5Sclose);
    if (!type.valid() || H5Tget_class(type.get()) != H5T_INTEGER) {
        reason = std::string(path) + " does not hold integers";
        return false;
    }
    if (!space.valid() || H5Sget_simple_extent_ndims(space.get()) != 1) {
        reason = std::string(path) + " is not a one-dimensional array";
        return false;
    }
    H5Sget_simple_extent_dims(space.get(), &length, nullptr);
    return true;
}

bool readSlice(hid_t set, hid_t memoryType, hid_t transfer, hsize_t from, hsize_t count, void* out) {
    const Handle fileSpace(H5Dget_space(set), H5Sclose);
    const Handle memorySpace(H5Screate_simple(1, &count, nullptr), H5Sclose);
    if (!fileSpace.valid() || !memorySpace.valid()) {
        return false;
    }
    if (H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, &from, nullptr, &count, nullptr) < 0) {
        return false;
    }
    return H5Dread(set, memoryType, memorySpace.get(), fileSpace.get(), transfer, out) >= 0;
}

// One number stored at `path` in the file itself; false when it is not.
bool readNumber(hid_t file, const char* path, double& value) {
    std::string ignored;
    const Handle set(H5Dopen2(file, path, H5P_DEFAULT), H5Dclose);
    if (!set.valid() || !storedInFile(set.get(), path, ignored)) {
        return false;
    }
    const Handle space(H5Dget_space(set.get()), H5Sclose);
    return space.valid() && H5Sget_simple_extent_npoints(space.get()) == 1 &&
           H5Dread(set.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &value) >= 0;
}

// A positive number of seconds below 1 at `path`; false when it is not,
// with `reason` set only for data stored in another file.
bool readSeconds(hid_t file, const char* path, double& seconds, std::string& reason) {
    {
        const Handle set(H5Dopen2(file, path, H5P_DEFAULT), H5Dclose);
        if (set.valid() && !storedInFile(set.get(), path, reason)) {
            return false;
        }
    }
    reason.clear();
    return readNumber(file, path, seconds) && seconds > 0 && seconds < 1;
}

// The nanotimes of a TCSPC file, stored in the file itself, as long as the
// timestamps, with their unit and the sync period (laser_repetition_rate,
// else tcspc_range).
bool usableNanotimes(hid_t file, hsize_t length, std::unique_ptr<Handle>& nanotimes, double& tcspcUnit,
                     double& syncPeriod) {
    const char* const ratePath = "/photon_data/measurement_specs/laser_repetition_rate";
    const char* const rangePath = "/photon_data/nanotimes_specs/tcspc_range";
    const char* const unitPath = "/photon_data/nanotimes_specs/tcspc_unit";
    std::string ignored;
    hsize_t nanotimesLength = 0;
    if (linkOf(file, "/photon_data/nanotimes", ignored) != Link::kInFile ||
        linkOf(file, unitPath, ignored) != Link::kInFile || !readSeconds(file, unitPath, tcspcUnit, ignored) ||
        !openIntegerVector(file, "/photon_data/nanotimes", nanotimes, nanotimesLength, ignored) ||
        nanotimesLength != length) {
        return false;
    }
    double rate = 0;
    if (linkOf(file, ratePath, ignored) == Link::kInFile && readNumber(file, ratePath, rate) && rate > 1) {
        syncPeriod = 1 / rate;
    } else if (linkOf(file, rangePath, ignored) != Link::kInFile ||
               !readSeconds(file, rangePath, syncPeriod, ignored)) {
        return false;
    }
    return syncPeriod > tcspcUnit;
}

class PhotonHdf5File final : public SinkReader<PhotonHdf5File> {
  public:
    PhotonHdf5File(hid_t file, std::unique_ptr<Handle> timestamps, std::unique_ptr<Handle> detectors,
                   std::unique_ptr<Handle> nanotimes, hsize_t length, double unit, double tcspcUnit, double syncPeriod)
        : file_(file, H5Fclose),
          timestamps_(std::move(timestamps)),
          detectors_(std::move(detectors)),
          nanotimes_(std::move(nanotimes)),
          length_(length),
          transfer_(H5Pcreate(H5P_DATASET_XFER), H5Pclose) {
        format_ = "Photon-HDF5";
        finePerUnit_ = unit * kFineStepsPerSecond;
        maxChannel_ = 255;
        if (nanotimes_) {
            microResolution_ = tcspcUnit;
            syncPeriod_ = syncPeriod;
        }
        // A type conversion (detectors stored as bytes, read as int) works in
        // this buffer instead of one the library allocates and clears per read.
        if (transfer_.valid()) {
            H5Pset_buffer(transfer_.get(), sizeof conversion_, conversion_, nullptr);
        }
    }

    bool seek(const ReadPoint& point, std::string& problem) override {
        if (point.record < 0 || static_cast<hsize_t>(point.record) > length_) {
            problem = "the photon data cannot be read from record " + std::to_string(point.record);
            return false;
        }
        recordIndex_ = point.record;
        latest_ = point.latest;
        held_ = used_ = 0;  // the next read starts a slice there
        return true;
    }

  private:
    friend class SinkReader<PhotonHdf5File>;
    // Reads up to `maxRecords` records into `sink`, from slices of the
    // datasets read whole whatever the request; returns where the photons end.
    template <class Sink>
    auto readWith(Sink sink, std::size_t maxRecords, bool& more, std::string& problem) -> decltype(sink.next) {
        more = false;
        while (maxRecords > 0 && static_cast<hsize_t>(recordIndex_) < length_) {
            if (used_ == held_) {
                const hsize_t from = static_cast<hsize_t>(recordIndex_);
                const hsize_t n = std::min<hsize_t>(kSliceLength, length_ - from);
                const hid_t transfer = transfer_.valid() ? transfer_.get() : H5P_DEFAULT;
                if (!readSlice(timestamps_->get(), H5T_NATIVE_INT64, transfer, from, n, times_) ||
                    (detectors_ && !readSlice(detectors_->get(), H5T_NATIVE_INT32, transfer, from, n, channels_)) ||
                    (nanotimes_ && !readSlice(nanotimes_->get(), H5T_NATIVE_UINT32, transfer, from, n, micro_))) {
                    problem = "the photon data cannot be read after record " + std::to_string(recordIndex_);
                    return sink.next;
                }
                held_ = static_cast<std::size_t>(n);
                used_ = 0;
            }
            const std::size_t n = std::min(maxRecords, held_ - used_);
            if (!decode(n, sink, problem)) {
                return sink.next;
            }
            maxRecords -= n;
        }
        more = static_cast<hsize_t>(recordIndex_) < length_;
        return sink.next;
    }

    // Turns the slice's next n records into photons in `sink`; false with
    // `problem` set at the first record refused.
    template <class Sink>
    bool decode(std::size_t n, Sink& sink, std::string& problem) {
        std::int64_t latest = latest_;
        Sink out = sink;
        const bool detectors = detectors_ != nullptr;
        const int maxChannel = maxChannel_;
        const std::int64_t* const times = times_ + used_;
        const std::int32_t* const channels = channels_ + used_;
        const bool nanotimes = nanotimes_ != nullptr;
        const std::uint32_t* const micro = micro_ + used_;
        Refusal refusal = Refusal::kOutOfRange;
        bool badChannel = false;
        std::size_t i = 0;
        for (; i < n; ++i) {
            const int channel = detectors ? channels[i] : 0;
            if (channel < 0 || channel > maxChannel) {
                badChannel = true;
                break;
            }
            std::int64_t fine = 0;
            if (!toFine(times[i], latest, fine, refusal)) {
                break;
            }
            latest = fine;
            out.put(fine, channel, nanotimes ? micro[i] : 0);
        }
        sink = out;
        latest_ = latest;
        recordIndex_ += static_cast<std::int64_t>(i);
        used_ += i;
        if (i == n) {
            return true;
        }
        problem = badChannel ? "record " + std::to_string(recordIndex_) + " has the detector " +
                                   std::to_string(channels[i]) + " (0 to 255 are read)"
                             : problemOf(refusal);
        return false;
    }

    Handle file_;
    std::unique_ptr<Handle> timestamps_, detectors_, nanotimes_;
    hsize_t length_;
    Handle transfer_;
    // The slice read last, and how much of it is decoded.
    std::size_t held_ = 0, used_ = 0;
    std::int64_t times_[kSliceLength];
    std::int32_t channels_[kSliceLength];
    std::uint32_t micro_[kSliceLength];
    unsigned char conversion_[kSliceLength * sizeof(std::int64_t)];
};

}  // namespace

std::unique_ptr<PhotonFile> openPhotonHdf5File(const std::string& path, std::string& reason) {
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // refusals carry their own reasons
    const hid_t id = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (id < 0) {
        reason = "not a readable HDF5 file";
        return nullptr;
    }
    Handle file(id, H5Fclose);
    for (const char* required : {"/photon_data/timestamps", "/photon_data/timestamps_specs/timestamps_unit"}) {
        const Link link = linkOf(id, required, reason);
        if (link == Link::kMissing) {
            reason = std::string("not a Photon-HDF5 file: ") + required + " is missing";
        }
        if (link != Link::kInFile) {
            return nullptr;
        }
    }
    double unit = 0;
    if (!readSeconds(id, "/photon_data/timestamps_specs/timestamps_unit", unit, reason)) {
        if (reason.empty()) {
            reason = "timestamps_unit must be one positive number of seconds below 1";
        }
        return nullptr;
    }
    std::unique_ptr<Handle> timestamps, detectors;
    hsize_t length = 0, detectorLength = 0;
    if (!openIntegerVector(id, "/photon_data/timestamps", timestamps, length, reason)) {
        return nullptr;
    }
    const Link detectorLink = linkOf(id, "/photon_data/detectors", reason);
    if (detectorLink == Link::kElsewhere) {
        return nullptr;
    }
    if (detectorLink == Link::kInFile) {
        if (!openIntegerVector(id, "/photon_data/detectors", detectors, detectorLength, reason)) {
            return nullptr;
        }
        if (detectorLength != length) {
            reason = "/photon_data/detectors and /photon_data/timestamps differ in length";
            return nullptr;
        }
    }
    // Nanotimes go with their unit and the sync period; a file without them,
    // or whose nanotimes cannot be read, replays without micro times.
    std::unique_ptr<Handle> nanotimes;
    double tcspcUnit = 0, syncPeriod = 0;
    if (!usableNanotimes(id, length, nanotimes, tcspcUnit, syncPeriod)) {
        nanotimes.reset();
    }
    return std::make_unique<PhotonHdf5File>(file.release(), std::move(timestamps), std::move(detectors),
                                            std::move(nanotimes), length, unit, tcspcUnit, syncPeriod);
}

}  // namespace virtual_correlator
