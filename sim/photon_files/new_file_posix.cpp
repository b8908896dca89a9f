#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "new_file.h"

namespace virtual_correlator {

std::unique_ptr<NewFile> NewFile::create(const std::string& path, std::string& reason) {
    // O_EXCL with O_CREAT fails on anything at the path, a link to nowhere
    // and a pipe included, and follows no link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        reason = errno == EEXIST ? "something exists at " + path + " already: a recording never overwrites"
                                 : "cannot create " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<NewFile>(new NewFile(fd));
}

NewFile::~NewFile() { ::close(static_cast<int>(handle_)); }

bool NewFile::append(const void* bytes, std::size_t n) {
    if (!writeAt(size_, bytes, n)) {
        return false;
    }
    size_ += n;
    return true;
}

bool NewFile::writeAt(std::uint64_t offset, const void* bytes, std::size_t n) {
    const char* from = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t done = ::pwrite(static_cast<int>(handle_), from, n, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        from += done;
        offset += static_cast<std::uint64_t>(done);
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

}  // namespace virtual_correlator
