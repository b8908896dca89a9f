// A host that unloads the library while it measures, without _USBFree: the
// measurement's threads end before the library's code goes away.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "interface/device_constants.h"
#include "interface/vendor_contract.h"
#include "photon_file_writers.h"

namespace virtual_correlator_test {
namespace {

int threadsOfThisProcess() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ++n;
    }
    return n;
}

TEST(Unloading, WhileMeasuringEndsTheThreadsWithTheLibrary) {
    // A copy of its own, so no other handle keeps it loaded.
    const std::string copy = temporaryPath("unloaded " KORVANE_INTERFACE_FILE_NAME);
    std::filesystem::copy_file(VIRTUAL_CORRELATOR_LIBRARY, copy, std::filesystem::copy_options::overwrite_existing);
    const int before = threadsOfThisProcess();
    void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto init = reinterpret_cast<UsbInitializeEntry>(dlsym(library, kUsbInitializeName));
    const auto start = reinterpret_cast<UsbStartEntry>(dlsym(library, kUsbStartName));
    ASSERT_TRUE(init && start);
    ASSERT_EQ(init(kInitializeQuad), 1);
    ASSERT_EQ(start(0, 80, 1, "source=constant rate=1e6"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GT(threadsOfThisProcess(), before) << "measuring on threads of its own";
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is gone";
    EXPECT_EQ(threadsOfThisProcess(), before) << "and so are its threads";
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
}

}  // namespace
}  // namespace virtual_correlator_test
