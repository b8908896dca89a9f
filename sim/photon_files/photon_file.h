// Recorded photon time tags, read as a stream: PicoQuant PTU (T2 and T3 of the
// PicoHarp, HydraHarp, TimeHarp and generic record types), PicoQuant PT3,
// Photon-HDF5 (Linux builds only) and the plain binary layout of
// docs/virtual-correlator.md. The format is told by the file's content.
//
// Times come out on the correlator's 1.5625 ns grid, counted from the file's
// own time zero; a T3 photon at its sync count times the sync period plus its
// micro time times the record's resolution, rounded once.
// Channels are the channel numbers as the records store them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "photon.h"

namespace virtual_correlator {

struct TaggedPhoton {
    std::int64_t fineTime;  // 1.5625 ns bins since the file's time zero
    int channel;            // as stored in the file
};

// Times beyond this many 1.5625 ns bins (about 228 years) are refused, so no
// later sum of times can overflow.
constexpr double kMaxFineTime = 4.6e18;

// x rounded to the nearest integer, halves away from zero, as std::llround
// does, for 0 <= x < 2^62: the whole part by truncation and the fraction,
// which the subtraction gives exactly, decides.
inline std::int64_t roundedNonNegative(double x) {
    const std::int64_t whole = static_cast<std::int64_t>(x);
    return whole + (x - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

// Why a record's time is refused.
enum class Refusal { kOutOfRange, kBackwards };

// Where a reader stands between two reads: the records read so far and the
// state their decoding carries on with. A reader returned to a point reads on
// from it as it did the first time.
struct ReadPoint {
    std::int64_t record = 0;      // records read so far
    std::int64_t latest = 0;      // the latest time of them (a T3 photon's with its micro time)
    std::int64_t overflow = 0;    // the time the overflows so far add up to (file units; PicoQuant only)
    std::int64_t latestSync = 0;  // T3: the time of the latest sync of them, which later records
                                  // may not run back from
};

// How much of a file cut short is there: the records its header announces
// (-1 when the format announces none) and the whole records it holds.
struct CutShort {
    bool cut = false;
    std::int64_t announced = -1;
    std::int64_t held = 0;
};

// Where a reader's decoding loop puts the photons: every photon as stored, or
// only two channels' photons, as detectors 0 and 1. The room holds an entry
// per record; the second writes every photon and keeps it or not without a
// branch, as the channels interleave at random.
struct TaggedPhotons {
    TaggedPhoton* next;
    void put(std::int64_t fine, int channel, std::uint32_t /*micro*/ = 0) {
        next->fineTime = fine;
        next->channel = channel;
        ++next;
    }
};

struct DetectorPhotons {
    // Per channel number (every reader's are 0 to 255): bit 0 whether its
    // photons are kept, bit 1 the detector they go to.
    struct Channels {
        unsigned char code[256] = {};
        Channels(int first, int second) {
            if (second >= 0 && second < 256) {
                code[second] = 3;
            }
            if (first >= 0 && first < 256) {
                code[first] = 1;
            }
        }
    };
    Photon* next;
    const Channels* channels;
    // `micro`: a T3 record's micro time in the file's own steps (0 for T2).
    void put(std::int64_t fine, int channel, std::uint32_t micro = 0) {
        const unsigned code = channels->code[static_cast<unsigned char>(channel)];
        next->fineTime = fine;
        next->detector = static_cast<int>(code >> 1);
        next->microTime = static_cast<std::int32_t>(micro);
        next += code & 1;
    }
};

class PhotonFile {
  public:
    virtual ~PhotonFile() = default;

    // Opens `path` (UTF-8) and reads its header. Returns null with `reason`
    // set when the file cannot be replayed.
    static std::unique_ptr<PhotonFile> open(const std::string& path, std::string& reason);

    // Reads up to `maxRecords` further records and writes their photons to
    // `room`, which has room for that many; returns how many it wrote. `more`
    // turns false once the file is exhausted; `problem` is then empty at a
    // proper end, or says why the rest of the file cannot be read.
    virtual std::size_t readInto(TaggedPhoton* room, std::size_t maxRecords, bool& more, std::string& problem) = 0;
    // The same, keeping only the photons of the channels `first` and
    // `second`, as detectors 0 and 1: the replay's own path.
    virtual std::size_t readDetectors(Photon* room, std::size_t maxRecords, int first, int second, bool& more,
                                      std::string& problem) = 0;
    // The same, the photons appended to `out`; returns `more`.
    bool read(std::vector<TaggedPhoton>& out, std::size_t maxRecords, std::string& problem);

    // Time of the latest record read so far (photon, overflow or marker).
    std::int64_t latestFineTime() const { return latest_; }

    // Where the reader stands, and a return to such a point (taken from
    // this file); false with `problem` set when the file cannot be read there.
    virtual ReadPoint readPoint() const { return {recordIndex_, latest_, 0}; }
    virtual bool seek(const ReadPoint& point, std::string& problem) = 0;
    // A file cut short replays the whole records it holds.
    const CutShort& cutShort() const { return cutShort_; }
    // Seconds per sync of a T3 recording; 0 for the others.
    double syncPeriod() const { return syncPeriod_; }
    // Seconds per step of a T3 record's micro time; 0 for the others.
    double microResolution() const { return microResolution_; }
    // Largest channel number the format can store.
    int maxChannel() const { return maxChannel_; }
    const std::string& formatName() const { return format_; }

  protected:
    // Converts a time in file units to 1.5625 ns bins and checks its order
    // against `latest`, the time of the record before. Returns false for a
    // time out of order or out of range (then `refusal` says which). Inline
    // and free of library calls: the readers call it once per record.
    bool toFine(std::int64_t units, std::int64_t latest, std::int64_t& fine, Refusal& refusal) const {
        const double x = static_cast<double>(units) * finePerUnit_;
        if (units < 0 || units >= (std::int64_t{1} << 62) || !(x < kMaxFineTime)) {
            refusal = Refusal::kOutOfRange;
            return false;
        }
        fine = roundedNonNegative(x);
        if (fine < latest) {
            refusal = Refusal::kBackwards;
            return false;
        }
        return true;
    }
    // The problem a refused record's time gives, at record `recordIndex_`.
    std::string problemOf(Refusal refusal) const;

    std::string format_;
    double finePerUnit_ = 1;
    std::int64_t latest_ = 0;
    std::int64_t recordIndex_ = 0;  // records read so far
    int maxChannel_ = 0;
    CutShort cutShort_;
    double syncPeriod_ = 0;
    double microResolution_ = 0;
};

// Both ways of reading, for a reader whose `readWith(sink, maxRecords, more,
// problem)` decodes into either sink and returns where the photons end.
template <class Reader>
class SinkReader : public PhotonFile {
  public:
    std::size_t readInto(TaggedPhoton* room, std::size_t maxRecords, bool& more, std::string& problem) final {
        return static_cast<std::size_t>(reader().readWith(TaggedPhotons{room}, maxRecords, more, problem) - room);
    }
    std::size_t readDetectors(Photon* room, std::size_t maxRecords, int first, int second, bool& more,
                              std::string& problem) final {
        const DetectorPhotons::Channels channels(first, second);
        return static_cast<std::size_t>(reader().readWith(DetectorPhotons{room, &channels}, maxRecords, more, problem) -
                                        room);
    }

  private:
    Reader& reader() { return static_cast<Reader&>(*this); }
};

// What the first records of a file show: its photon channels and their rate.
struct PhotonFileSurvey {
    std::vector<int> channels;  // channels with photons, ascending
    std::int64_t photons = 0;
    std::int64_t spanFine = 0;  // time the surveyed records cover
};

// Reads up to `maxRecords` records of an opened file. Returns false with
// `problem` set when those records are already unreadable.
bool surveyPhotonFile(PhotonFile& file, std::int64_t maxRecords, PhotonFileSurvey& survey, std::string& problem);

// The file readers behind PhotonFile::open, each given the opened stream
// positioned at the start.
class ByteSource;
std::unique_ptr<PhotonFile> openPtuFile(std::unique_ptr<ByteSource> in, std::string& reason);
std::unique_ptr<PhotonFile> openPt3File(std::unique_ptr<ByteSource> in, std::string& reason);
std::unique_ptr<PhotonFile> openPlainPhotonFile(std::unique_ptr<ByteSource> in, std::string& reason);
std::unique_ptr<PhotonFile> openPhotonHdf5File(const std::string& path, std::string& reason);

}  // namespace virtual_correlator
