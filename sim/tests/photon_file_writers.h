// Writers of every photon file format the virtual correlator replays, for the
// tests: each puts the given photons into a file as the format stores them,
// with the overflows the format needs and markers and syncs in between that a
// reader must skip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "photon_file.h"

namespace virtual_correlator_test {

using virtual_correlator::TaggedPhoton;

enum class FileKind {
    kPtuPicoHarpT2,
    kPtuPicoHarpT3,
    kPtuHydraHarpV1T2,
    kPtuHydraHarpV1T3,
    kPtuHydraHarpT2,
    kPtuHydraHarpT3,
    kPtuTimeHarp260NT2,
    kPtuTimeHarp260PT3,
    kPtuGenericT2,
    kPtuGenericT3,
    kPt3,
    kPlainBinary,
    kPhotonHdf5,
};

struct FileKindInfo {
    FileKind kind;
    const char* name;
    std::int64_t gridFine;              // photon times must be multiples of this
    std::int64_t syncFine;              // T3: the sync period (the micro time places a photon within it); T2: 0
    int lowestChannel, highestChannel;  // photon channels the records can hold
};

const std::vector<FileKindInfo>& allFileKinds();
const FileKindInfo& infoOf(FileKind kind);

// Writes `photons` (time order, times on the kind's grid) to `path`.
void writePhotonFile(FileKind kind, const std::string& path, const std::vector<TaggedPhoton>& photons);

// Photon-HDF5 with its datasets in deflated chunks of `chunkRecords` records.
void writeDeflatedPhotonHdf5(const std::string& path, const std::vector<TaggedPhoton>& photons,
                             std::size_t chunkRecords);

// Bytes of a file, for tests that damage one.
std::vector<unsigned char> fileBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// A fresh path in the test's temporary folder.
std::string temporaryPath(const std::string& name);

}  // namespace virtual_correlator_test
