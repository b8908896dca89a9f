#include "picoquant_records.hpp"

#include <algorithm>

namespace virtual_correlator {
namespace {
// Overflow counts stop growing here: times beyond are refused anyway, and no
// corrupt run of overflows can overflow the count.
constexpr std::int64_t overflowCeiling = std::int64_t{1} << 62;

void addOverflow(std::int64_t& overflow, std::int64_t step) { overflow = std::min(overflow + step, overflowCeiling); }

enum class RecordKind { photon, overflow, other };

// One record: a photon on `channel` at `units` (file units, sync periods for
// T3); an overflow, after which `units` is the new overflow count; or a marker
// or sync, whose time is not used (marker times carry the marker bits).
template <RecordLayout layout>
inline RecordKind unpack(std::uint32_t r, bool version1, std::int64_t& overflow, std::int64_t& units, int& channel) {
    if constexpr (layout == RecordLayout::picoHarpT2) {
        const std::uint32_t time = r & 0x0FFFFFFF;
        channel = static_cast<int>(r >> 28);
        if (channel == 15) {
            if ((time & 0xF) != 0) return RecordKind::other;  // a marker
            addOverflow(overflow, 210698240);
            units = overflow;
            return RecordKind::overflow;
        }
        units = overflow + time;
        return RecordKind::photon;
    } else if constexpr (layout == RecordLayout::picoHarpT3) {
        const std::uint32_t nsync = r & 0xFFFF;
        channel = static_cast<int>(r >> 28);
        if (channel == 15) {
            if (((r >> 16) & 0xF) != 0) return RecordKind::other;  // a marker
            addOverflow(overflow, 65536);
            units = overflow;
            return RecordKind::overflow;
        }
        units = overflow + nsync;
        return RecordKind::photon;
    } else if constexpr (layout == RecordLayout::hydraHarpT2) {
        const std::uint32_t time = r & 0x01FFFFFF;
        channel = static_cast<int>((r >> 25) & 0x3F);
        if ((r >> 31) == 0) {
            units = overflow + time;
            return RecordKind::photon;
        }
        if (channel != 0x3F) return RecordKind::other;  // channel 0 a sync, 1-15 markers
        addOverflow(overflow, version1 ? 33552000 : std::int64_t{33554432} * (time == 0 ? 1 : time));
        units = overflow;
        return RecordKind::overflow;
    } else {
        const std::uint32_t nsync = r & 0x3FF;
        channel = static_cast<int>((r >> 25) & 0x3F);
        if ((r >> 31) == 0) {
            units = overflow + nsync;
            return RecordKind::photon;
        }
        if (channel != 0x3F) return RecordKind::other;  // markers
        addOverflow(overflow, version1 || nsync == 0 ? 1024 : std::int64_t{1024} * nsync);
        units = overflow;
        return RecordKind::overflow;
    }
}

}  // namespace

bool recordFormatOfType(std::uint32_t recordType, RecordFormat& format) {
    switch (recordType) {
        case 0x00010203: format = {RecordLayout::picoHarpT2, false, "PicoHarp T2"}; return true;
        case 0x00010303: format = {RecordLayout::picoHarpT3, false, "PicoHarp T3"}; return true;
        case 0x00010204: format = {RecordLayout::hydraHarpT2, true, "HydraHarp T2 (version 1)"}; return true;
        case 0x00010304: format = {RecordLayout::hydraHarpT3, true, "HydraHarp T3 (version 1)"}; return true;
        case 0x01010204: format = {RecordLayout::hydraHarpT2, false, "HydraHarp T2"}; return true;
        case 0x01010304: format = {RecordLayout::hydraHarpT3, false, "HydraHarp T3"}; return true;
        case 0x00010205: format = {RecordLayout::hydraHarpT2, false, "TimeHarp 260 N T2"}; return true;
        case 0x00010305: format = {RecordLayout::hydraHarpT3, false, "TimeHarp 260 N T3"}; return true;
        case 0x00010206: format = {RecordLayout::hydraHarpT2, false, "TimeHarp 260 P T2"}; return true;
        case 0x00010306: format = {RecordLayout::hydraHarpT3, false, "TimeHarp 260 P T3"}; return true;
        case 0x00010207: format = {RecordLayout::hydraHarpT2, false, "generic T2"}; return true;
        case 0x00010307: format = {RecordLayout::hydraHarpT3, false, "generic T3"}; return true;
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
                                         const CutShort& records, double secondsPerUnit)
    : in_(std::move(in)), recordFormat_(format), records_(records.held), recordsAt_(in_->position()) {
    format_ = format.name;
    finePerUnit_ = secondsPerUnit * kFineStepsPerSecond;
    maxChannel_ = format.layout == RecordLayout::picoHarpT2 || format.layout == RecordLayout::picoHarpT3 ? 14 : 63;
    cutShort_ = records;
    if (format.layout == RecordLayout::picoHarpT3 || format.layout == RecordLayout::hydraHarpT3)
        syncPeriod_ = secondsPerUnit;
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
    return true;
}

PicoQuantRecordFile::~PicoQuantRecordFile() = default;

template <RecordLayout layout, class Sink>
bool PicoQuantRecordFile::decode(const unsigned char* bytes, std::size_t n, Sink& sink, std::string& problem) {
    // The state stays in locals through the loop, which the output cannot alias.
    const bool version1 = recordFormat_.hydraHarpVersion1;
    std::int64_t overflow = overflow_, latest = latest_;
    Sink out = sink;
    Refusal refusal = Refusal::outOfRange;
    std::size_t i = 0;
    for (; i < n; ++i) {
        std::int64_t units = 0;
        int channel = 0;
        const RecordKind kind = unpack<layout>(littleEndian32(bytes + 4 * i), version1, overflow, units, channel);
        if (kind == RecordKind::other) continue;
        std::int64_t fine = 0;
        if (!toFine(units, latest, fine, refusal)) break;
        latest = fine;
        if (kind == RecordKind::photon) out.put(fine, channel);
    }
    sink = out;
    overflow_ = overflow;
    latest_ = latest;
    recordIndex_ += static_cast<std::int64_t>(i);
    if (i == n) return true;
    problem = problemOf(refusal);
    return false;
}

template <class Sink>
auto PicoQuantRecordFile::readWith(Sink sink, std::size_t maxRecords, bool& more, std::string& problem)
    -> decltype(sink.next) {
    std::size_t left = std::min<std::size_t>(
        maxRecords, static_cast<std::size_t>(std::min<std::int64_t>(records_ - recordIndex_, 1 << 30)));
    more = false;
    while (left > 0) {
        const std::size_t n = std::min(left, bufferRecords);
        if (!in_->read(buffer_, n * 4)) {
            problem = "the records cannot be read after record " + std::to_string(recordIndex_);
            return sink.next;
        }
        bool decoded = false;
        switch (recordFormat_.layout) {
            case RecordLayout::picoHarpT2: decoded = decode<RecordLayout::picoHarpT2>(buffer_, n, sink, problem); break;
            case RecordLayout::hydraHarpT2:
                decoded = decode<RecordLayout::hydraHarpT2>(buffer_, n, sink, problem);
                break;
            case RecordLayout::picoHarpT3: decoded = decode<RecordLayout::picoHarpT3>(buffer_, n, sink, problem); break;
            case RecordLayout::hydraHarpT3:
                decoded = decode<RecordLayout::hydraHarpT3>(buffer_, n, sink, problem);
                break;
        }
        if (!decoded) return sink.next;
        left -= n;
    }
    more = recordIndex_ < records_;
    return sink.next;
}

}  // namespace virtual_correlator
