#include "picoquant_records.hpp"

#include <algorithm>

namespace virtual_correlator {
namespace {
// Overflow counts stop growing here: times beyond are refused anyway, and no
// corrupt run of overflows can overflow the count.
constexpr std::int64_t overflowCeiling = std::int64_t{1} << 62;

void addOverflow(std::int64_t& overflow, std::int64_t step) { overflow = std::min(overflow + step, overflowCeiling); }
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

RecordDecoder::Kind RecordDecoder::decode(std::uint32_t r, std::int64_t& units, int& channel) {
    switch (format_.layout) {
        case RecordLayout::picoHarpT2: {
            const std::uint32_t time = r & 0x0FFFFFFF;
            channel = static_cast<int>(r >> 28);
            if (channel == 15) {
                if ((time & 0xF) != 0) return other;  // a marker
                addOverflow(overflow_, 210698240);
                units = overflow_;
                return overflow;
            }
            units = overflow_ + time;
            return photon;
        }
        case RecordLayout::picoHarpT3: {
            const std::uint32_t nsync = r & 0xFFFF;
            channel = static_cast<int>(r >> 28);
            if (channel == 15) {
                if (((r >> 16) & 0xF) != 0) return other;  // a marker
                addOverflow(overflow_, 65536);
                units = overflow_;
                return overflow;
            }
            units = overflow_ + nsync;
            return photon;
        }
        case RecordLayout::hydraHarpT2: {
            const std::uint32_t time = r & 0x01FFFFFF;
            channel = static_cast<int>((r >> 25) & 0x3F);
            const bool special = (r >> 31) != 0;
            if (special && channel == 0x3F) {
                addOverflow(overflow_, format_.hydraHarpVersion1 ? 33552000 : std::int64_t{33554432} * (time == 0 ? 1 : time));
                units = overflow_;
                return overflow;
            }
            if (special) return other;  // channel 0 a sync, 1-15 markers
            units = overflow_ + time;
            return photon;
        }
        case RecordLayout::hydraHarpT3: {
            const std::uint32_t nsync = r & 0x3FF;
            channel = static_cast<int>((r >> 25) & 0x3F);
            const bool special = (r >> 31) != 0;
            if (special && channel == 0x3F) {
                addOverflow(overflow_, format_.hydraHarpVersion1 || nsync == 0 ? 1024 : std::int64_t{1024} * nsync);
                units = overflow_;
                return overflow;
            }
            if (special) return other;  // markers
            units = overflow_ + nsync;
            return photon;
        }
    }
    return other;
}

bool checkRecordCount(const ByteSource& in, std::int64_t records, std::string& reason) {
    if (records < 0) {
        reason = "the header announces a negative number of records";
        return false;
    }
    const std::uint64_t held = in.remaining() / 4;
    if (held < static_cast<std::uint64_t>(records)) {
        reason = "truncated: the header announces " + std::to_string(records) + " records, the file holds " +
                 std::to_string(held);
        return false;
    }
    return true;
}

PicoQuantRecordFile::PicoQuantRecordFile(std::unique_ptr<ByteSource> in, const RecordFormat& format,
                                         std::int64_t records, double secondsPerUnit)
    : in_(std::move(in)), decoder_(format), records_(records) {
    format_ = format.name;
    finePerUnit_ = secondsPerUnit * 640e6;
    maxChannel_ = format.layout == RecordLayout::picoHarpT2 || format.layout == RecordLayout::picoHarpT3 ? 14 : 63;
}

bool PicoQuantRecordFile::read(std::vector<TaggedPhoton>& out, std::size_t maxRecords, std::string& problem) {
    std::size_t left = std::min<std::size_t>(maxRecords, static_cast<std::size_t>(
                                                             std::min<std::int64_t>(records_ - recordIndex_, 1 << 30)));
    while (left > 0) {
        const std::size_t n = std::min(left, sizeof buffer_ / 4);
        if (!in_->read(buffer_, n * 4)) {
            problem = "the records cannot be read after record " + std::to_string(recordIndex_);
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            std::int64_t units = 0;
            int channel = 0;
            const RecordDecoder::Kind kind = decoder_.decode(littleEndian32(buffer_ + 4 * i), units, channel);
            std::int64_t fine = 0;
            if (kind != RecordDecoder::other && !toFine(units, fine, problem)) return false;
            if (kind == RecordDecoder::photon) out.push_back({fine, channel});
            ++recordIndex_;
        }
        left -= n;
    }
    return recordIndex_ < records_;
}

}  // namespace virtual_correlator
