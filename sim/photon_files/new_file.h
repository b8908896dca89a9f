// A file made anew for writing. Nothing that exists at the path is opened:
// not a file (never overwritten), not a link (never followed), not a pipe or
// a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace virtual_correlator {

class NewFile {
  public:
    // Creates `path` (UTF-8); null with `reason` set when it cannot.
    static std::unique_ptr<NewFile> create(const std::string& path, std::string& reason);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Writes at the end; false when the write fails (a full disk).
    bool append(const void* bytes, std::size_t n);
    // Writes over bytes written before, at `offset`.
    bool writeAt(std::uint64_t offset, const void* bytes, std::size_t n);
    std::uint64_t size() const { return size_; }
    // The file's descriptor (POSIX) or HANDLE (Windows), for a library that
    // writes the file itself; it stays this object's to close.
    std::intptr_t handle() const { return handle_; }

  private:
    explicit NewFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
    std::uint64_t size_ = 0;
};

}  // namespace virtual_correlator
