// The device's facts as the correlator's documentation gives them, written
// out here on their own: every other file reads them from one header, so a
// slip there would otherwise agree with itself everywhere.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

#include "correlator/modes.h"
#include "interface/device_constants.h"

namespace {

TEST(DeviceConstants, TheClockAndItsFinestStep) {
    EXPECT_EQ(80000000, kTicksPerSecond);
    EXPECT_EQ(12.5e-9, kTickSeconds);
    EXPECT_EQ(8, kFineStepsPerTick);
    EXPECT_EQ(640e6, kFineStepsPerSecond);
    EXPECT_EQ(1.5625e-9, kFineStepSeconds);
    // The lag axes start at the finest step and are summed from it.
    EXPECT_EQ(1.5625e-9, kFirstLagStep);
    EXPECT_EQ(1.5625e-9, kSingleLagAxis.seconds[0]);
}

TEST(DeviceConstants, TheTraceWindowAndTheHistogram) {
    EXPECT_EQ(4194304, kTraceWindowTicks);
    EXPECT_EQ(52.4288e-3, kTraceWindowSeconds);
    EXPECT_EQ(19.073486328125, kTicksPerSecond / static_cast<double>(kTraceWindowTicks));
    EXPECT_EQ(2048, kHistogramBins);
}

TEST(DeviceConstants, TheLibraryFileName) {
    EXPECT_STREQ("Flex02-01DC.dll", kInterfaceFileName);
    EXPECT_EQ(0, std::strcmp(kInterfaceFileName, KORVANE_INTERFACE_FILE_NAME));
    const wchar_t wide[] = L"" KORVANE_INTERFACE_FILE_NAME;
    EXPECT_EQ(0, std::wcscmp(L"Flex02-01DC.dll", wide));
}

}  // namespace
