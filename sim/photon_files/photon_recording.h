// The virtual correlator's recording of what it counted, after the detector
// model: a new file, never one that exists, whose replay gives back every
// photon's 1.5625 ns time to the bit, with the settings that make the
// photons again. PicoQuant PTU (ptu_recording.h) or, for a name ending .h5 or
// .hdf5, Photon-HDF5 (only in builds with the HDF5 library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "photon.h"

namespace virtual_correlator {

// The detector of the photon that marks the recording's end (a channel no
// detector uses), so that a replay ends where the recording did.
constexpr int kRecordingEndChannel = 63;

// What a recording is of: the lasers' period in 1.5625 ns steps (0: no
// pulses) and the settings as a start text.
struct RecordingSubject {
    std::int64_t laserPeriodFine = 0;
    bool twoColour = false;  // detectors 1 and 2 see two colours, not one split
    bool twoLasers = false;  // pulsed interleaved excitation
    std::string settingsText;
};

class PhotonRecording {
  public:
    virtual ~PhotonRecording() = default;
    // Appends the photons (time order, detectors 0 and 1); false once a write
    // failed (`problem` then says why).
    virtual bool write(const Photon* photons, std::size_t count) = 0;
    // The end mark at `endFine` - 1, and the file completed.
    virtual bool finish(std::int64_t endFine) = 0;
    const std::string& problem() const { return problem_; }

  protected:
    std::string problem_;
};

// A recording at `path` (UTF-8) in the format its name asks for; null with
// `reason` set when it cannot be made.
std::unique_ptr<PhotonRecording> createPhotonRecording(const std::string& path, const RecordingSubject& subject,
                                                       std::string& reason);
// Whether a recording at `path` is written as Photon-HDF5 (.h5, .hdf5 in any case).
bool namesPhotonHdf5(const std::string& path);
std::unique_ptr<PhotonRecording> createPhotonHdf5Recording(const std::string& path, const RecordingSubject& subject,
                                                           std::string& reason);

}  // namespace virtual_correlator
