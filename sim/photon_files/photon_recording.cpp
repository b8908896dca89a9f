/*
 * Chooses a recording's format by the ending of its path alone: names in .h5 or .hdf5 go to the
 * Photon-HDF5 maker, all others to PTU.
 */
#include "photon_recording.h"

#include <cctype>

#include "ptu_recording.h"

namespace virtual_correlator {

bool namesPhotonHdf5(const std::string& path) {
    std::string lower;
    // Five characters cover the longest ending: "RUN.H5" becomes "un.h5". The inner cast is needed
    // because `tolower` is undefined for negative `char` values, which UTF-8 bytes can be.
    for (char c : path.substr(path.size() > 5 ? path.size() - 5 : 0)) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto endsWith = [&lower](const std::string& tail) {
        return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith(".h5") || endsWith(".hdf5");
}

std::unique_ptr<PhotonRecording> createPhotonRecording(const std::string& path, const RecordingSubject& subject,
                                                       std::string& reason) {
    if (namesPhotonHdf5(path)) {
        return createPhotonHdf5Recording(path, subject, reason);
    }
    return PtuRecording::create(path, subject.laserPeriodFine, subject.settingsText, reason);
}

}  // namespace virtual_correlator
