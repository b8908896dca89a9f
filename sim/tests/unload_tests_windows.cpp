// A host that frees the library while it measures, without _USBFree: the
// measurement's threads keep the library loaded (it is never unloaded under
// them), and the process still ends cleanly.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "interface/device_constants.h"
#include "interface/vendor_contract.h"
#include "photon_file_writers.h"

namespace virtual_correlator_test {
namespace {

TEST(Unloading, WhileMeasuringKeepsTheLibraryForItsThreads) {
    const std::string copy = temporaryPath("unloaded " KORVANE_INTERFACE_FILE_NAME);
    std::filesystem::copy_file(VIRTUAL_CORRELATOR_LIBRARY, copy, std::filesystem::copy_options::overwrite_existing);
    HMODULE library = LoadLibraryA(copy.c_str());
    ASSERT_NE(library, nullptr);
    const auto init =
        reinterpret_cast<UsbInitializeEntry>(reinterpret_cast<void*>(GetProcAddress(library, kUsbInitializeName)));
    const auto start = reinterpret_cast<UsbStartEntry>(reinterpret_cast<void*>(GetProcAddress(library, kUsbStartName)));
    ASSERT_TRUE(init && start);
    ASSERT_EQ(init(kInitializeQuad), 1);
    ASSERT_EQ(start(0, 80, 1, "source=constant rate=1e6"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(FreeLibrary(library));
    EXPECT_NE(GetModuleHandleA(copy.c_str()), nullptr) << "held by its measuring threads";
}

}  // namespace
}  // namespace virtual_correlator_test
