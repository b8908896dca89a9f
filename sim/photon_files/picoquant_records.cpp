#include "picoquant_records.h"

#include <algorithm>

namespace virtual_correlator {
namespace {
// Overflow counts stop growing here: times beyond are refused anyway, and no
// corrupt run of overflows can overflow the count.
constexpr std::int64_t kOverflowCeiling = std::int64_t{1} << 62;

void addOverflow(std::int64_t& overflow, std::int64_t step) { overflow = std::min(overflow + step, kOverflowCeiling); }

enum class RecordKind { kPhoton, kOverflow, kOther };

// One record: a photon on `channel` at `units` (file units, sync periods for
// T3); an overflow, after which `units` is the new overflow count; or a marker
// or sync, whose time is not used (marker times carry the marker bits).
template <RecordLayout layout>
inline RecordKind unpack(std::uint32_t r, bool version1, std::int64_t& overflow, std::int64_t& units, int& channel,
                         std::uint32_t& micro) {
    if constexpr (layout == RecordLayout::kPicoHarpT2) {
        const std::uint32_t time = r & 0x0FFFFFFF;
        channel = static_cast<int>(r >> 28);
        if (channel == 15) {
            if ((time & 0xF) != 0) {
                return RecordKind::kOther;  // a marker
            }
            addOverflow(overflow, 210698240);
            units = overflow;
            return RecordKind::kOverflow;
        }
        units = overflow + time;
        return RecordKind::kPhoton;
    } else if constexpr (layout == RecordLayout::kPicoHarpT3) {
        const std::uint32_t nsync = r & 0xFFFF;
        channel = static_cast<int>(r >> 28);
        if (channel == 15) {
            if (((r >> 16) & 0xF) != 0) {
                return RecordKind::kOther;  // a marker
            }
            addOverflow(overflow, 65536);
            units = overflow;
            return RecordKind::kOverflow;
        }
        units = overflow + nsync;
        micro = (r >> 16) & 0xFFF;
        return RecordKind::kPhoton;
    } else if constexpr (layout == RecordLayout::kHydraHarpT2) {
        const std::uint32_t time = r & 0x01FFFFFF;
        channel = static_cast<int>((r >> 25) & 0x3F);
        if ((r >> 31) == 0) {
            units = overflow + time;
            return RecordKind::kPhoton;
        }
        if (channel != 0x3F) {
            return RecordKind::kOther;  // channel 0 a sync, 1-15 markers
        }
        addOverflow(overflow, version1 ? 33552000 : std::int64_t{33554432} * (time == 0 ? 1 : time));
        units = overflow;
        return RecordKind::kOverflow;
    } else {
        const std::uint32_t nsync = r & 0x3FF;
        channel = static_cast<int>((r >> 25) & 0x3F);
        if ((r >> 31) == 0) {
            units = overflow + nsync;
            micro = (r >> 10) & 0x7FFF;
            return RecordKind::kPhoton;
        }
        if (channel != 0x3F) {
            return RecordKind::kOther;  // markers
        }
        addOverflow(overflow, version1 || nsync == 0 ? 1024 : std::int64_t{1024} * nsync);
        units = overflow;
        return RecordKind::kOverflow;
    }
}

}  // namespace

bool recordFormatOfType(std::uint32_t recordType, RecordFormat& format) {
    switch (recordType) {
        case 0x00010203: format = {RecordLayout::kPicoHarpT2, false, "PicoHarp T2"}; return true;
        case 0x00010303: format = {RecordLayout::kPicoHarpT3, false, "PicoHarp T3"}; return true;
        case 0x00010204: format = {RecordLayout::kHydraHarpT2, true, "HydraHarp T2 (version 1)"}; return true;
        case 0x00010304: format = {RecordLayout::kHydraHarpT3, true, "HydraHarp T3 (version 1)"}; return true;
        case 0x01010204: format = {RecordLayout::kHydraHarpT2, false, "HydraHarp T2"}; return true;
        case 0x01010304: format = {RecordLayout::kHydraHarpT3, false, "HydraHarp T3"}; return true;
        case 0x00010205: format = {RecordLayout::kHydraHarpT2, false, "TimeHarp 260 N T2"}; return true;
        case 0x00010305: format = {RecordLayout::kHydraHarpT3, false, "TimeHarp 260 N T3"}; return true;
        case 0x00010206: format = {RecordLayout::kHydraHarpT2, false, "TimeHarp 260 P T2"}; return true;
        case 0x00010306: format = {RecordLayout::kHydraHarpT3, false, "TimeHarp 260 P T3"}; return true;
        case 0x00010207: format = {RecordLayout::kHydraHarpT2, false, "generic T2"}; return true;
        case 0x00010307: format = {RecordLayout::kHydraHarpT3, false, "generic T3"}; return true;
        default: return false;
    }
}

bool countRecords(const ByteSource& in, std::int64_t announced, CutShort& records, std::string& reason) {
    if (announced < 0) {
        reason = "the header announces a negative number of records";
        return false;
    }
    const std::uint64_t held = in.remaining() / 4;
    records.announced = announced;
    records.cut = held < static_cast<std::uint64_t>(announced);
    records.held = records.cut ? static_cast<std::int64_t>(held) : announced;
    return true;
}

PicoQuantRecordFile::PicoQuantRecordFile(std::unique_ptr<ByteSource> in, const RecordFormat& format,
                                         const CutShort& records, double secondsPerUnit, double secondsPerMicro)
    : in_(std::move(in)),
      recordFormat_(format),
      finePerMicro_(secondsPerMicro * 640e6),
      records_(records.held),
      recordsAt_(in_->position()) {
    format_ = format.name;
    finePerUnit_ = secondsPerUnit * kFineStepsPerSecond;
    maxChannel_ = format.layout == RecordLayout::kPicoHarpT2 || format.layout == RecordLayout::kPicoHarpT3 ? 14 : 63;
    cutShort_ = records;
    if (format.layout == RecordLayout::kPicoHarpT3 || format.layout == RecordLayout::kHydraHarpT3) {
        syncPeriod_ = secondsPerUnit;
        microResolution_ = secondsPerMicro;
    }
}

bool PicoQuantRecordFile::seek(const ReadPoint& point, std::string& problem) {
    if (point.record < 0 || point.record > records_ ||
        !in_->seek(recordsAt_ + 4 * static_cast<std::uint64_t>(point.record))) {
        problem = "the records cannot be read from record " + std::to_string(point.record);
        return false;
    }
    recordIndex_ = point.record;
    latest_ = point.latest;
    overflow_ = point.overflow;
    latestSync_ = point.latestSync;
    emittedLatest_ = 0;  // nothing before a point is later than what follows it
    return true;
}

PicoQuantRecordFile::~PicoQuantRecordFile() = default;

template <RecordLayout layout, class Sink>
bool PicoQuantRecordFile::decode(const unsigned char* bytes, std::size_t n, Sink& sink, std::string& problem) {
    // The state stays in locals through the loop, which the output cannot alias.
    const bool version1 = recordFormat_.hydraHarpVersion1;
    std::int64_t overflow = overflow_, latest = latest_;
    Sink out = sink;
    Refusal refusal = Refusal::kOutOfRange;
    std::size_t i = 0;
    for (; i < n; ++i) {
        std::int64_t units = 0;
        int channel = 0;
        std::uint32_t micro = 0;
        const RecordKind kind =
            unpack<layout>(littleEndian32(bytes + 4 * i), version1, overflow, units, channel, micro);
        if (kind == RecordKind::kOther) {
            continue;
        }
        std::int64_t fine = 0;
        if (!toFine(units, latest, fine, refusal)) {
            break;
        }
        latest = fine;
        if (kind == RecordKind::kPhoton) {
            out.put(fine, channel);
        }
    }
    sink = out;
    overflow_ = overflow;
    latest_ = latest;
    recordIndex_ += static_cast<std::int64_t>(i);
    if (i == n) {
        return true;
    }
    problem = problemOf(refusal);
    return false;
}

template <RecordLayout layout, class Sink>
std::size_t PicoQuantRecordFile::decodeT3(const unsigned char* bytes, std::size_t n, bool last, Sink& sink,
                                          std::string& problem) {
    const bool version1 = recordFormat_.hydraHarpVersion1;
    const double finePerSync = finePerUnit_, finePerMicro = finePerMicro_;
    std::int64_t overflow = overflow_, sync = latestSync_, latest = latest_;
    Sink out = sink;
    const auto first = out.next;
    // Where the records of the latest sync begin, and the state there.
    std::size_t syncStart = 0;
    std::int64_t startOverflow = overflow, startSync = sync, startLatest = latest;
    auto startOut = out.next;
    Refusal refusal = Refusal::kOutOfRange;
    bool refused = false;
    std::size_t i = 0;
    for (; i < n; ++i) {
        std::int64_t units = 0;
        int channel = 0;
        std::uint32_t micro = 0;
        const std::int64_t overflowBefore = overflow;
        const RecordKind kind =
            unpack<layout>(littleEndian32(bytes + 4 * i), version1, overflow, units, channel, micro);
        if (kind == RecordKind::kOther) {
            continue;
        }
        std::int64_t syncFine = 0;
        if (!toFine(units, sync, syncFine, refusal)) {
            refused = true;
            break;
        }
        if (syncFine > sync || i == 0) {
            syncStart = i;
            startOverflow = overflowBefore;
            startSync = sync;
            startLatest = latest;
            startOut = out.next;
        }
        sync = syncFine;
        latest = std::max(latest, syncFine);
        if (kind != RecordKind::kPhoton) {
            continue;
        }
        const double x = static_cast<double>(units) * finePerSync + static_cast<double>(micro) * finePerMicro;
        if (!(x < kMaxFineTime)) {
            refusal = Refusal::kOutOfRange;
            refused = true;
            break;
        }
        const std::int64_t fine = roundedNonNegative(x);
        latest = std::max(latest, fine);
        out.put(fine, channel, micro);
    }
    if (!refused && !last && syncStart > 0) {
        // The last sync's records go to the next read, whole.
        i = syncStart;
        overflow = startOverflow;
        sync = startSync;
        latest = startLatest;
        out.next = startOut;
    }
    // Nearly in order already: insertion from the back, stable.
    for (auto p = first; p < out.next; ++p) {
        const auto photon = *p;
        auto q = p;
        for (; q > first && (q - 1)->fineTime > photon.fineTime; --q) {
            *q = *(q - 1);
        }
        *q = photon;
    }
    if (first < out.next && first->fineTime < emittedLatest_) {
        // A sync's photons are split between reads only when one sync holds
        // more records than a read: then they must still come in order.
        recordIndex_ += static_cast<std::int64_t>(i);
        problem = problemOf(Refusal::kBackwards);
        return 0;
    }
    if (first < out.next) {
        emittedLatest_ = (out.next - 1)->fineTime;
    }
    sink = out;
    overflow_ = overflow;
    latestSync_ = sync;
    latest_ = latest;
    recordIndex_ += static_cast<std::int64_t>(i);
    if (refused) {
        problem = problemOf(refusal);
    }
    return i;
}

template <class Sink>
auto PicoQuantRecordFile::readWith(Sink sink, std::size_t maxRecords, bool& more, std::string& problem)
    -> decltype(sink.next) {
    std::size_t left = std::min<std::size_t>(
        maxRecords, static_cast<std::size_t>(std::min<std::int64_t>(records_ - recordIndex_, 1 << 30)));
    more = false;
    while (left > 0) {
        const std::size_t n = std::min(left, kBufferRecords);
        if (!in_->read(buffer_, n * 4)) {
            problem = "the records cannot be read after record " + std::to_string(recordIndex_);
            return sink.next;
        }
        const bool t3 =
            recordFormat_.layout == RecordLayout::kPicoHarpT3 || recordFormat_.layout == RecordLayout::kHydraHarpT3;
        if (t3) {
            const bool last = recordIndex_ + static_cast<std::int64_t>(n) >= records_;
            const std::size_t done = recordFormat_.layout == RecordLayout::kPicoHarpT3
                                         ? decodeT3<RecordLayout::kPicoHarpT3>(buffer_, n, last, sink, problem)
                                         : decodeT3<RecordLayout::kHydraHarpT3>(buffer_, n, last, sink, problem);
            if (!problem.empty()) {
                return sink.next;
            }
            if (done < n && !in_->seek(recordsAt_ + 4 * static_cast<std::uint64_t>(recordIndex_))) {
                problem = "the records cannot be read after record " + std::to_string(recordIndex_);
                return sink.next;
            }
            left -= done;
            // The next read begins with the last sync's records, in a buffer
            // of its own size: one that small could split them.
            if (done < n) {
                break;
            }
            continue;
        }
        bool decoded = false;
        switch (recordFormat_.layout) {
            case RecordLayout::kPicoHarpT2:
                decoded = decode<RecordLayout::kPicoHarpT2>(buffer_, n, sink, problem);
                break;
            case RecordLayout::kHydraHarpT2:
                decoded = decode<RecordLayout::kHydraHarpT2>(buffer_, n, sink, problem);
                break;
            case RecordLayout::kPicoHarpT3:
            case RecordLayout::kHydraHarpT3: break;
        }
        if (!decoded) {
            return sink.next;
        }
        left -= n;
    }
    more = recordIndex_ < records_;
    return sink.next;
}

}  // namespace virtual_correlator
