// Builds without the HDF5 library (the Windows build) refuse Photon-HDF5 files
// with the reason.
#include "photon_file.h"

namespace virtual_correlator {

std::unique_ptr<PhotonFile> openPhotonHdf5File(const std::string&, std::string& reason) {
    reason =
        "Photon-HDF5 files are read only by the Linux build of the virtual correlator (this build has no HDF5 "
        "library); convert the file to the plain binary layout or to PTU";
    return nullptr;
}

}  // namespace virtual_correlator
