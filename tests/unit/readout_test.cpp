// The readout and the five outputs, against values computed here.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "module_rig.h"

namespace {

using ReadoutTest = ModuleTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr uint64_t kNoDataBits = 0xFFF8000000000000ull;

struct ModeCase {
    const char* select;
    int columns;
    int lags;
    int lagsPerStage;
};

const ModeCase kModes[] = {{"s", 1, 1120, 32}, {"d", 2, 624, 16}, {"q", 4, 288, 8}};

// Raw data whose every element tells where it came from.
void fillDistinctRaw(FakeReadout& data) {
    for (int k = 0; k < 1248; ++k) {
        data.numerator[k] = 1.0 + k;
        data.denomFirst[k] = 2.0 + 0.5 * k;
        data.denomSecond[k] = 3.0 + 0.25 * k;
    }
    for (int i = 0; i < 1120; ++i) {
        data.lagWeight[i] = 10.0 + i;
    }
}

TEST_F(ReadoutTest, NormalisationFollowsEachModesLayout) {
    for (const ModeCase& mode : kModes) {
        SCOPED_TRACE(mode.select);
        fillDistinctRaw(fake().readout);
        expectReturns(0, {text(mode.select)});
        const mxArray* correlation = expectReturns(1)[0];
        ASSERT_EQ(mode.lags, rigRows(correlation));
        ASSERT_EQ(mode.columns, rigColumns(correlation));
        const FakeReadout& raw = fake().readout;
        for (int c = 0; c < mode.columns; ++c) {
            for (int i = 0; i < mode.lags; ++i) {
                const int k = c * mode.lags + i;
                // The weight belongs to the lag: every column of lag i uses entry i.
                const double expected = raw.numerator[k] * raw.lagWeight[i] / (raw.denomFirst[k] * raw.denomSecond[k]);
                ASSERT_DOUBLE_EQ(expected, at(correlation, i, c)) << "column " << c << " lag " << i;
            }
        }
    }
}

TEST_F(ReadoutTest, NormalisationOfSpecialProducts) {
    struct ElementCase {
        const char* name;
        double numerator, weight, first, second;
        double expected;  // compared bit for bit, or NaN
    };
    const ElementCase cases[] = {
        {"ordinary", 6.0, 2.0, 3.0, 4.0, 1.0},
        {"zero product", 5.0, 2.0, 0.0, 4.0, 0.0},
        {"negative zero product keeps its sign", 5.0, 2.0, -0.0, 4.0, -0.0},
        {"zero numerator", 0.0, 2.0, 3.0, 4.0, 0.0},
        {"NaN product", 5.0, 2.0, kNaN, 4.0, kNaN},
        {"infinite product", 5.0, 2.0, 1e300, 1e300, 0.0},
    };
    expectReturns(0, {text("d")});
    for (const ElementCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        FakeReadout& raw = fake().readout;
        // Lag 5 of the second dual column: raw entry 624 + 5, weight entry 5.
        raw.numerator[629] = entry.numerator;
        raw.lagWeight[5] = entry.weight;
        raw.denomFirst[629] = entry.first;
        raw.denomSecond[629] = entry.second;
        const double value = at(expectReturns(1)[0], 5, 1);
        if (std::isnan(entry.expected)) {
            EXPECT_TRUE(std::isnan(value)) << value;
        } else {
            EXPECT_EQ(bitsOf(entry.expected), bitsOf(value)) << value;
        }
    }
}

TEST_F(ReadoutTest, TraceScalesCountsPerWindowToCountsPerSecond) {
    FakeReadout& data = fake().readout;
    data.traceLength = 3;
    const float first[] = {1.0f, 0.5f, 1234.0f};
    const float second[] = {2.0f, 0.0f, 3.0f};
    std::memcpy(data.traceFirst, first, sizeof first);
    std::memcpy(data.traceSecond, second, sizeof second);
    expectReturns(0, {text("c")});
    const mxArray* trace = expectReturns(2)[1];
    ASSERT_EQ(3, rigRows(trace));
    ASSERT_EQ(2, rigColumns(trace));
    const double factor = 1e7 / 524288.0;  // one window is 2^22 ticks of 12.5 ns
    EXPECT_EQ(19.073486328125, at(trace, 0, 0));
    EXPECT_EQ(9.5367431640625, at(trace, 1, 0));
    EXPECT_EQ(1234.0 * factor, at(trace, 2, 0));
    EXPECT_EQ(2.0 * factor, at(trace, 0, 1));
    EXPECT_EQ(0.0, at(trace, 1, 1));
    EXPECT_EQ(3.0 * factor, at(trace, 2, 1));
}

TEST_F(ReadoutTest, AnEmptyTraceIsZeroByTwoWithNoData) {
    fake().readout.traceLength = 0;
    expectReturns(0, {text("a")});
    const auto outputs = expectReturns(3);
    EXPECT_EQ(0, rigRows(outputs[1]));
    EXPECT_EQ(2, rigColumns(outputs[1]));
    EXPECT_EQ(2048, rigRows(outputs[2]));
}

TEST_F(ReadoutTest, ATraceLongerThanTheBuffersIsRefused) {
    expectReturns(0, {text("a")});
    fake().readout.traceLength = 512;
    EXPECT_EQ(512, rigRows(expectReturns(2)[1]));
    fake().readout.traceLength = 513;
    expectRaises("Could not read the correlator state.", 2);
}

// Which starts leave only the first channel with data, by mode.
TEST_F(ReadoutTest, SecondColumnsFollowTheLastStart) {
    struct ChannelCase {
        std::vector<const char*> commands;
        bool secondIsNoData;
    };
    const ChannelCase cases[] = {
        {{"s"}, true},              // never started
        {{"a"}, true},              // auto-correlation in single mode
        {{"d", "a"}, false},        // auto-correlation in dual mode
        {{"q", "A"}, false},
        {{"s", "c"}, false},        // cross-correlation in single mode
        {{"s", "C", "s"}, false},   // a mode change keeps it
        {{"s", "c", "E"}, false},   // so does a stop
        {{"s", "c", "A"}, true},
    };
    FakeReadout& data = fake().readout;
    data.traceLength = 4;
    for (int i = 0; i < 4; ++i) {
        data.traceFirst[i] = 1.0f;
        data.traceSecond[i] = 7.0f;
    }
    for (int j = 0; j < 2048; ++j) {
        data.histogramFirst[j] = j;
        data.histogramSecond[j] = 5000.0 + j;
    }
    for (const ChannelCase& entry : cases) {
        SCOPED_TRACE(entry.commands.back());
        installModule(folder_, "complete");
        for (const char* command : entry.commands) {
            expectReturns(0, {text(command)});
        }
        const auto outputs = expectReturns(3);
        const mxArray* trace = outputs[1];
        const mxArray* histogram = outputs[2];
        ASSERT_EQ(2048, rigRows(histogram));
        ASSERT_EQ(2, rigColumns(histogram));
        for (int j = 0; j < 2048; ++j) {
            ASSERT_EQ(j, at(histogram, j, 0));
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(19.073486328125, at(trace, i, 0));
            if (entry.secondIsNoData) {
                EXPECT_EQ(kNoDataBits, bitsOf(at(trace, i, 1)));
            } else {
                EXPECT_EQ(7.0 * 19.073486328125, at(trace, i, 1));
            }
        }
        for (int j = 0; j < 2048; ++j) {
            if (entry.secondIsNoData) {
                ASSERT_EQ(kNoDataBits, bitsOf(at(histogram, j, 1)));
            } else {
                ASSERT_EQ(5000.0 + j, at(histogram, j, 1));
            }
        }
        releaseOutputs();
    }
}

TEST_F(ReadoutTest, ScalarIsTheLibrarysValueOrZero) {
    expectReturns(0, {text("a")});
    fake().readout.writeScalar = 0;
    EXPECT_EQ(0.0, at(expectReturns(5)[4], 0));
    fake().readout.writeScalar = 1;
    fake().readout.scalar = 12.75f;
    const mxArray* scalar = expectReturns(5)[4];
    EXPECT_EQ(1, rigRows(scalar));
    EXPECT_EQ(1, rigColumns(scalar));
    EXPECT_EQ(12.75, at(scalar, 0));
}

TEST_F(ReadoutTest, LagAxisIsTheRunningSumOfEachModesLayout) {
    struct Ends {
        double firstBlockLast;
        double last;
    };
    const Ends ends[] = {{100e-9, 858.99}, {50e-9, 6871.95}, {25e-9, 429.50}};
    for (int m = 0; m < 3; ++m) {
        const ModeCase& mode = kModes[m];
        SCOPED_TRACE(mode.select);
        expectReturns(0, {text(mode.select)});
        const auto outputs = expectReturns(4);
        const mxArray* lags = outputs[3];
        ASSERT_EQ(rigRows(outputs[0]), rigRows(lags));
        ASSERT_EQ(1, rigColumns(lags));
        // The reference: 2k steps of 1.5625 ns, then stages of k whose step doubles.
        std::vector<double> expected;
        // Through a volatile, so every sum is rounded to double even on an x87 unit.
        volatile double t = 0.0;
        double step = 1.5625e-9;
        for (int j = 0; j < 2 * mode.lagsPerStage; ++j) {
            t = t + step;
            expected.push_back(static_cast<double>(t));
        }
        while (static_cast<int>(expected.size()) < mode.lags) {
            step *= 2.0;
            for (int j = 0; j < mode.lagsPerStage; ++j) {
                t = t + step;
                expected.push_back(static_cast<double>(t));
            }
        }
        ASSERT_EQ(static_cast<size_t>(mode.lags), expected.size());
        for (int i = 0; i < mode.lags; ++i) {
            ASSERT_EQ(bitsOf(expected[i]), bitsOf(at(lags, i))) << "row " << i;
        }
        EXPECT_EQ(1.5625e-9, at(lags, 0));
        EXPECT_EQ(2.0 * at(lags, 0), at(lags, 1));
        EXPECT_NEAR(ends[m].firstBlockLast, at(lags, 2 * mode.lagsPerStage - 1), 1e-18);
        EXPECT_NEAR(ends[m].last, at(lags, mode.lags - 1), 0.005);
        releaseOutputs();
    }
}

TEST_F(ReadoutTest, LagAxisStageBoundaryAndIndependenceFromBinTime) {
    expectReturns(0, {text("a"), number(1e-6)});
    const double* axis = mxGetPr(expectReturns(4)[3]);
    const std::vector<double> first(axis, axis + 1120);
    EXPECT_NEAR(103.125e-9, first[64], 1e-21);
    EXPECT_NEAR(3.125e-9, first[64] - first[63], 1e-21);
    expectReturns(0, {text("a"), number(500e-6)});
    fillDistinctRaw(fake().readout);
    const mxArray* later = expectReturns(4)[3];
    for (int i = 0; i < 1120; ++i) {
        ASSERT_EQ(bitsOf(first[i]), bitsOf(at(later, i)));
    }
}

TEST_F(ReadoutTest, OneReadoutServesAllFiveOutputs) {
    expectReturns(0, {text("q")});
    clearLog();
    expectReturns(5);
    ASSERT_EQ(std::vector<std::string>{"Update"}, log());
    // The buffers in order, the histogram halves back to back.
    const FakeCall& update = fake().calls[0];
    EXPECT_EQ(update.pointers[8] + 2048 * sizeof(double), update.pointers[9]);
    for (int i = 2; i < 10; ++i) {
        EXPECT_NE(update.pointers[i - 1], update.pointers[i]);
    }
}

TEST_F(ReadoutTest, NoReadoutWithoutOutputsOrWithoutAMode) {
    expectReturns(0, {text("a")});
    EXPECT_EQ(0, countCalls("Update"));
    installModule(folder_, "complete");
    fakeReset();
    expectRaises("The correlator is not initialized.", 5);
    EXPECT_TRUE(log().empty());
}

TEST_F(ReadoutTest, ReadoutResults) {
    // Only the low byte of _USBUpdateRawdata's result counts; zero fails.
    struct ResultCase {
        int result;
        bool succeeds;
    };
    const ResultCase cases[] = {{1, true}, {2, true}, {255, true}, {257, true}, {0, false}, {256, false}};
    expectReturns(0, {text("a")});
    for (const ResultCase& entry : cases) {
        SCOPED_TRACE(entry.result);
        fake().updateResult = entry.result;
        const size_t heldBefore = rigHeldBlocks();
        if (entry.succeeds) {
            EXPECT_EQ(5u, expectReturns(5).size());
        } else {
            expectRaises("Could not read the correlator state.", 5);
            EXPECT_EQ(heldBefore, rigHeldBlocks());
        }
    }
}

// After a call the host holds exactly the outputs' data, in both ways a host
// may hand out an empty matrix.
TEST_F(ReadoutTest, TheHostHoldsExactlyTheOutputs) {
    for (int style = 0; style <= 1; ++style) {
        SCOPED_TRACE(style);
        rigSetEmptyDataStyle(style);
        for (int traceLength : {0, 7}) {
            fake().readout.traceLength = static_cast<uint16_t>(traceLength);
            expectReturns(0, {text("d")});
            const auto outputs = expectReturns(5, {text("a"), number(2e-6), text("seed=3")});
            size_t bytes = 0;
            size_t blocks = 0;
            for (const mxArray* output : outputs) {
                const size_t dataBytes = rigDataBytes(output);
                bytes += dataBytes;
                blocks += (dataBytes > 0 || style == 1) ? 1 : 0;
            }
            EXPECT_EQ(624u * 2 * 8 + traceLength * 16u + 2048u * 2 * 8 + 624u * 8 + 8u, bytes);
            EXPECT_EQ(bytes, rigHeldBytes());
            EXPECT_EQ(blocks, rigHeldBlocks());
            EXPECT_EQ(5u, rigHeldModuleArrays());
            releaseOutputs();
            EXPECT_EQ(0u, rigHeldBlocks());
            EXPECT_EQ(0u, rigHeldModuleArrays());
        }
    }
}

}  // namespace

namespace {

// A library that leaves the floating-point unit with exceptions unmasked and
// a reduced precision or another rounding: after every call the module has
// put it back, so special values convert without a trap and quotients come
// out correctly rounded.
TEST_F(ReadoutTest, ConversionsRunInTheDefaultFloatingPointEnvironment) {
    fake().disturbFpu = 1;
    expectReturns(0, {text("c")});
    FakeReadout& raw = fake().readout;
    const double inf = std::numeric_limits<double>::infinity();
    const double numerators[] = {1.0, 2.0, 5.0, 1.0, 1.0, 1e300, 0.0};
    const double weights[] = {1.0, 1.0, 1.0, 1.0, 1.0, 1e300, 1.0};
    const double firsts[] = {3.0, 3.0, 7.0, kNaN, inf, 1.0, inf};
    const double seconds[] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0};
    const int count = 7;
    for (int k = 0; k < count; ++k) {
        raw.numerator[k] = numerators[k];
        raw.lagWeight[k] = weights[k];
        raw.denomFirst[k] = firsts[k];
        raw.denomSecond[k] = seconds[k];
    }
    raw.traceLength = 2;
    raw.traceFirst[0] = std::numeric_limits<float>::infinity();
    raw.traceFirst[1] = 3.4e38f;  // overflows nothing in double
    raw.traceSecond[0] = std::numeric_limits<float>::quiet_NaN();
    raw.traceSecond[1] = 1.0f / 3.0f;
    const auto outputs = expectReturns(2);
    ASSERT_EQ(2u, outputs.size());
    for (int k = 0; k < count; ++k) {
        const double product = firsts[k] * seconds[k];
        const double expected = (product == 0.0 || std::isnan(product)) ? product : numerators[k] * weights[k] / product;
        SCOPED_TRACE(k);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(at(outputs[0], k)));
        } else {
            EXPECT_EQ(bitsOf(expected), bitsOf(at(outputs[0], k)));
        }
    }
    EXPECT_EQ(inf, at(outputs[1], 0, 0));
    EXPECT_EQ(static_cast<double>(3.4e38f) * 19.073486328125, at(outputs[1], 1, 0));
    EXPECT_TRUE(std::isnan(at(outputs[1], 0, 1)));
    EXPECT_EQ(static_cast<double>(1.0f / 3.0f) * 19.073486328125, at(outputs[1], 1, 1));
    // The release at clearing leaves the unit sane as well.
    EXPECT_EQ(0, rigClearModule());
    volatile double one = 1.0, three = 3.0;
    EXPECT_EQ(0x3FD5555555555555ull, bitsOf(one / three));
}

}  // namespace
