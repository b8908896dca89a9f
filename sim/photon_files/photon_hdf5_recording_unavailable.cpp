// Builds without the HDF5 library (the Windows build) refuse recordings of
// Photon-HDF5 names with the reason, before anything is created.
#include "photon_recording.h"

namespace virtual_correlator {

std::unique_ptr<PhotonRecording> createPhotonHdf5Recording(const std::string& path, const RecordingSubject&,
                                                           std::string& reason) {
    reason = "record=" + path +
             ": Photon-HDF5 recordings (names ending .h5 or .hdf5) are written only by the Linux build of the "
             "virtual correlator (this build has no HDF5 library); give a name ending .ptu to record PicoQuant PTU";
    return nullptr;
}

}  // namespace virtual_correlator
