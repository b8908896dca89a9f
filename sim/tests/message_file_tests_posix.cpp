// The message file never holds up a start, follows a link or writes another
// user's file, whatever lies at its path; it begins with its version line and
// holds one record a line; with no file named there is none.
#include <gtest/gtest.h>

#include <algorithm>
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

// The file begins with the format's version line, written into an empty file
// before its first record; a new start empties it, and the line comes again.
TEST(MessageFile, BeginsWithItsVersionLineAndHoldsOneRecordALine) {
    const std::string path = temporaryPath("versioned messages.txt");
    std::filesystem::remove(path);
    {
        NamedMessageFile named(path);
        refusedStartSeconds();
        refusedStartSeconds();
        EXPECT_EQ(contents(path),
                  "virtual-correlator-messages 1\nrefused reason=\"not initialised\"\n"
                  "refused reason=\"not initialised\"\n");
        VirtualDevice& dev = VirtualDevice::instance();
        ASSERT_EQ(dev.initialize(kSingleMode.initializationCode), 1);
        testing::internal::CaptureStderr();
        dev.start(0, 80, 1, "clock=virtual bogus=1");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("nothing started: "), std::string::npos) << "the sentence on the error stream: " << said;
        const std::string notes = contents(path);
        EXPECT_EQ(notes.rfind("virtual-correlator-messages 1\nrefused reason=\"", 0), 0u) << notes;
        EXPECT_NE(notes.find("bogus"), std::string::npos) << notes;
        EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 2) << notes;
        dev.release();
    }
    std::filesystem::remove(path);
}

// With no file named there is no file: the layer names the file it reads
// (kv.device.message_file), and the error stream still tells a person.
TEST(MessageFile, UnnamedIsNoFileAtAll) {
    const std::string base = temporaryPath("temporary folder");
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string tmpdirBefore = tmpdir ? tmpdir : "";
    setenv("TMPDIR", base.c_str(), 1);
    {
        NamedMessageFile unnamed("");
        refusedStartSeconds();
    }
    EXPECT_TRUE(std::filesystem::is_empty(base)) << "nothing written in the temporary folder";
    if (tmpdir) {
        setenv("TMPDIR", tmpdirBefore.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace virtual_correlator_test
