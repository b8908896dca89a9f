#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "message_file.hpp"

namespace virtual_correlator {
namespace {

// The folder only this user can write, made when missing; empty when the name
// is taken by anything else (another user's folder, a link, a file).
std::string privateFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string folder = base && *base ? base : "/tmp";
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/virtual-correlator-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat about;
    if (lstat(folder.c_str(), &about) != 0 || !S_ISDIR(about.st_mode) || about.st_uid != geteuid()) return {};
    // Ours but opened up (by hand, or by a umask at its making): closed again.
    if ((about.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return {};
    return folder;
}

std::string messagePath() {
    if (const char* own = std::getenv("VIRTUAL_CORRELATOR_MESSAGE_FILE"); own && *own) return own;
    const std::string folder = privateFolder();
    if (folder.empty()) return {};
    return folder + "/messages-" + std::to_string(getpid()) + ".txt";
}

// The file open for writing, or -1. O_NONBLOCK: a FIFO never holds the call;
// O_NOFOLLOW: a link is not followed; then only a regular file of this user's
// with no other name is kept.
int openOwnFile(const std::string& path, int flags) {
    if (path.empty()) return -1;
    const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, 0600);
    if (fd < 0) return -1;
    struct stat about;
    if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode) || about.st_uid != geteuid() || about.st_nlink != 1) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void appendMessage(const std::string& line) {
    const int fd = openOwnFile(messagePath(), O_CREAT | O_APPEND);
    if (fd < 0) return;
    const std::string text = line + '\n';
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

void clearMessages() {
    const int fd = openOwnFile(messagePath(), 0);
    if (fd < 0) return;
    // Should it fail, the new start's lines follow the old ones: nothing worse.
    const bool emptied = ftruncate(fd, 0) == 0;
    (void)emptied;
    close(fd);
}

}  // namespace virtual_correlator
