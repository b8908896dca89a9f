// The message file never holds up a start, follows a link or writes another
// user's file, whatever lies at its path; with no file named it is this
// process's own, in a folder only this user can write.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "correlation_theory.h"
#include "photon_file_writers.h"

namespace virtual_correlator_test {
namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Names `path` as the message file while it lives.
class NamedMessageFile {
  public:
    explicit NamedMessageFile(const std::string& path) : before_(VirtualDevice::instance().messageFile()) {
        setenv("VIRTUAL_CORRELATOR_MESSAGE_FILE", path.c_str(), 1);
    }
    ~NamedMessageFile() { setenv("VIRTUAL_CORRELATOR_MESSAGE_FILE", before_.c_str(), 1); }

  private:
    std::string before_;
};

// A start refused before any initialisation: its line goes straight to the
// file, with no new start's emptying of the file before it.
double refusedStartSeconds() {
    VirtualDevice& dev = VirtualDevice::instance();
    dev.release();
    const auto before = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    dev.start(0, 80, 1, "clock=virtual");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("nothing started: not initialised"), std::string::npos) << said;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
}

enum class InTheWay { kFifo, kFifoBeingRead, kLinkToAFile, kDanglingLink, kOtherUsersFile };

struct Hostile {
    const char* name;
    InTheWay what;
};
void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }

class MessageFileInTheWay : public testing::TestWithParam<Hostile> {};

TEST_P(MessageFileInTheWay, IsLeftAloneAndTheStartReturnsAtOnce) {
    const std::string path = temporaryPath(std::string("in the way ") + GetParam().name);
    const std::string target = temporaryPath(std::string("target of ") + GetParam().name);
    std::filesystem::remove(path);
    const std::string text = "someone else's text\n";
    int reader = -1;
    switch (GetParam().what) {
        case InTheWay::kFifo: ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); break;
        case InTheWay::kFifoBeingRead:
            ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
            reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0);
            break;
        case InTheWay::kLinkToAFile:
            std::ofstream(target) << text;
            std::filesystem::create_symlink(target, path);
            break;
        case InTheWay::kDanglingLink:
            std::filesystem::remove(target);
            std::filesystem::create_symlink(target, path);
            break;
        case InTheWay::kOtherUsersFile:
            if (geteuid() != 0) {
                GTEST_SKIP() << "giving a file to another user needs root";
            }
            std::ofstream(path) << text;
            ASSERT_EQ(chmod(path.c_str(), 0666), 0);
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);  // nobody
            break;
    }
    {
        NamedMessageFile named(path);
        EXPECT_LT(refusedStartSeconds(), 2.0);
        // A new start empties its own file only.
        ASSERT_EQ(VirtualDevice::instance().initialize(kSingleMode.initializationCode), 1);
        VirtualDevice::instance().start(0, 80, 1, "clock=virtual");
        VirtualDevice::instance().release();
    }
    switch (GetParam().what) {
        case InTheWay::kFifo: break;
        case InTheWay::kFifoBeingRead: {
            char byte;
            EXPECT_LE(read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
            close(reader);
            break;
        }
        case InTheWay::kLinkToAFile: EXPECT_EQ(contents(target), text) << "the link's target is untouched"; break;
        case InTheWay::kDanglingLink:
            EXPECT_FALSE(std::filesystem::exists(target)) << "no file made through the link";
            break;
        case InTheWay::kOtherUsersFile: EXPECT_EQ(contents(path), text) << "neither appended to nor emptied"; break;
    }
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Table, MessageFileInTheWay,
                         testing::Values(Hostile{"Fifo", InTheWay::kFifo},
                                         Hostile{"FifoBeingRead", InTheWay::kFifoBeingRead},
                                         Hostile{"LinkToAFile", InTheWay::kLinkToAFile},
                                         Hostile{"DanglingLink", InTheWay::kDanglingLink},
                                         Hostile{"OtherUsersFile", InTheWay::kOtherUsersFile}),
                         [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// With no file named: messages-PID.txt in a folder of this user's, mode 0700;
// a folder of that name that is not such a folder is not written into.
TEST(MessageFile, UnnamedIsThisProcesssOwnInAPrivateFolder) {
    const std::string base = temporaryPath("temporary folder");
    std::filesystem::create_directories(base);
    const std::string folder = base + "/virtual-correlator-" + std::to_string(geteuid());
    const std::string own = folder + "/messages-" + std::to_string(getpid()) + ".txt";
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string tmpdirBefore = tmpdir ? tmpdir : "";
    setenv("TMPDIR", base.c_str(), 1);
    {
        NamedMessageFile unnamed("");
        refusedStartSeconds();
        EXPECT_NE(contents(own).find("nothing started: not initialised"), std::string::npos) << own;
        struct stat about;
        ASSERT_EQ(lstat(folder.c_str(), &about), 0);
        EXPECT_TRUE(S_ISDIR(about.st_mode));
        EXPECT_EQ(about.st_mode & 0777, 0700u);
        // Opened up by mistake: closed again at the next message.
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        refusedStartSeconds();
        ASSERT_EQ(lstat(folder.c_str(), &about), 0);
        EXPECT_EQ(about.st_mode & 0777, 0700u);

        // The name taken by a link to a folder: nothing written through it.
        std::filesystem::remove_all(folder);
        const std::string elsewhere = base + "/elsewhere";
        std::filesystem::create_directories(elsewhere);
        std::filesystem::create_directory_symlink(elsewhere, folder);
        refusedStartSeconds();
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        std::filesystem::remove(folder);
        if (geteuid() == 0) {
            // Taken by another user's folder, open to all: not used.
            std::filesystem::create_directories(folder);
            ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
            ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
            refusedStartSeconds();
            EXPECT_TRUE(std::filesystem::is_empty(folder));
        }
    }
    if (tmpdir) {
        setenv("TMPDIR", tmpdirBefore.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace virtual_correlator_test
