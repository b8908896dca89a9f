// Decoding the three inputs: the command code, the bin time, the start text.
#include <cmath>
#include <limits>

#include "module_rig.h"

namespace {

using DecodingTest = ModuleTest;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each command input runs on a fresh module: what reaches the library, or the
// message raised.
struct CommandCase {
    const char* name;
    double value;        // the input as a number ...
    const char* asText;  // ... or, when set, as this character array
    std::vector<std::string> calls;
    const char* message;  // null when the call returns
};

const CommandCase kCommandCases[] = {
    {"letter a", 0, "a", {"Initialize(65)", "Stop", "Start(0,80,1,-)"}, nullptr},
    {"code 97", 97, nullptr, {"Initialize(65)", "Stop", "Start(0,80,1,-)"}, nullptr},
    {"97.9 truncates", 97.9, nullptr, {"Initialize(65)", "Stop", "Start(0,80,1,-)"}, nullptr},
    {"code 69 is E", 69, nullptr, {"Initialize(65)", "Stop"}, nullptr},
    {"NaN", kNaN, nullptr, {"Initialize(65)"}, "The command was not recognized."},
    {"+Inf", kInf, nullptr, {"Initialize(65)"}, "The command was not recognized."},
    {"-Inf", -kInf, nullptr, {"Initialize(65)"}, "The command was not recognized."},
    {"353", 353, nullptr, {"Initialize(65)"}, "The command was not recognized."},
    {"-0.5 is 0", -0.5, nullptr, {"Initialize(65)"}, "The command was not recognized."},
    {"127.9 is 127", 127.9, nullptr, {"Initialize(65)"}, "The command was not recognized."},
    {"128 is out", 128, nullptr, {"Initialize(65)"}, "The command was not recognized."},
    {"-128.9 is -128", -128.9, nullptr, {"Initialize(65)"}, "The command was not recognized."},
    {"-129 is out", -129, nullptr, {"Initialize(65)"}, "The command was not recognized."},
    {"-159 would wrap to a", -159, nullptr, {"Initialize(65)"}, "The command was not recognized."},
    {"five-letter word", 0, "start", {}, nullptr},
};

TEST_F(DecodingTest, CommandInputs) {
    for (const CommandCase& entry : kCommandCases) {
        SCOPED_TRACE(entry.name);
        installModule(folder_, "complete");
        fakeReset();
        mxArray* input = entry.asText != nullptr ? text(entry.asText) : number(entry.value);
        const CallOutcome outcome = call(0, {input});
        if (entry.message == nullptr) {
            EXPECT_EQ(0, outcome.status) << outcome.message;
        } else {
            EXPECT_EQ(1, outcome.status);
            EXPECT_EQ(entry.message, outcome.message);
        }
        EXPECT_EQ(entry.calls, log());
    }
}

TEST_F(DecodingTest, ScalarsOfEveryReadableClassAreCommands) {
    const RigClass classes[] = {kRigSingle, kRigInt8,   kRigUint8, kRigInt16, kRigUint16,
                                kRigInt32,  kRigUint32, kRigInt64, kRigUint64};
    for (RigClass rigClass : classes) {
        SCOPED_TRACE(rigClass);
        clearLog();
        expectReturns(0, {ofClass(rigClass, 'E')});
        EXPECT_EQ("Stop", log().back());
    }
    // A logical true is code 1: no command, but a readable one.
    expectRaises("The command was not recognized.", 0, {ofClass(kRigLogical, 1)});
}

TEST_F(DecodingTest, InputsThatAreNotScalarsArePassedOver) {
    mxArray* const passedOver[] = {opaque(kRigCell), opaque(kRigStruct), opaque(kRigFunctionHandle), empty(),
                                   numbers(1, 2, {97, 97})};
    for (mxArray* input : passedOver) {
        // As a command: no command runs.
        clearLog();
        expectReturns(0, {input});
        EXPECT_TRUE(log().empty());
        // As a bin time: the time stays and the command runs.
        expectReturns(0, {text("a"), input});
        EXPECT_EQ("Start(0,80,1,-)", log().back());
        // As a start text: no text.
        expectReturns(0, {text("a"), number(1e-6), input});
        EXPECT_EQ("Start(0,80,1,-)", log().back());
    }
}

struct BinTimeCase {
    const char* name;
    double seconds;
    int ticks;  // -1: refused
};

const BinTimeCase kBinTimeCases[] = {
    {"1 us", 1e-6, 80},
    {"2 us", 2e-6, 160},
    {"819.19 us", 819.19e-6, 65535},
    {"largest, 65535.4 ticks", 65535.4 / 80e6, 65535},
    {"819.2 us is 65536.5 ticks", 819.2e-6, -1},
    {"just past the top", 65535.5 / 80e6, -1},
    {"100 ns", 100e-9, 8},
    {"93.75 ns, 8 ticks", 93.75e-9, 8},
    {"7.5 ticks rounds up to 8", 7.5 / 80e6, 8},
    {"90 ns", 90e-9, -1},
    {"just below 7.5 ticks", 7.49 / 80e6, -1},
    {"zero", 0.0, -1},
    {"negative", -1e-6, -1},
    {"NaN", kNaN, -1},
    {"+Inf", kInf, -1},
    {"-Inf", -kInf, -1},
};

TEST_F(DecodingTest, BinTimes) {
    for (const BinTimeCase& entry : kBinTimeCases) {
        SCOPED_TRACE(entry.name);
        // A known time first, so a refused one shows it stays.
        expectReturns(0, {text("a"), number(2e-6)});
        clearLog();
        const CallOutcome outcome = call(0, {text("a"), number(entry.seconds)});
        if (entry.ticks < 0) {
            EXPECT_EQ(1, outcome.status);
            EXPECT_EQ("Invalid histogram bin time: valid range 100ns to 819.19us.", outcome.message);
            EXPECT_TRUE(log().empty()) << "no command after a refused bin time";
            expectReturns(0, {text("a")});
            EXPECT_EQ("Start(0,160,1,-)", log().back());
        } else {
            EXPECT_EQ(0, outcome.status) << outcome.message;
            EXPECT_EQ("Start(0," + std::to_string(entry.ticks) + ",1,-)", log().back());
        }
    }
}

TEST_F(DecodingTest, AnEmptyBinTimeLeavesTheTimeAndTheCommandRuns) {
    expectReturns(0, {text("a"), number(2e-6)});
    expectReturns(0, {text("a"), empty()});
    EXPECT_EQ("Start(0,160,1,-)", log().back());
}

TEST_F(DecodingTest, ABinTimeIsKeptEvenWhenItsCommandFails) {
    expectRaises("The command was not recognized.", 0, {text("x"), number(2e-6)});
    expectReturns(0, {text("a")});
    EXPECT_EQ("Start(0,160,1,-)", log().back());
}

TEST_F(DecodingTest, ABinTimeWithANonScalarCommandIsStoredAndNothingRuns) {
    expectReturns(0, {text("start"), number(2e-6)});
    EXPECT_TRUE(log().empty());
    expectReturns(0, {text("a")});
    EXPECT_EQ("Start(0,160,1,-)", log().back());
}

TEST_F(DecodingTest, TheStartTextReachesTheStartAndIsFreed) {
    expectReturns(0, {text("a"), number(1e-6), text("N=2 seed=7")});
    EXPECT_EQ("Start(0,80,1,'N=2 seed=7')", log().back());
    EXPECT_EQ(0u, rigHeldBlocks());
}

TEST_F(DecodingTest, StartTexts) {
    struct TextCase {
        const char* name;
        mxArray* input;
        std::string start;
    };
    const TextCase cases[] = {
        {"empty text", text(""), "Start(0,80,1,-)"},
        {"numeric third input", number(5), "Start(0,80,1,-)"},
        {"two rows copy column by column", chars(2, 2, {'a', 'c', 'b', 'd'}), "Start(0,80,1,'acbd')"},
        {"Latin-1 characters", chars(1, 2, {'x', 0xE9}), "Start(0,80,1,'x\xE9')"},
        // Characters that need more bytes than there are characters do not
        // fit; a host may then write nothing, and the text is dropped.
        {"text that does not fit", chars(1, 2, {'x', 0x3B1}), "Start(0,80,1,-)"},
    };
    for (const TextCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        expectReturns(0, {text("a"), number(1e-6), entry.input});
        EXPECT_EQ(entry.start, log().back());
        EXPECT_EQ(0u, rigHeldBlocks());
    }
}

TEST_F(DecodingTest, TheStartTextOfAFailedCallIsReclaimed) {
    expectRaises("Invalid histogram bin time: valid range 100ns to 819.19us.", 0,
                 {text("a"), number(1.0), text("seed=1")});
    EXPECT_EQ(0u, rigHeldBlocks());
    expectRaises("The command was not recognized.", 0, {text("x"), number(1e-6), text("seed=1")});
    EXPECT_EQ(0u, rigHeldBlocks());
}

}  // namespace
