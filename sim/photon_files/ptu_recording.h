// The virtual correlator's recording of what it simulated: a PicoQuant PTU
// file of the generic record types, T3 (sync and micro time per photon) for a
// pulsed sample, T2 (the 1.5625 ns time) otherwise, with the settings that
// make the photons again in its header. The replay reads it back to the same
// 1.5625 ns times, so it correlates to the same sums.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "new_file.h"
#include "photon.h"
#include "photon_recording.h"

namespace virtual_correlator {

// The header entry that holds the settings.
constexpr const char* kRecordingSettingsTag = "VirtualCorrelator_Settings";

class PtuRecording final : public PhotonRecording {
  public:
    // `laserPeriodFine` > 0: T3 records with that sync period; 0: T2.
    static std::unique_ptr<PtuRecording> create(const std::string& path, std::int64_t laserPeriodFine,
                                                const std::string& settingsText, std::string& reason);

    // Appends the photons (time order, detectors 0 and 1 as channels 0 and
    // 1); false once a write failed (`problem` then says why).
    bool write(const Photon* photons, std::size_t count) override;
    // The end mark (channel kRecordingEndChannel) at `endFine` - 1 and the
    // number of records in the header.
    bool finish(std::int64_t endFine) override;

  private:
    PtuRecording(std::unique_ptr<NewFile> file, std::int64_t laserPeriodFine, std::uint64_t recordCountAt)
        : file_(std::move(file)), periodFine_(laserPeriodFine), recordCountAt_(recordCountAt) {}
    void put(std::int64_t fineTime, std::int32_t microTime, int channel);
    bool flush();

    std::unique_ptr<NewFile> file_;
    std::int64_t periodFine_;
    std::uint64_t recordCountAt_;     // where the header's number of records is
    std::int64_t overflowUnits_ = 0;  // the time (file units) the overflows so far add up to
    std::int64_t records_ = 0;
    std::vector<std::uint32_t> pending_;
    bool finished_ = false;
};

// The double closest to fineSteps / kFineStepsPerSecond whose product with
// kFineStepsPerSecond is fineSteps exactly, as a header's resolutions must be
// for the replay to give back the times to the bit.
double secondsOfFineSteps(double fineSteps);

}  // namespace virtual_correlator
