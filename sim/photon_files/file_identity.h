// What tells a file from another that takes its path: a file written over
// in place with its old size and modification time, or another file moved
// onto the path, is not the file that was indexed or replayed before.
#pragma once

#include <cstdint>
#include <string>

namespace virtual_correlator {

struct FileIdentity {
    std::uint64_t device = 0;  // the volume and the file's number on it (inode, file index)
    std::uint64_t number = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;      // ns since the platform's epoch
    std::int64_t changed = 0;       // of the file's status (ctime): no user can set it back
    std::uint64_t contentHash = 0;  // of its first and last bytes, where every format keeps its header and end
    bool operator==(const FileIdentity& o) const {
        return device == o.device && number == o.number && size == o.size && modified == o.modified &&
               changed == o.changed && contentHash == o.contentHash;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
    // All of it as 16 hexadecimal digits, for the facts a start tells.
    std::string text() const;
};

// The identity of the file at `path` (UTF-8); false when it cannot be had.
bool identifyFile(const std::string& path, FileIdentity& identity);

// The platform's part: everything but the content hash.
bool fileStatusIdentity(const std::string& path, FileIdentity& identity);

}  // namespace virtual_correlator
