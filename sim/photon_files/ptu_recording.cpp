#include "ptu_recording.h"

#include <cmath>
#include <cstring>

#include "interface/device_constants.h"

namespace virtual_correlator {
namespace {

constexpr std::uint32_t kGenericT2 = 0x00010207, kGenericT3 = 0x00010307;
// The generic records: T2 a 25-bit time, T3 a 10-bit sync count; an overflow
// record adds 2^25 units (T2) or 1024 syncs (T3) for each it counts.
constexpr std::int64_t kT2Wrap = std::int64_t{1} << 25, kT3Wrap = 1024;

void appendBytes(std::vector<unsigned char>& out, const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    out.insert(out.end(), b, b + n);
}
void append32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}
void append64(std::vector<unsigned char>& out, std::uint64_t v) {
    append32(out, static_cast<std::uint32_t>(v));
    append32(out, static_cast<std::uint32_t>(v >> 32));
}
void tag(std::vector<unsigned char>& out, const char* name, std::uint32_t type, std::uint64_t value) {
    char ident[32] = {};
    std::strncpy(ident, name, sizeof ident - 1);
    appendBytes(out, ident, sizeof ident);
    append32(out, 0xFFFFFFFFu);  // no index
    append32(out, type);
    append64(out, value);
}
void integerTag(std::vector<unsigned char>& out, const char* name, std::int64_t v) {
    tag(out, name, 0x10000008, static_cast<std::uint64_t>(v));
}
void doubleTag(std::vector<unsigned char>& out, const char* name, double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    tag(out, name, 0x20000008, bits);
}
void textTag(std::vector<unsigned char>& out, const char* name, const std::string& text) {
    std::string padded = text;
    padded.resize((text.size() / 8 + 1) * 8, '\0');  // at least one terminating zero
    tag(out, name, 0x4001FFFF, padded.size());
    appendBytes(out, padded.data(), padded.size());
}

}  // namespace

double secondsOfFineSteps(double fineSteps) {
    double x = fineSteps / kFineStepsPerSecond;
    for (int i = 0; i < 64 && x * kFineStepsPerSecond != fineSteps; ++i) {
        x = std::nextafter(x, x * kFineStepsPerSecond < fineSteps ? 1.0 : 0.0);
    }
    return x;
}

std::unique_ptr<PtuRecording> PtuRecording::create(const std::string& path, std::int64_t laserPeriodFine,
                                                   const std::string& settingsText, std::string& reason) {
    const bool t3 = laserPeriodFine > 0;
    const double unit = t3 ? secondsOfFineSteps(static_cast<double>(laserPeriodFine)) : secondsOfFineSteps(1);
    const double micro = secondsOfFineSteps(1.0 / kMicroStepsPerFineStep);
    if (unit * kFineStepsPerSecond != (t3 ? static_cast<double>(laserPeriodFine) : 1.0) ||
        micro * kFineStepsPerSecond * kMicroStepsPerFineStep != 1.0) {
        reason = "no resolution in seconds gives the recording's times exactly";
        return nullptr;
    }
    std::unique_ptr<NewFile> file = NewFile::create(path, reason);
    if (!file) {
        return nullptr;
    }
    std::vector<unsigned char> header;
    appendBytes(header, "PQTTTR\0\0", 8);
    appendBytes(header, "1.0.00\0\0", 8);
    textTag(header, "File_Comment", "recorded by the virtual correlator after its detector model");
    textTag(header, kRecordingSettingsTag, settingsText);
    integerTag(header, "Measurement_Mode", t3 ? 3 : 2);
    integerTag(header, "TTResultFormat_TTTRRecType", t3 ? kGenericT3 : kGenericT2);
    integerTag(header, "TTResultFormat_BitsPerRecord", 32);
    doubleTag(header, "MeasDesc_GlobalResolution", unit);
    doubleTag(header, "MeasDesc_Resolution", t3 ? micro : unit);
    if (t3) {
        integerTag(header, "TTResult_SyncRate", std::llround(1.0 / unit));
    }
    const std::uint64_t recordCountAt = header.size() + 40;  // the value of the next entry
    integerTag(header, "TTResult_NumberOfRecords", 0);
    tag(header, "Header_End", 0xFFFF0008, 0);
    if (!file->append(header.data(), header.size())) {
        reason = "cannot write the header of " + path;
        return nullptr;
    }
    return std::unique_ptr<PtuRecording>(new PtuRecording(std::move(file), laserPeriodFine, recordCountAt));
}

void PtuRecording::put(std::int64_t fineTime, std::int32_t microTime, int channel) {
    const bool t3 = periodFine_ > 0;
    std::int64_t units = fineTime;
    std::uint32_t micro = 0;
    if (t3) {
        // The photon's pulse from its time and micro time, which the replay
        // puts back together to the same time.
        units = (fineTime - (microTime + kMicroStepsPerFineStep / 2) / kMicroStepsPerFineStep) / periodFine_;
        micro = static_cast<std::uint32_t>(microTime);
    }
    const std::int64_t wrap = t3 ? kT3Wrap : kT2Wrap;
    const std::int64_t behind = units - overflowUnits_;
    if (behind >= wrap) {
        // Overflow records of up to 2^25 - 1 wraps each.
        std::int64_t wraps = behind / wrap;
        while (wraps > 0) {
            const std::int64_t n = std::min<std::int64_t>(wraps, t3 ? 1023 : kT2Wrap - 1);
            pending_.push_back(0x80000000u | 0x3Fu << 25 | static_cast<std::uint32_t>(n));
            overflowUnits_ += n * wrap;
            wraps -= n;
        }
    }
    const auto in = static_cast<std::uint32_t>(units - overflowUnits_);
    const auto field = static_cast<std::uint32_t>(channel) << 25;
    pending_.push_back(t3 ? field | micro << 10 | in : field | in);
}

bool PtuRecording::write(const Photon* photons, std::size_t count) {
    if (!problem_.empty() || finished_) {
        return problem_.empty();
    }
    // Photons at one time may come in any order of their detectors; a T3
    // record's sync may not run back, so at one time the earlier pulse's go
    // first (the correlator takes photons of one time in any order).
    std::size_t i = 0;
    while (i < count) {
        std::size_t end = i + 1;
        while (end < count && photons[end].fineTime == photons[i].fineTime) {
            ++end;
        }
        if (periodFine_ > 0 && end - i > 1) {
            for (int pass = 0; pass < 2; ++pass) {
                // Those of the earlier pulse (a micro time near the period's end) first.
                for (std::size_t k = i; k < end; ++k) {
                    const bool late =
                        photons[k].microTime >=
                        (photons[k].fineTime % periodFine_) * kMicroStepsPerFineStep + kMicroStepsPerFineStep;
                    if (late == (pass == 0)) {
                        put(photons[k].fineTime, photons[k].microTime, photons[k].detector);
                    }
                }
            }
        } else {
            for (std::size_t k = i; k < end; ++k) {
                put(photons[k].fineTime, photons[k].microTime, photons[k].detector);
            }
        }
        i = end;
    }
    // Written at once, so that the file is whole up to the latest photons
    // however the measurement ends.
    return pending_.empty() || flush();
}

bool PtuRecording::flush() {
    std::vector<unsigned char> bytes;
    bytes.reserve(4 * pending_.size());
    for (std::uint32_t r : pending_) {
        append32(bytes, r);
    }
    records_ += static_cast<std::int64_t>(pending_.size());
    pending_.clear();
    std::vector<unsigned char> count;
    append64(count, static_cast<std::uint64_t>(records_));
    if (!file_->append(bytes.data(), bytes.size()) || !file_->writeAt(recordCountAt_, count.data(), count.size())) {
        problem_ = "the recording cannot be written on (a full disk?)";
        return false;
    }
    return true;
}

bool PtuRecording::finish(std::int64_t endFine) {
    if (finished_) {
        return problem_.empty();
    }
    if (problem_.empty() && endFine > 0) {
        const std::int64_t last = endFine - 1;
        const std::int32_t micro =
            periodFine_ > 0 ? static_cast<std::int32_t>((last % periodFine_) * kMicroStepsPerFineStep) : 0;
        put(last, micro, kRecordingEndChannel);
    }
    finished_ = true;
    return problem_.empty() && flush();
}

}  // namespace virtual_correlator
