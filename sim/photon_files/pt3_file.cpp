// PicoQuant's older PicoHarp T3 files: a fixed-layout header (an ASCII part,
// a binary part, one block per board, the TTTR part with the sync rate and the
// record count, a variable image part), then 32-bit PicoHarp T3 records.
#include <cstring>
#include <string>

#include "picoquant_records.h"

namespace virtual_correlator {
namespace {

constexpr std::size_t kAsciiPart = 16 + 6 + 18 + 12 + 18 + 2 + 256;
constexpr std::size_t kBinaryPart = 18 * 4 + 8 * 2 * 4 + 3 * 3 * 4 + 4 * 4 + 20;
constexpr std::size_t kBoardBlock = 16 + 8 + 6 * 4 + 4 + 2 * 4 + 4 * 6 * 4;
constexpr std::size_t kTttrPart = 9 * 4;
// Offsets within the binary part.
constexpr std::size_t kNumberOfBoardsAt = 3 * 4, kMeasurementModeAt = 5 * 4;
// Offsets within a board block: the micro time's resolution, ns (float).
constexpr std::size_t kBoardResolutionAt = 16 + 8 + 6 * 4;
// Offsets within the TTTR part.
constexpr std::size_t kSyncRateAt = 3 * 4, kRecordsAt = 7 * 4, kImageHeaderAt = 8 * 4;

std::int32_t int32At(const unsigned char* p) { return static_cast<std::int32_t>(littleEndian32(p)); }

}  // namespace

std::unique_ptr<PhotonFile> openPt3File(std::unique_ptr<ByteSource> in, std::string& reason) {
    unsigned char ascii[kAsciiPart], binary[kBinaryPart], tttr[kTttrPart];
    if (!in->read(ascii, sizeof ascii) || !in->read(binary, sizeof binary)) {
        reason = "truncated header";
        return nullptr;
    }
    const std::string version(reinterpret_cast<const char*>(ascii + 16),
                              strnlen(reinterpret_cast<const char*>(ascii + 16), 6));
    if (version != "2.0") {
        reason = "PT3 format version '" + version + "' is not read (only 2.0)";
        return nullptr;
    }
    const std::int32_t boards = int32At(binary + kNumberOfBoardsAt);
    if (boards < 1 || boards > 4) {
        reason = "the header gives " + std::to_string(boards) + " boards (1 to 4 are possible)";
        return nullptr;
    }
    if (int32At(binary + kMeasurementModeAt) != 3) {
        reason = "not a T3 recording (measurement mode " + std::to_string(int32At(binary + kMeasurementModeAt)) + ")";
        return nullptr;
    }
    unsigned char board[kBoardBlock];
    if (!in->read(board, sizeof board) || !in->skip(kBoardBlock * static_cast<std::size_t>(boards - 1)) ||
        !in->read(tttr, sizeof tttr)) {
        reason = "truncated header";
        return nullptr;
    }
    const double microResolution = static_cast<double>(littleEndianFloat(board + kBoardResolutionAt)) * 1e-9;
    const std::int32_t syncRate = int32At(tttr + kSyncRateAt);
    const std::int32_t imageWords = int32At(tttr + kImageHeaderAt);
    if (syncRate <= 0) {
        reason = "the sync rate in the header must be positive, not " + std::to_string(syncRate);
        return nullptr;
    }
    if (!(microResolution > 0 && microResolution < 1.0 / syncRate)) {
        reason = "the board's resolution (the micro time's unit) must be a positive time below the sync period";
        return nullptr;
    }
    if (imageWords < 0 || !in->skip(static_cast<std::uint64_t>(imageWords) * 4)) {
        reason = "truncated header (image part)";
        return nullptr;
    }
    const std::int64_t records = int32At(tttr + kRecordsAt);
    CutShort held;
    if (!countRecords(*in, records, held, reason)) {
        return nullptr;
    }
    return std::make_unique<PicoQuantRecordFile>(std::move(in), RecordFormat{RecordLayout::kPicoHarpT3, false, "PT3"},
                                                 held, 1.0 / syncRate, microResolution);
}

}  // namespace virtual_correlator
