// The plain binary layout: the 8 bytes "KVPHOT01", the time unit in seconds
// as a little-endian IEEE double, then 9-byte records of a little-endian
// signed 64-bit time in that unit and a detector byte.
#include <algorithm>

#include "byte_source.hpp"
#include "photon_file.hpp"

namespace virtual_correlator {
namespace {

constexpr std::size_t recordBytes = 9;

class PlainPhotonFile final : public SinkReader<PlainPhotonFile> {
  public:
    PlainPhotonFile(std::unique_ptr<ByteSource> in, double secondsPerUnit) : in_(std::move(in)) {
        format_ = "plain binary";
        finePerUnit_ = secondsPerUnit * kFineStepsPerSecond;
        maxChannel_ = 255;
    }

  private:
    friend class SinkReader<PlainPhotonFile>;
    // Reads and decodes up to `maxRecords` records into `sink`; returns where
    // the photons end.
    template <class Sink>
    auto readWith(Sink sink, std::size_t maxRecords, bool& more, std::string& problem) -> decltype(sink.next) {
        more = false;
        while (maxRecords > 0 && in_->remaining() > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(
                {std::uint64_t{maxRecords}, in_->remaining() / recordBytes, sizeof buffer_ / recordBytes}));
            if (n == 0 || !in_->read(buffer_, n * recordBytes)) {
                problem = "truncated: the file ends inside record " + std::to_string(recordIndex_);
                return sink.next;
            }
            if (!decode(n, sink, problem)) return sink.next;
            maxRecords -= n;
        }
        more = in_->remaining() > 0;
        return sink.next;
    }

    // Decodes the buffer's first n records into `sink`; false with `problem`
    // set at the first record whose time is refused.
    template <class Sink>
    bool decode(std::size_t n, Sink& sink, std::string& problem) {
        std::int64_t latest = latest_;
        Sink out = sink;
        Refusal refusal = Refusal::outOfRange;
        std::size_t i = 0;
        for (; i < n; ++i) {
            const unsigned char* r = buffer_ + i * recordBytes;
            std::int64_t fine = 0;
            if (!toFine(static_cast<std::int64_t>(littleEndian64(r)), latest, fine, refusal)) break;
            latest = fine;
            out.put(fine, r[8]);
        }
        sink = out;
        latest_ = latest;
        recordIndex_ += static_cast<std::int64_t>(i);
        if (i == n) return true;
        problem = problemOf(refusal);
        return false;
    }

    std::unique_ptr<ByteSource> in_;
    unsigned char buffer_[recordBytes << 14];
};

}  // namespace

std::unique_ptr<PhotonFile> openPlainPhotonFile(std::unique_ptr<ByteSource> in, std::string& reason) {
    unsigned char header[16];
    if (!in->read(header, sizeof header)) {
        reason = "truncated header";
        return nullptr;
    }
    const double unit = littleEndianDouble(header + 8);
    if (!(unit > 0 && unit < 1)) {
        reason = "the time unit must be a positive number of seconds below 1";
        return nullptr;
    }
    if (in->remaining() % recordBytes != 0) {
        reason = "truncated: the records are not a whole number of 9 bytes";
        return nullptr;
    }
    return std::make_unique<PlainPhotonFile>(std::move(in), unit);
}

}  // namespace virtual_correlator
