#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "message_file.h"

namespace virtual_correlator {
namespace {

// The message file open for writing, or -1. O_NONBLOCK: a FIFO never holds
// the call; O_NOFOLLOW: a link is not followed; then only a regular file of
// this user's with no other name is kept.
int openOwnFile(int flags) {
    const char* named = std::getenv("VIRTUAL_CORRELATOR_MESSAGE_FILE");
    if (named == nullptr || *named == '\0') {
        return -1;
    }
    const int fd = open(named, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, 0600);
    if (fd < 0) {
        return -1;
    }
    struct stat about;
    if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode) || about.st_uid != geteuid() || about.st_nlink != 1) {
        close(fd);
        return -1;
    }
    return fd;
}

void writeAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

void appendRecord(const MessageRecord& record) {
    const int fd = openOwnFile(O_CREAT | O_APPEND);
    if (fd < 0) {
        return;
    }
    // One process writes the file, so an empty file is a new one: its first
    // line says the format's version.
    struct stat about;
    std::string text = formatRecord(record) + '\n';
    if (fstat(fd, &about) == 0 && about.st_size == 0) {
        text = messageFormatLine() + '\n' + text;
    }
    writeAll(fd, text);
    close(fd);
}

void clearMessages() {
    const int fd = openOwnFile(0);
    if (fd < 0) {
        return;
    }
    // Should it fail, the new start's records follow the old ones: nothing worse.
    const bool emptied = ftruncate(fd, 0) == 0;
    (void)emptied;
    close(fd);
}

}  // namespace virtual_correlator
