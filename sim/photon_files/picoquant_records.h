// The 32-bit TTTR records of PicoQuant's PTU and PT3 files, shared by both.
#pragma once

#include <cstdint>
#include <memory>

#include "byte_source.h"
#include "photon_file.h"

namespace virtual_correlator {

enum class RecordLayout {
    kPicoHarpT2,   // 28 bits time, 4 bits channel; channel 15 special
    kHydraHarpT2,  // 25 bits time, 6 bits channel, special bit (HydraHarp, TimeHarp 260, generic)
    kPicoHarpT3,   // 16 bits nsync, 12 bits dtime, 4 bits channel; channel 15 special
    kHydraHarpT3,  // 10 bits nsync, 15 bits dtime, 6 bits channel, special bit
};

struct RecordFormat {
    RecordLayout layout;
    bool hydraHarpVersion1;  // fixed overflow steps of the first HydraHarp files
    const char* name;
};

// The record format of a PTU record-type code; false for an unknown code.
bool recordFormatOfType(std::uint32_t recordType, RecordFormat& format);

// A PTU or PT3 file after its header: `records` records of 4 bytes (fewer
// when the file is cut short), read a buffer at a time and decoded in one
// tight loop per record layout. T3 files give `secondsPerUnit` per sync and
// `secondsPerMicro` per unit of the micro time.
//
// A T3 photon lies within the sync period after its sync, so records of
// later syncs are later, but the photons of one sync may be stored out of
// their order (on different channels): each buffer's photons are sorted,
// and a buffer ends before the records of its last sync (the next one
// decodes them), so no sync's photons are split between two reads.
class PicoQuantRecordFile final : public SinkReader<PicoQuantRecordFile> {
  public:
    PicoQuantRecordFile(std::unique_ptr<ByteSource> in, const RecordFormat& format, const CutShort& records,
                        double secondsPerUnit, double secondsPerMicro = 0);
    // Out of line, so the class's virtual functions, which call the
    // templates below, are emitted beside their definitions.
    ~PicoQuantRecordFile() override;

    ReadPoint readPoint() const override { return {recordIndex_, latest_, overflow_, latestSync_}; }
    bool seek(const ReadPoint& point, std::string& problem) override;

  private:
    friend class SinkReader<PicoQuantRecordFile>;
    // Reads and decodes up to `maxRecords` records into `sink`; returns
    // where the photons end.
    template <class Sink>
    auto readWith(Sink sink, std::size_t maxRecords, bool& more, std::string& problem) -> decltype(sink.next);
    // Decodes the n records at `bytes` into `sink`. False with `problem` set
    // at the first record whose time is refused.
    template <RecordLayout layout, class Sink>
    bool decode(const unsigned char* bytes, std::size_t n, Sink& sink, std::string& problem);
    // The same for T3 records, with the micro time; returns the records
    // decoded, all n or (unless `last`) those before the last sync's.
    template <RecordLayout layout, class Sink>
    std::size_t decodeT3(const unsigned char* bytes, std::size_t n, bool last, Sink& sink, std::string& problem);

    static constexpr std::size_t kBufferRecords = std::size_t{1} << 14;
    std::unique_ptr<ByteSource> in_;
    RecordFormat recordFormat_;
    std::int64_t overflow_ = 0;  // file units the overflows so far add up to
    double finePerMicro_ = 0;
    std::int64_t latestSync_ = 0;     // T3: the time of the latest sync read
    std::int64_t emittedLatest_ = 0;  // T3: the time of the latest photon handed out
    std::int64_t records_;
    std::uint64_t recordsAt_;  // the byte where the records begin
    unsigned char buffer_[4 * kBufferRecords];
};

// The records the header announces against those the file holds: false with
// `reason` set for a count that cannot be; a file that holds fewer is cut
// short and replays those.
bool countRecords(const ByteSource& in, std::int64_t announced, CutShort& records, std::string& reason);

}  // namespace virtual_correlator
