// PicoQuant's unified TTTR files: a magic, a version, tagged header entries up
// to "Header_End", then 32-bit records of the type the header names.
#include <cstdio>
#include <cstring>

#include "picoquant_records.h"

namespace virtual_correlator {
namespace {

// Tag types whose value is the length of data that follows the tag.
constexpr std::uint32_t kFloat8Array = 0x2001FFFF, kAnsiString = 0x4001FFFF, kWideString = 0x4002FFFF,
                        kBinaryBlob = 0xFFFFFFFF;
// Tag types whose value is the 8 bytes themselves.
constexpr std::uint32_t kEmpty8 = 0xFFFF0008, kBool8 = 0x00000008, kInt8 = 0x10000008, kBitSet64 = 0x11000008,
                        kColor8 = 0x12000008, kFloat8 = 0x20000008, kDateTime = 0x21000008;
// No real header has nearly as many entries; a file that claims more is broken.
constexpr int kMaxTags = 1 << 20;

}  // namespace

std::unique_ptr<PhotonFile> openPtuFile(std::unique_ptr<ByteSource> in, std::string& reason) {
    unsigned char preamble[16];
    if (!in->read(preamble, sizeof preamble)) {
        reason = "truncated header";
        return nullptr;
    }
    bool haveType = false, haveRecords = false, haveResolution = false;
    std::uint32_t recordType = 0;
    std::int64_t records = 0;
    double resolution = 0, microResolution = 0;
    for (int tag = 0;; ++tag) {
        if (tag == kMaxTags) {
            reason = "the header has no end (no Header_End tag)";
            return nullptr;
        }
        unsigned char entry[48];
        if (!in->read(entry, sizeof entry)) {
            reason = "truncated header";
            return nullptr;
        }
        char name[33];
        std::memcpy(name, entry, 32);
        name[32] = 0;
        const std::uint32_t type = littleEndian32(entry + 36);
        const unsigned char* value = entry + 40;
        const std::int64_t integer = static_cast<std::int64_t>(littleEndian64(value));
        switch (type) {
            case kFloat8Array:
            case kAnsiString:
            case kWideString:
            case kBinaryBlob:
                if (!in->skip(littleEndian64(value))) {
                    reason = std::string("truncated header (in the tag ") + name + ")";
                    return nullptr;
                }
                continue;
            case kEmpty8:
            case kBool8:
            case kInt8:
            case kBitSet64:
            case kColor8:
            case kFloat8:
            case kDateTime: break;
            default: reason = std::string("unknown header tag type in the tag ") + name; return nullptr;
        }
        if (std::strcmp(name, "Header_End") == 0) {
            break;
        }
        if (std::strcmp(name, "TTResultFormat_TTTRRecType") == 0 && type == kInt8) {
            recordType = static_cast<std::uint32_t>(integer);
            haveType = true;
        } else if (std::strcmp(name, "TTResult_NumberOfRecords") == 0 && type == kInt8) {
            records = integer;
            haveRecords = true;
        } else if (std::strcmp(name, "MeasDesc_GlobalResolution") == 0 && type == kFloat8) {
            resolution = littleEndianDouble(value);
            haveResolution = true;
        } else if (std::strcmp(name, "MeasDesc_Resolution") == 0 && type == kFloat8) {
            microResolution = littleEndianDouble(value);
        }
    }
    if (!haveType || !haveRecords || !haveResolution) {
        reason = std::string("the header lacks ") + (!haveType      ? "TTResultFormat_TTTRRecType"
                                                     : !haveRecords ? "TTResult_NumberOfRecords"
                                                                    : "MeasDesc_GlobalResolution");
        return nullptr;
    }
    RecordFormat format{};
    if (!recordFormatOfType(recordType, format)) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(recordType));
        reason = std::string("unknown record type ") + hex;
        return nullptr;
    }
    if (!(resolution > 0 && resolution < 1)) {
        reason = "MeasDesc_GlobalResolution must be a positive time below 1 s";
        return nullptr;
    }
    const bool t3 = format.layout == RecordLayout::kPicoHarpT3 || format.layout == RecordLayout::kHydraHarpT3;
    if (t3 && !(microResolution > 0 && microResolution < resolution)) {
        reason = "a T3 file needs MeasDesc_Resolution, the micro time's unit: a positive time below the sync period";
        return nullptr;
    }
    CutShort held;
    if (!countRecords(*in, records, held, reason)) {
        return nullptr;
    }
    return std::make_unique<PicoQuantRecordFile>(std::move(in), format, held, resolution, t3 ? microResolution : 0);
}

}  // namespace virtual_correlator
