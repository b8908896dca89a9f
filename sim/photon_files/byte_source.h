// A file read front to back through a fixed buffer, so a file of any size
// costs the same memory; little-endian fields decoded byte by byte.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace virtual_correlator {

class ByteSource {
  public:
    // Opens `path` (UTF-8) for reading; null with `reason` set when it cannot.
    static std::unique_ptr<ByteSource> open(const std::string& path, std::string& reason);

    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return position_; }
    std::uint64_t remaining() const { return size_ - position_; }

    // Reads exactly n bytes; false (nothing promised about dst) when the file
    // ends first or a read fails.
    bool read(void* dst, std::size_t n);
    // Skips n bytes; false when the file ends first.
    bool skip(std::uint64_t n);
    // Moves to byte `at` from the start; false beyond the end or when the move fails.
    bool seek(std::uint64_t at);

  private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

inline std::uint32_t littleEndian32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint64_t littleEndian64(const unsigned char* p) {
    return static_cast<std::uint64_t>(littleEndian32(p)) | static_cast<std::uint64_t>(littleEndian32(p + 4)) << 32;
}

double littleEndianDouble(const unsigned char* p);
float littleEndianFloat(const unsigned char* p);

}  // namespace virtual_correlator
