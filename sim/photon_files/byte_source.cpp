#include "byte_source.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace virtual_correlator {

std::unique_ptr<ByteSource> ByteSource::open(const std::string& path, std::string& reason) {
    const std::filesystem::path file = std::filesystem::u8path(path);
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error || !std::filesystem::exists(status)) {
        reason = "the file '" + path + "' does not exist";
        return nullptr;
    }
    if (!std::filesystem::is_regular_file(status)) {
        reason = "'" + path + "' is not a file";
        return nullptr;
    }
    const auto size = std::filesystem::file_size(file, error);
    auto source = std::make_unique<ByteSource>();
    source->in_.open(file, std::ios::binary);
    if (error || !source->in_.is_open()) {
        reason = "the file '" + path + "' cannot be read";
        return nullptr;
    }
    source->size_ = static_cast<std::uint64_t>(size);
    return source;
}

bool ByteSource::read(void* dst, std::size_t n) {
    if (n > remaining()) {
        return false;
    }
    in_.read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
    if (static_cast<std::size_t>(in_.gcount()) != n) {
        return false;
    }
    position_ += n;
    return true;
}

bool ByteSource::skip(std::uint64_t n) {
    if (n > remaining()) {
        return false;
    }
    in_.seekg(static_cast<std::streamoff>(n), std::ios::cur);
    if (!in_) {
        return false;
    }
    position_ += n;
    return true;
}

bool ByteSource::seek(std::uint64_t at) {
    if (at > size_) {
        return false;
    }
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(at), std::ios::beg);
    if (!in_) {
        return false;
    }
    position_ = at;
    return true;
}

double littleEndianDouble(const unsigned char* p) {
    const std::uint64_t bits = littleEndian64(p);
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

float littleEndianFloat(const unsigned char* p) {
    const std::uint32_t bits = littleEndian32(p);
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

}  // namespace virtual_correlator
