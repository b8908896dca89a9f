// Mode selection and the acquisition commands, by what reaches the library.
#include "module_rig.h"

namespace {

using CommandsTest = ModuleTest;
using Calls = std::vector<std::string>;

// Each command on a fresh module, then again once single mode is set.
struct CommandRow {
    const char* command;
    Calls fresh;
    Calls initialised;
};

const CommandRow kCommandRows[] = {
    {"S", {"Initialize(65)"}, {"Initialize(65)"}},
    {"s", {"Initialize(65)"}, {"Initialize(65)"}},
    {"D", {"Initialize(67)"}, {"Initialize(67)"}},
    {"d", {"Initialize(67)"}, {"Initialize(67)"}},
    {"Q", {"Initialize(66)"}, {"Initialize(66)"}},
    {"q", {"Initialize(66)"}, {"Initialize(66)"}},
    {"A", {"Initialize(65)", "Stop", "Start(0,80,0,-)"}, {"Stop", "Start(0,80,0,-)"}},
    {"a", {"Initialize(65)", "Stop", "Start(0,80,1,-)"}, {"Stop", "Start(0,80,1,-)"}},
    {"C", {"Initialize(65)", "Stop", "Start(1,80,0,-)"}, {"Stop", "Start(1,80,0,-)"}},
    {"c", {"Initialize(65)", "Stop", "Start(1,80,1,-)"}, {"Stop", "Start(1,80,1,-)"}},
    {"E", {"Initialize(65)", "Stop"}, {"Stop"}},
    {"e", {"Initialize(65)", "Stop"}, {"Stop"}},
    {"x", {"Initialize(65)"}, {}},
};

TEST_F(CommandsTest, EachCommandCallsTheLibraryInOrder) {
    for (const CommandRow& row : kCommandRows) {
        SCOPED_TRACE(row.command);
        installModule(folder_, "complete");
        fakeReset();
        const bool known = std::string(row.command) != "x";
        const CallOutcome fresh = call(0, {text(row.command)});
        EXPECT_EQ(known ? 0 : 1, fresh.status) << fresh.message;
        EXPECT_EQ(row.fresh, log());

        expectReturns(0, {text("s")});
        clearLog();
        const CallOutcome again = call(0, {text(row.command)});
        EXPECT_EQ(known ? 0 : 1, again.status) << again.message;
        if (!known) {
            EXPECT_EQ("The command was not recognized.", again.message);
        }
        EXPECT_EQ(row.initialised, log());
    }
}

TEST_F(CommandsTest, AnUnknownCommandKeepsTheInitialisationItCaused) {
    expectRaises("The command was not recognized.", 0, {text("x")});
    const auto outputs = expectReturns(1);
    ASSERT_EQ(1u, outputs.size());
    EXPECT_EQ(1120, rigRows(outputs[0]));
}

TEST_F(CommandsTest, AModeChangeWhileMeasuringOnlyInitialises) {
    expectReturns(0, {text("a")});
    clearLog();
    expectReturns(0, {text("D")});
    EXPECT_EQ(Calls{"Initialize(67)"}, log());
}

TEST_F(CommandsTest, SelectingTheSameModeTwiceInitialisesTwice) {
    expectReturns(0, {text("S")});
    expectReturns(0, {text("S")});
    EXPECT_EQ((Calls{"Initialize(65)", "Initialize(65)"}), log());
}

TEST_F(CommandsTest, StartsCarryTheCurrentBinTimeAndText) {
    expectReturns(0, {text("d")});
    clearLog();
    expectReturns(0, {text("C"), number(2e-6), text("mode=test")});
    expectReturns(0, {text("a")});
    EXPECT_EQ((Calls{"Stop", "Start(1,160,0,'mode=test')", "Stop", "Start(0,160,1,-)"}), log());
}

// Only the low byte of _USBInitialize's result counts, and only 1 succeeds.
TEST_F(CommandsTest, InitialisationResults) {
    struct ResultCase {
        int result;
        bool succeeds;
    };
    const ResultCase cases[] = {{1, true},  {257, true},  {0x7FFFFF01, true}, {0, false},
                                {2, false}, {256, false}, {-1, false}};
    for (const ResultCase& entry : cases) {
        SCOPED_TRACE(entry.result);
        installModule(folder_, "complete");
        fakeReset();
        fake().initializeResult = entry.result;
        if (entry.succeeds) {
            expectReturns(0, {text("q")});
            EXPECT_EQ(288, rigRows(expectReturns(1)[0]));
        } else {
            expectRaises("Could not initialize the correlator.", 0, {text("q")});
            expectRaises("The correlator is not initialized.", 1);
        }
    }
}

TEST_F(CommandsTest, AFailedInitialisationClearsTheModeWhateverItWas) {
    expectReturns(0, {text("d")});
    fake().initializeResult = 0;
    expectRaises("Could not initialize the correlator.", 0, {text("q")});
    expectRaises("The correlator is not initialized.", 1);
    // The next acquisition command tries single mode again.
    fake().initializeResult = 1;
    clearLog();
    expectReturns(0, {text("E")});
    EXPECT_EQ((Calls{"Initialize(65)", "Stop"}), log());
}

TEST_F(CommandsTest, AFailedInitialisationStopsTheCommand) {
    fake().initializeResult = 0;
    expectRaises("Could not initialize the correlator.", 0, {text("a")});
    EXPECT_EQ(Calls{"Initialize(65)"}, log());
}

}  // namespace
