#include "file_identity.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace virtual_correlator {
namespace {

// Bytes hashed at each end of the file.
constexpr std::uint64_t kHashedBytes = std::uint64_t{1} << 16;

// FNV-1a, 64 bits.
void hashInto(std::uint64_t& hash, const unsigned char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    }
}

void hashInto(std::uint64_t& hash, std::uint64_t value) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
    hashInto(hash, bytes, sizeof bytes);
}

}  // namespace

std::string FileIdentity::text() const {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const std::uint64_t v : {device, number, size, static_cast<std::uint64_t>(modified),
                                  static_cast<std::uint64_t>(changed), contentHash}) {
        hashInto(hash, v);
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

bool identifyFile(const std::string& path, FileIdentity& identity) {
    identity = FileIdentity{};
    if (!fileStatusIdentity(path, identity)) {
        return false;
    }
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        return false;
    }
    std::uint64_t hash = 0xCBF29CE484222325ull;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(kHashedBytes));
    const auto hashFrom = [&](std::uint64_t at, std::uint64_t n) {
        in.seekg(static_cast<std::streamoff>(at));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
        hashInto(hash, bytes.data(), static_cast<std::size_t>(in.gcount()));
    };
    hashFrom(0, std::min(identity.size, kHashedBytes));
    if (identity.size > kHashedBytes) {
        hashFrom(std::max(identity.size - kHashedBytes, kHashedBytes),
                 std::min(identity.size - kHashedBytes, kHashedBytes));
    }
    identity.contentHash = hash;
    return true;
}

}  // namespace virtual_correlator
