#include "photon_file.h"

#include <algorithm>
#include <cstring>

#include "byte_source.h"

namespace virtual_correlator {
namespace {

// The first bytes that tell the formats apart.
constexpr char kPtuMagic[8] = {'P', 'Q', 'T', 'T', 'T', 'R', 0, 0};
constexpr char kPt3Ident[] = "PicoHarp 300";
constexpr unsigned char kHdf5Signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1A, '\n'};
constexpr char kPlainMagic[8] = {'K', 'V', 'P', 'H', 'O', 'T', '0', '1'};

}  // namespace

std::unique_ptr<PhotonFile> PhotonFile::open(const std::string& path, std::string& reason) {
    std::unique_ptr<ByteSource> in = ByteSource::open(path, reason);
    if (!in) {
        return nullptr;
    }
    unsigned char head[16] = {};
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof head, in->size()));
    if (!in->read(head, got)) {
        reason = "the file '" + path + "' cannot be read";
        return nullptr;
    }
    // Reopened so every reader starts at the first byte.
    in = ByteSource::open(path, reason);
    if (!in) {
        return nullptr;
    }
    std::unique_ptr<PhotonFile> file;
    if (got >= 8 && std::memcmp(head, kPtuMagic, 8) == 0) {
        file = openPtuFile(std::move(in), reason);
    } else if (got >= sizeof kPt3Ident - 1 && std::memcmp(head, kPt3Ident, sizeof kPt3Ident - 1) == 0) {
        file = openPt3File(std::move(in), reason);
    } else if (got >= 8 && std::memcmp(head, kPlainMagic, 8) == 0) {
        file = openPlainPhotonFile(std::move(in), reason);
    } else if (got >= 8 && std::memcmp(head, kHdf5Signature, 8) == 0) {
        file = openPhotonHdf5File(path, reason);
    } else {
        reason = "'" + path +
                 "' is not a photon file this correlator reads (PicoQuant PTU or PT3, Photon-HDF5, or the plain "
                 "binary layout)";
        return nullptr;
    }
    if (!file) {
        reason = "'" + path + "': " + reason;
    }
    return file;
}

bool PhotonFile::read(std::vector<TaggedPhoton>& out, std::size_t maxRecords, std::string& problem) {
    // In pieces, so a large request never sets aside room it may not fill.
    constexpr std::size_t kPiece = std::size_t{1} << 12;
    bool more = true;
    do {
        const std::size_t n = std::min(maxRecords, kPiece);
        const std::size_t first = out.size();
        out.resize(first + n);
        out.resize(first + readInto(out.data() + first, n, more, problem));
        maxRecords -= n;
    } while (maxRecords > 0 && more);
    return more;
}

std::string PhotonFile::problemOf(Refusal refusal) const {
    if (refusal == Refusal::kOutOfRange) {
        return "record " + std::to_string(recordIndex_) + " has a time out of range";
    }
    return "times run backwards at record " + std::to_string(recordIndex_);
}

bool surveyPhotonFile(PhotonFile& file, std::int64_t maxRecords, PhotonFileSurvey& survey, std::string& problem) {
    // Every reader keeps its channels within 0 to maxChannel(), at most 255.
    std::vector<bool> seen(static_cast<std::size_t>(file.maxChannel()) + 1, false);
    std::vector<TaggedPhoton> batch;
    std::int64_t left = maxRecords;
    constexpr std::int64_t kChunk = 1 << 16;
    while (left > 0) {
        batch.clear();
        const std::int64_t n = std::min(left, kChunk);
        const bool more = file.read(batch, static_cast<std::size_t>(n), problem);
        for (const TaggedPhoton& p : batch) {
            if (p.channel >= 0 && static_cast<std::size_t>(p.channel) < seen.size()) {
                seen[static_cast<std::size_t>(p.channel)] = true;
            }
        }
        survey.photons += static_cast<std::int64_t>(batch.size());
        if (!problem.empty()) {
            return false;
        }
        if (!more) {
            break;
        }
        left -= n;
    }
    for (std::size_t c = 0; c < seen.size(); ++c) {
        if (seen[c]) {
            survey.channels.push_back(static_cast<int>(c));
        }
    }
    survey.spanFine = file.latestFineTime();
    return true;
}

}  // namespace virtual_correlator
