#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "message_file.h"

namespace virtual_correlator {
namespace {

// The folder only this user can write, made when missing and opened as itself
// (so that nothing can be swapped in between the checks and the file's
// opening); -1 when the name is taken by anything else: another user's
// folder, a link, a file.
int openPrivateFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string folder = base && *base ? base : "/tmp";
    if (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    folder += "/virtual-correlator-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat about;
    // Ours but opened up (by hand, or by a umask at its making): closed again.
    if (fstat(fd, &about) != 0 || !S_ISDIR(about.st_mode) || about.st_uid != geteuid() ||
        ((about.st_mode & 077) != 0 && fchmod(fd, 0700) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string ownFileName() { return "messages-" + std::to_string(getpid()) + ".txt"; }

// The message file open for writing, or -1. O_NONBLOCK: a FIFO never holds
// the call; O_NOFOLLOW: a link is not followed; then only a regular file of
// this user's with no other name is kept.
int openOwnFile(int flags) {
    const int how = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags;
    int fd = -1;
    if (const char* named = std::getenv("VIRTUAL_CORRELATOR_MESSAGE_FILE"); named && *named) {
        fd = open(named, how, 0600);
    } else {
        const int folder = openPrivateFolder();
        if (folder < 0) {
            return -1;
        }
        fd = openat(folder, ownFileName().c_str(), how, 0600);
        close(folder);
    }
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

// This process's file in the private folder goes when the library is
// unloaded (or the process ends): the folder keeps no file of every process.
struct RemovedAtUnload {
    ~RemovedAtUnload() {
        const char* named = std::getenv("VIRTUAL_CORRELATOR_MESSAGE_FILE");
        if (named && *named) {
            return;
        }
        const int folder = openPrivateFolder();
        if (folder < 0) {
            return;
        }
        unlinkat(folder, ownFileName().c_str(), 0);
        close(folder);
    }
} removedAtUnload;

}  // namespace

void appendMessage(const std::string& line) {
    const int fd = openOwnFile(O_CREAT | O_APPEND);
    if (fd < 0) {
        return;
    }
    const std::string text = line + '\n';
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

void clearMessages() {
    const int fd = openOwnFile(0);
    if (fd < 0) {
        return;
    }
    // Should it fail, the new start's lines follow the old ones: nothing worse.
    const bool emptied = ftruncate(fd, 0) == 0;
    (void)emptied;
    close(fd);
}

}  // namespace virtual_correlator
