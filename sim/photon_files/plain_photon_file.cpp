// The plain binary layout: the 8 bytes "KVPHOT01", the time unit in seconds
// as a little-endian IEEE double, then 9-byte records of a little-endian
// signed 64-bit time in that unit and a detector byte.
#include <algorithm>

#include "byte_source.h"
#include "photon_file.h"

namespace virtual_correlator {
namespace {

constexpr std::size_t kHeaderBytes = 16, kRecordBytes = 9;

class PlainPhotonFile final : public SinkReader<PlainPhotonFile> {
  public:
    PlainPhotonFile(std::unique_ptr<ByteSource> in, double secondsPerUnit)
        : in_(std::move(in)), records_(static_cast<std::int64_t>(in_->remaining() / kRecordBytes)) {
        format_ = "plain binary";
        finePerUnit_ = secondsPerUnit * kFineStepsPerSecond;
        maxChannel_ = 255;
        // A file that ends inside a record is cut short: the whole ones replay.
        cutShort_ = {in_->remaining() % kRecordBytes != 0, -1, records_};
    }

    bool seek(const ReadPoint& point, std::string& problem) override {
        if (point.record < 0 || point.record > records_ ||
            !in_->seek(kHeaderBytes + kRecordBytes * static_cast<std::uint64_t>(point.record))) {
            problem = "the records cannot be read from record " + std::to_string(point.record);
            return false;
        }
        recordIndex_ = point.record;
        latest_ = point.latest;
        return true;
    }

  private:
    friend class SinkReader<PlainPhotonFile>;
    // Reads and decodes up to `maxRecords` records into `sink`; returns where
    // the photons end.
    template <class Sink>
    auto readWith(Sink sink, std::size_t maxRecords, bool& more, std::string& problem) -> decltype(sink.next) {
        more = false;
        while (maxRecords > 0 && recordIndex_ < records_) {
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>({std::uint64_t{maxRecords}, static_cast<std::uint64_t>(records_ - recordIndex_),
                                         sizeof buffer_ / kRecordBytes}));
            if (!in_->read(buffer_, n * kRecordBytes)) {
                problem = "the records cannot be read after record " + std::to_string(recordIndex_);
                return sink.next;
            }
            if (!decode(n, sink, problem)) {
                return sink.next;
            }
            maxRecords -= n;
        }
        more = recordIndex_ < records_;
        return sink.next;
    }

    // Decodes the buffer's first n records into `sink`; false with `problem`
    // set at the first record whose time is refused.
    template <class Sink>
    bool decode(std::size_t n, Sink& sink, std::string& problem) {
        std::int64_t latest = latest_;
        Sink out = sink;
        Refusal refusal = Refusal::kOutOfRange;
        std::size_t i = 0;
        for (; i < n; ++i) {
            const unsigned char* r = buffer_ + i * kRecordBytes;
            std::int64_t fine = 0;
            if (!toFine(static_cast<std::int64_t>(littleEndian64(r)), latest, fine, refusal)) {
                break;
            }
            latest = fine;
            out.put(fine, r[8]);
        }
        sink = out;
        latest_ = latest;
        recordIndex_ += static_cast<std::int64_t>(i);
        if (i == n) {
            return true;
        }
        problem = problemOf(refusal);
        return false;
    }

    std::unique_ptr<ByteSource> in_;
    std::int64_t records_;  // whole records the file holds
    unsigned char buffer_[kRecordBytes << 14];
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
    return std::make_unique<PlainPhotonFile>(std::move(in), unit);
}

}  // namespace virtual_correlator
