#include "photon_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "byte_source.hpp"

namespace virtual_correlator {
namespace {

// The first bytes that tell the formats apart.
constexpr char ptuMagic[8] = {'P', 'Q', 'T', 'T', 'T', 'R', 0, 0};
constexpr char pt3Ident[] = "PicoHarp 300";
constexpr unsigned char hdf5Signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1A, '\n'};
constexpr char plainMagic[8] = {'K', 'V', 'P', 'H', 'O', 'T', '0', '1'};

// Times beyond this many 1.5625 ns bins (about 228 years) are refused, so no
// later sum of times can overflow.
constexpr double maxFineTime = 4.6e18;

}  // namespace

std::unique_ptr<PhotonFile> PhotonFile::open(const std::string& path, std::string& reason) {
    std::unique_ptr<ByteSource> in = ByteSource::open(path, reason);
    if (!in) return nullptr;
    unsigned char head[16] = {};
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof head, in->size()));
    if (!in->read(head, got)) {
        reason = "the file '" + path + "' cannot be read";
        return nullptr;
    }
    // Reopened so every reader starts at the first byte.
    in = ByteSource::open(path, reason);
    if (!in) return nullptr;
    std::unique_ptr<PhotonFile> file;
    if (got >= 8 && std::memcmp(head, ptuMagic, 8) == 0) file = openPtuFile(std::move(in), reason);
    else if (got >= sizeof pt3Ident - 1 && std::memcmp(head, pt3Ident, sizeof pt3Ident - 1) == 0)
        file = openPt3File(std::move(in), reason);
    else if (got >= 8 && std::memcmp(head, plainMagic, 8) == 0) file = openPlainPhotonFile(std::move(in), reason);
    else if (got >= 8 && std::memcmp(head, hdf5Signature, 8) == 0) file = openPhotonHdf5File(path, reason);
    else {
        reason = "'" + path +
                 "' is not a photon file this correlator reads (PicoQuant PTU or PT3, Photon-HDF5, or the plain "
                 "binary layout)";
        return nullptr;
    }
    if (!file) reason = "'" + path + "': " + reason;
    return file;
}

bool PhotonFile::toFine(std::int64_t units, std::int64_t& fine, std::string& problem) {
    const double x = static_cast<double>(units) * finePerUnit_;
    if (units < 0 || units >= (std::int64_t{1} << 62) || !(x < maxFineTime)) {
        problem = "record " + std::to_string(recordIndex_) + " has a time out of range";
        return false;
    }
    fine = std::llround(x);
    if (fine < latest_) {
        problem = "times run backwards at record " + std::to_string(recordIndex_);
        return false;
    }
    latest_ = fine;
    return true;
}

bool surveyPhotonFile(PhotonFile& file, std::int64_t maxRecords, PhotonFileSurvey& survey, std::string& problem) {
    std::set<int> channels;
    std::vector<TaggedPhoton> batch;
    std::int64_t left = maxRecords;
    constexpr std::int64_t chunk = 1 << 16;
    while (left > 0) {
        batch.clear();
        const std::int64_t n = std::min(left, chunk);
        const bool more = file.read(batch, static_cast<std::size_t>(n), problem);
        for (const TaggedPhoton& p : batch) channels.insert(p.channel);
        survey.photons += static_cast<std::int64_t>(batch.size());
        if (!problem.empty()) return false;
        if (!more) break;
        left -= n;
    }
    survey.channels.assign(channels.begin(), channels.end());
    survey.spanFine = file.latestFineTime();
    return true;
}

}  // namespace virtual_correlator
