// A recording as Photon-HDF5 through the HDF5 library (builds that have it):
// /photon_data/timestamps (int64, 1.5625 ns steps: the times the correlator
// counted), /photon_data/detectors (uint8: 0 and 1, the end mark 63) and,
// for a pulsed sample, /photon_data/nanotimes (uint16, the micro time in
// steps of 1.5625 ns / 64), with their specs, the setup, the identity and
// the settings under /user/virtual_correlator. The photon data grow in chunks
// as the measurement runs, each written and flushed whole: memory stays
// bounded, and a file whose measurement never ended reads to its last flush.
#include <hdf5.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <utility>
#include <vector>

#include "interface/device_constants.h"
#include "new_file.h"
#include "photon_recording.h"
#include "ptu_recording.h"

namespace virtual_correlator {
namespace {

// Photons per chunk of each dataset, and per write: a flush comes with every
// chunk's worth, and at least once a second of the measurement's wall time.
constexpr std::size_t kChunkPhotons = std::size_t{1} << 16;
// The limit serves slow samples: at 1000 photons a second a chunk of 65536 takes about 65 seconds
// to fill. It is looked at only in `write`, so a spell without calls flushes nothing.
constexpr auto kLongestUnflushed = std::chrono::seconds(1);

// Owns one HDF5 identifier.
class Id {
  public:
    Id() = default;
    // Takes the identifier as the library returned it, a negative failure value included; callers
    // ask `valid` afterwards.
    Id(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    Id(const Id&) = delete;
    Id& operator=(const Id&) = delete;
    Id(Id&& o) noexcept : id_(o.id_), close_(o.close_) { o.id_ = -1; }
    // Swaps instead of closing: what this object held is closed when `o` is destroyed, for a
    // temporary at the end of the statement.
    Id& operator=(Id&& o) noexcept {
        std::swap(id_, o.id_);
        std::swap(close_, o.close_);
        return *this;
    }
    ~Id() { close(); }
    // False when the close fails (the file's last writes then failed).
    bool close() {
        // A negative identifier counts as closed without calling `close_`, which is null in a
        // default Id. It is set to -1 whatever the close returned, so the destructor does not
        // close it a second time.
        const bool ok = id_ < 0 || close_(id_) >= 0;
        id_ = -1;
        return ok;
    }
    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }

  private:
    hid_t id_ = -1;
    herr_t (*close_)(hid_t) = nullptr;
};

Id group(hid_t in, const char* name) {
    return Id(H5Gcreate2(in, name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
}

// Scalar datasets as Photon-HDF5 stores its fields. False when one fails.
bool putScalar(hid_t in, const char* name, hid_t type, const void* value) {
    // An invalid space is not tested by itself: the create then fails and `set` is invalid. `type`
    // describes both the file's value and the memory at `value`, so nothing is converted.
    const Id space(H5Screate(H5S_SCALAR), H5Sclose);
    const Id set(H5Dcreate2(in, name, type, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Dclose);
    return set.valid() && H5Dwrite(set.get(), type, H5S_ALL, H5S_ALL, H5P_DEFAULT, value) >= 0;
}
bool putDouble(hid_t in, const char* name, double v) { return putScalar(in, name, H5T_NATIVE_DOUBLE, &v); }
bool putInteger(hid_t in, const char* name, std::int64_t v) { return putScalar(in, name, H5T_NATIVE_INT64, &v); }
// Booleans as h5py and PyTables read them: an 8-bit enum of FALSE and TRUE.
Id booleanType() {
    // The caller owns the handle and may close it right after use, as a dataset keeps its own copy
    // of the type.
    Id type(H5Tenum_create(H5T_NATIVE_INT8), H5Tclose);
    const signed char no = 0, yes = 1;
    H5Tenum_insert(type.get(), "FALSE", &no);
    H5Tenum_insert(type.get(), "TRUE", &yes);
    return type;
}
bool putBoolean(hid_t in, const char* name, bool v) {
    const Id type = booleanType();
    // One byte, like the enum's base type, because the write reads exactly that much from here.
    const signed char value = v ? 1 : 0;
    return type.valid() && putScalar(in, name, type.get(), &value);
}
bool putBooleans(hid_t in, const char* name, const std::vector<signed char>& values) {
    const Id type = booleanType();
    const hsize_t n = values.size();
    const Id space(H5Screate_simple(1, &n, nullptr), H5Sclose);
    const Id set(H5Dcreate2(in, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Dclose);
    return set.valid() && H5Dwrite(set.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0;
}
bool putIntegers(hid_t in, const char* name, const std::vector<std::int64_t>& values) {
    const hsize_t n = values.size();
    const Id space(H5Screate_simple(1, &n, nullptr), H5Sclose);
    const Id set(H5Dcreate2(in, name, H5T_NATIVE_INT64, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Dclose);
    return set.valid() && H5Dwrite(set.get(), H5T_NATIVE_INT64, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0;
}
// Text as a fixed-length UTF-8 string, as PyTables writes Photon-HDF5's.
Id textType(std::size_t length) {
    Id type(H5Tcopy(H5T_C_S1), H5Tclose);
    // The library refuses a string type of size 0, so empty text gets size 1. Null padding needs
    // no terminator: "generic" takes exactly 7 bytes.
    H5Tset_size(type.get(), std::max<std::size_t>(length, 1));
    H5Tset_strpad(type.get(), H5T_STR_NULLPAD);
    H5Tset_cset(type.get(), H5T_CSET_UTF8);
    return type;
}
bool putText(hid_t in, const char* name, const std::string& text) {
    const Id type = textType(text.size());
    // Supplies the one byte that the write reads for empty text, matching the size `textType`
    // gives it.
    const std::string padded = text.empty() ? std::string(1, '\0') : text;
    return type.valid() && putScalar(in, name, type.get(), padded.data());
}
bool putTextAttribute(hid_t on, const char* name, const std::string& text) {
    const Id type = textType(text.size());
    const Id space(H5Screate(H5S_SCALAR), H5Sclose);
    const Id attribute(H5Acreate2(on, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    const std::string padded = text.empty() ? std::string(1, '\0') : text;
    return attribute.valid() && H5Awrite(attribute.get(), type.get(), padded.data()) >= 0;
}

// A one-dimensional dataset of `type`, empty, that grows by whole chunks.
Id growingVector(hid_t in, const char* name, hid_t type) {
    // HDF5 lets a dataset grow without limit only in a chunked layout, so the unlimited maximum
    // and the chunk size go together. A chunk of 65536 values is 512 KiB of timestamps, 128 KiB of
    // nanotimes or 64 KiB of detectors.
    const hsize_t none = 0, unlimited = H5S_UNLIMITED, chunk = kChunkPhotons;
    const Id space(H5Screate_simple(1, &none, &unlimited), H5Sclose);
    const Id creation(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    if (!space.valid() || !creation.valid() || H5Pset_chunk(creation.get(), 1, &chunk) < 0) {
        return {};
    }
    return Id(H5Dcreate2(in, name, type, space.get(), H5P_DEFAULT, creation.get(), H5P_DEFAULT), H5Dclose);
}

// Appends `n` values at `at` (the dataset's length so far).
bool append(hid_t set, hid_t memoryType, hsize_t at, hsize_t n, const void* values) {
    // The dataset is lengthened before its space is fetched: a space fetched earlier would keep
    // the old length, and the selection would lie outside it. With `at` 65536 and `n` 1000 the
    // length becomes 66536 and the values go to 65536 through 66535.
    const hsize_t length = at + n;
    if (H5Dset_extent(set, &length) < 0) {
        return false;
    }
    const Id fileSpace(H5Dget_space(set), H5Sclose);
    const Id memorySpace(H5Screate_simple(1, &n, nullptr), H5Sclose);
    // The write converts from `memoryType` to the type the dataset was made with, so native
    // integers end up little-endian in the file.
    return fileSpace.valid() && memorySpace.valid() &&
           H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, &at, nullptr, &n, nullptr) >= 0 &&
           H5Dwrite(set, memoryType, memorySpace.get(), fileSpace.get(), H5P_DEFAULT, values) >= 0;
}

std::string basename(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string now() {
    const std::time_t t = std::time(nullptr);
    // Local time without its zone: 19 characters and the terminator, which fit in `text`.
    // `localtime_r` fills this struct rather than one shared between threads.
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Photons pass from `write` through `put` into parallel vectors, and `flush` appends these to the
// datasets. `finish` adds the end mark, flushes, sets the duration and closes everything. A
// failure stays in `problem_`, after which no more photons are taken.
class PhotonHdf5Recording final : public PhotonRecording {
  public:
    PhotonHdf5Recording(Id file, Id duration, Id timestamps, Id detectors, Id nanotimes, std::int64_t periodFine)
        : file_(std::move(file)),
          duration_(std::move(duration)),
          timestamps_(std::move(timestamps)),
          detectors_(std::move(detectors)),
          nanotimes_(std::move(nanotimes)),
          periodFine_(periodFine),
          flushed_(std::chrono::steady_clock::now()) {
        // Room for a full chunk from the start. `write` flushes at that size and `clear` keeps the
        // capacity, so the vectors need not reallocate during the measurement.
        times_.reserve(kChunkPhotons);
        channels_.reserve(kChunkPhotons);
        if (periodFine_ > 0) {
            micro_.reserve(kChunkPhotons);
        }
    }

    bool write(const Photon* photons, std::size_t count) override {
        // Photons that come after a failure or after `finish` are dropped. The answer is false for
        // a failure and true when the recording finished well.
        if (!problem_.empty() || finished_) {
            return problem_.empty();
        }
        for (std::size_t i = 0; i < count; ++i) {
            put(photons[i].fineTime, photons[i].microTime, photons[i].detector);
            // Tested after each photon, so one large call goes out in several flushes: 150000
            // photons into empty vectors make two of 65536 and leave 18928 to the time limit
            // below.
            if (times_.size() == kChunkPhotons && !flush()) {
                return false;
            }
        }
        // Photons still waiting here count as written; if their flush fails later, that later call
        // returns false.
        return times_.empty() || std::chrono::steady_clock::now() - flushed_ < kLongestUnflushed || flush();
    }

    bool finish(std::int64_t endFine) override {
        if (finished_) {
            return problem_.empty();
        }
        // Set before the work, so that a second call returns the first one's result and adds no
        // second end mark.
        finished_ = true;
        if (problem_.empty() && endFine > 0) {
            // The last step inside the measurement. For one second with a laser period of 16
            // steps, `endFine` is 640000000 and `last` 639999999, which is step 15 of its period
            // and so micro time 15 * 64 = 960. An `endFine` of 0 or less gets no mark.
            const std::int64_t last = endFine - 1;
            put(last, periodFine_ > 0 ? static_cast<std::int32_t>((last % periodFine_) * kMicroStepsPerFineStep) : 0,
                kRecordingEndChannel);
        }
        const double seconds = static_cast<double>(std::max<std::int64_t>(endFine, 0)) / kFineStepsPerSecond;
        // The duration is written only after the photons are flushed; if that fails, the file
        // keeps the 0 it was created with.
        if (problem_.empty() && flush() &&
            H5Dwrite(duration_.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &seconds) < 0) {
            problem_ = failed();
        }
        // Every handle closed before the file, whose close writes the rest.
        bool closed = true;
        for (Id* set : {&duration_, &timestamps_, &detectors_, &nanotimes_}) {
            // `close` stands left of `&&` so that it runs for each handle even after one failed. A
            // dataset left open would keep the file open inside the library past `H5Fclose`, and
            // the last writes could then fail unreported.
            closed = set->close() && closed;
        }
        closed = file_.close() && closed;
        if (!closed && problem_.empty()) {
            problem_ = failed();
        }
        return problem_.empty();
    }

  private:
    static std::string failed() { return "the recording cannot be written on (a full disk?)"; }

    // The narrowing loses nothing: detectors are 0, 1 or 63, and a micro time within the laser
    // period fits 16 bits by the check in `createPhotonHdf5Recording`. Without pulses `micro_`
    // stays empty.
    void put(std::int64_t fineTime, std::int32_t microTime, int detector) {
        times_.push_back(fineTime);
        channels_.push_back(static_cast<std::uint8_t>(detector));
        if (periodFine_ > 0) {
            micro_.push_back(static_cast<std::uint16_t>(microTime));
        }
    }

    // The photons held, appended to the datasets, and everything the library
    // holds of the file written to it: a file left at this point reads to here.
    bool flush() {
        const hsize_t n = times_.size();
        // The datasets share the offset `written_`, so one index means the same photon in each of
        // them.
        const bool ok =
            n == 0 || (append(timestamps_.get(), H5T_NATIVE_INT64, written_, n, times_.data()) &&
                       append(detectors_.get(), H5T_NATIVE_UINT8, written_, n, channels_.data()) &&
                       (periodFine_ == 0 || append(nanotimes_.get(), H5T_NATIVE_UINT16, written_, n, micro_.data())));
        // Moved on and emptied even when an append failed, since `problem_` then keeps further
        // photons out and the offset is not used again.
        written_ += n;
        times_.clear();
        channels_.clear();
        micro_.clear();
        flushed_ = std::chrono::steady_clock::now();
        if (!ok || H5Fflush(file_.get(), H5F_SCOPE_LOCAL) < 0) {
            problem_ = failed();
            return false;
        }
        return true;
    }

    // Members are destroyed in reverse order, so with `file_` first a recording dropped without
    // `finish` still closes its datasets before the file.
    Id file_, duration_, timestamps_, detectors_, nanotimes_;
    std::int64_t periodFine_;
    // Photons already in the datasets, and so the index at which the next flush appends.
    hsize_t written_ = 0;
    std::vector<std::int64_t> times_;
    std::vector<std::uint8_t> channels_;
    std::vector<std::uint16_t> micro_;
    std::chrono::steady_clock::time_point flushed_;
    bool finished_ = false;
};

// The file's fields other than the photons; false when one cannot be written.
bool describe(hid_t file, const std::string& path, const RecordingSubject& subject, double unit, double micro) {
    const bool pulsed = subject.laserPeriodFine > 0;
    // For example, 16 steps are 25 ns, which gives 16 * 64 = 1024 micro-time bins and a repetition
    // rate of 40 MHz below. Without pulses this is 0, so the reciprocal is taken only when
    // `pulsed`.
    const double period = static_cast<double>(subject.laserPeriodFine) * unit;
    // `ok` carries the first failure to the end: once it is false, the `ok && ...` chains skip the
    // remaining fields.
    bool ok = putTextAttribute(file, "format_name", "Photon-HDF5") && putTextAttribute(file, "format_version", "0.4") &&
              putTextAttribute(file, "format_url", "http://photon-hdf5.org/");
    ok = ok && putText(file, "description",
                       std::string("Photons counted by korvane's virtual correlator from its simulated sample, after "
                                   "its detector model") +
                           (pulsed ? ", with their micro times after laser 1's pulse" : "") +
                           "; detector 63 marks the measurement's end. The settings that simulate them again are in "
                           "/user/virtual_correlator/settings.");
    const Id photonData = group(file, "photon_data");
    const Id timestampsSpecs = photonData.valid() ? group(photonData.get(), "timestamps_specs") : Id();
    ok = ok && timestampsSpecs.valid() && putDouble(timestampsSpecs.get(), "timestamps_unit", unit);
    if (pulsed) {
        const Id nanotimesSpecs = photonData.valid() ? group(photonData.get(), "nanotimes_specs") : Id();
        ok = ok && nanotimesSpecs.valid() && putDouble(nanotimesSpecs.get(), "tcspc_unit", micro) &&
             putInteger(nanotimesSpecs.get(), "tcspc_num_bins", subject.laserPeriodFine * kMicroStepsPerFineStep) &&
             putDouble(nanotimesSpecs.get(), "tcspc_range", period);
    }
    const Id measurementSpecs = photonData.valid() ? group(photonData.get(), "measurement_specs") : Id();
    ok = ok && measurementSpecs.valid() && putText(measurementSpecs.get(), "measurement_type", "generic");
    if (pulsed) {
        ok = ok && putDouble(measurementSpecs.get(), "laser_repetition_rate", 1.0 / period);
    }
    const Id detectorsSpecs = measurementSpecs.valid() ? group(measurementSpecs.get(), "detectors_specs") : Id();
    // These names have to agree with the channel counts under `setup`: two colours give
    // `spectral_ch1` and `spectral_ch2` with 2 spectral channels and 1 split, otherwise
    // `split_ch1` and `split_ch2` go with 1 spectral and 2 split.
    const char* const kind = subject.twoColour ? "spectral" : "split";
    ok = ok && detectorsSpecs.valid() && putIntegers(detectorsSpecs.get(), (kind + std::string("_ch1")).c_str(), {0}) &&
         putIntegers(detectorsSpecs.get(), (kind + std::string("_ch2")).c_str(), {1});

    const Id setup = group(file, "setup");
    // Also the length of the two excitation lists: two pulsed lasers give alternated {1, 1} and cw
    // {0, 0}, a single continuous one gives {0} and {1}.
    const int lasers = subject.twoLasers ? 2 : 1;
    ok = ok && setup.valid() && putInteger(setup.get(), "num_pixels", 2) && putInteger(setup.get(), "num_spots", 1) &&
         putInteger(setup.get(), "num_spectral_ch", subject.twoColour ? 2 : 1) &&
         putInteger(setup.get(), "num_polarization_ch", 1) &&
         putInteger(setup.get(), "num_split_ch", subject.twoColour ? 1 : 2) &&
         putBoolean(setup.get(), "modulated_excitation", subject.twoLasers) &&
         putBooleans(setup.get(), "excitation_alternated", std::vector<signed char>(lasers, subject.twoLasers)) &&
         putBooleans(setup.get(), "excitation_cw", std::vector<signed char>(lasers, !pulsed)) &&
         putBoolean(setup.get(), "lifetime", pulsed);

    const Id identity = group(file, "identity");
    ok = ok && identity.valid() && putText(identity.get(), "software", "korvane's virtual correlator") &&
         putText(identity.get(), "software_version", KORVANE_VERSION) &&
         putText(identity.get(), "creation_time", now()) && putText(identity.get(), "filename", basename(path)) &&
         putText(identity.get(), "format_name", "Photon-HDF5") && putText(identity.get(), "format_version", "0.4") &&
         putText(identity.get(), "format_url", "http://photon-hdf5.org/");

    const Id sample = group(file, "sample");
    ok = ok && sample.valid() && putText(sample.get(), "sample_name", "the virtual correlator's simulated sample");

    // Photon-HDF5 leaves the `user` group to a program's own data. The end mark's detector number
    // is stored there so that a reader can tell the mark from a photon.
    const Id user = group(file, "user");
    const Id ours = user.valid() ? group(user.get(), "virtual_correlator") : Id();
    return ok && ours.valid() && putText(ours.get(), "settings", subject.settingsText) &&
           putInteger(ours.get(), "end_detector", kRecordingEndChannel);
}

}  // namespace

std::unique_ptr<PhotonRecording> createPhotonHdf5Recording(const std::string& path, const RecordingSubject& subject,
                                                           std::string& reason) {
    const double unit = secondsOfFineSteps(1);
    const double micro = secondsOfFineSteps(1.0 / kMicroStepsPerFineStep);
    // Tested before anything is created, so a refusal leaves no file behind. The products have to
    // be exactly 1.0, not nearly. The last term keeps micro times within uint16: a period of 1023
    // steps needs 65472 values and passes, 1024 steps need 65536 and are refused.
    if (unit * kFineStepsPerSecond != 1.0 || micro * kFineStepsPerSecond * kMicroStepsPerFineStep != 1.0 ||
        subject.laserPeriodFine * kMicroStepsPerFineStep > 65535) {
        reason = "no Photon-HDF5 units give the recording's times exactly";
        return nullptr;
    }
    // The file is made new by our own exclusive open, which follows no link;
    // the library then opens that very file through its descriptor's name in
    // /proc, which names the file made whatever the path comes to name
    // meanwhile. (H5Fcreate with H5F_ACC_EXCL alone would follow a link at
    // the path.) The library truncates the empty file and writes it.
    const std::unique_ptr<NewFile> made = NewFile::create(path, reason);
    if (!made) {
        return nullptr;
    }
    // `made` has to stay open until the comparison below is done, as the name in /proc lasts only
    // as long as the descriptor.
    const int descriptor = static_cast<int>(made->handle());
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(descriptor);
    // This turns off error printing for the library's default error stack, not just for this file,
    // and it stays off after the return.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // failures carry their own reasons
    const Id access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    // The sec2 driver works on a POSIX descriptor, which is why the handle fetched below can be
    // read as a pointer to `int`.
    if (!access.valid() || H5Pset_fapl_sec2(access.get()) < 0) {
        reason = "cannot create " + path + ": the HDF5 library is not usable";
        return nullptr;
    }
    Id file(H5Fcreate(byDescriptor.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access.get()), H5Fclose);
    // The file the library writes is the one made: the same device and inode.
    void* libraryHandle = nullptr;
    struct stat ours {};
    struct stat its {};
    if (!file.valid() || H5Fget_vfd_handle(file.get(), access.get(), &libraryHandle) < 0 || !libraryHandle ||
        ::fstat(descriptor, &ours) != 0 || ::fstat(*static_cast<int*>(libraryHandle), &its) != 0 ||
        ours.st_dev != its.st_dev || ours.st_ino != its.st_ino) {
        reason = "cannot create " + path + " as an HDF5 file (through " + byDescriptor +
                 "); it is left empty. Record to a .ptu name instead";
        return nullptr;
    }
    if (!describe(file.get(), path, subject, unit, micro)) {
        reason = "cannot write the description of " + path;
        return nullptr;
    }
    // Written as 0 now and kept open, so that `finish` only overwrites a value in place. A
    // recording that never finishes reads as 0 seconds long.
    Id duration;
    {
        const double none = 0;
        if (putDouble(file.get(), "acquisition_duration", none)) {
            duration = Id(H5Dopen2(file.get(), "acquisition_duration", H5P_DEFAULT), H5Dclose);
        }
    }
    // `describe` closed its handle on this group, so it is opened again. If that fails, the
    // datasets cannot be made either, and the test below catches it.
    const Id photonData(H5Gopen2(file.get(), "photon_data", H5P_DEFAULT), H5Gclose);
    Id timestamps = growingVector(photonData.get(), "timestamps", H5T_STD_I64LE);
    Id detectors = growingVector(photonData.get(), "detectors", H5T_STD_U8LE);
    // Without pulses this is an empty Id: `flush` skips it because `periodFine_` is 0, and closing
    // it succeeds.
    Id nanotimes = subject.laserPeriodFine > 0 ? growingVector(photonData.get(), "nanotimes", H5T_STD_U16LE) : Id();
    // The flush at the end puts the description and the still empty datasets into the file before
    // the first photon arrives.
    if (!duration.valid() || !timestamps.valid() || !detectors.valid() ||
        (subject.laserPeriodFine > 0 && !nanotimes.valid()) || H5Fflush(file.get(), H5F_SCOPE_LOCAL) < 0) {
        reason = "cannot write the photon data of " + path;
        return nullptr;
    }
    return std::make_unique<PhotonHdf5Recording>(std::move(file), std::move(duration), std::move(timestamps),
                                                 std::move(detectors), std::move(nanotimes), subject.laserPeriodFine);
}

}  // namespace virtual_correlator
