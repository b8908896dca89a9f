// The frame of a call: counts, the banner, the order of loading and checks.
#include <algorithm>

#include "interface/device_constants.h"
#include "module_rig.h"

namespace {

const char kBanner[] =
    "\nUSB interface to the Flex02-01D/C correlator.\n\n"
    "\tkorvane 1.0: korvane(command, binTime, startText) for MATLAB and GNU Octave.\n\n";

using GatewayTest = ModuleTest;

TEST_F(GatewayTest, SixOutputsAreRefusedBeforeTheBannerAndBeforeLoading) {
    expectRaises("Too many output values specified.", 6);
    EXPECT_STREQ("", rigPrinted());
    EXPECT_EQ(0, fake().libraryLoads);
    EXPECT_EQ(0, rigExitRegistrations());
}

TEST_F(GatewayTest, BareCallPrintsTheBannerAndLoadsAndRegistersNothing) {
    expectReturns(0);
    EXPECT_STREQ(kBanner, rigPrinted());
    EXPECT_EQ(0, fake().libraryLoads);
    EXPECT_EQ(0, rigExitRegistrations());
    EXPECT_TRUE(log().empty());
}

TEST_F(GatewayTest, FourInputsLoadTheLibraryFirstThenAreRefused) {
    expectRaises("Too many input arguments specified.", 0, {text("a"), number(1e-6), text("x"), number(1)});
    EXPECT_EQ(1, fake().libraryLoads);
    EXPECT_EQ(1, rigExitRegistrations());
    EXPECT_TRUE(log().empty()) << "no input may be decoded or run";
}

TEST_F(GatewayTest, FourInputsWithoutALibraryReportTheLoadFailure) {
    std::filesystem::remove(folder_ / kInterfaceFileName);
    expectRaises("Could not load the Flex02-01D/C USB interface.", 0, {text("a"), number(1e-6), text("x"), number(1)});
}

TEST_F(GatewayTest, OneOutputWithNoInputsLoadsButNeedsAMode) {
    expectRaises("The correlator is not initialized.", 1);
    EXPECT_EQ(1, fake().libraryLoads);
    EXPECT_TRUE(log().empty()) << "no readout without a mode";
}

TEST_F(GatewayTest, OneOutputWithNoInputsReadsOutOnceAModeIsSet) {
    expectReturns(0, {text("s")});
    clearLog();
    const auto outputs = expectReturns(1);
    ASSERT_EQ(1u, outputs.size());
    EXPECT_EQ((std::vector<std::string>{"Update"}), log());
}

TEST_F(GatewayTest, ACommandWithoutOutputsRunsAndReadsNothing) {
    expectReturns(0, {text("a")});
    EXPECT_EQ((std::vector<std::string>{"Initialize(65)", "Stop", "Start(0,80,1,-)"}), log());
}

TEST_F(GatewayTest, EveryRequestedSlotIsFilledFromOneReadout) {
    for (int nlhs = 1; nlhs <= 5; ++nlhs) {
        SCOPED_TRACE(nlhs);
        clearLog();
        const auto outputs = expectReturns(nlhs, {text("a"), number(2e-6)});
        ASSERT_EQ(static_cast<size_t>(nlhs), outputs.size());
        for (const mxArray* output : outputs) {
            EXPECT_TRUE(rigIsDouble(output));
        }
        EXPECT_EQ(1, countCalls("Update"));
        releaseOutputs();
    }
}

}  // namespace
