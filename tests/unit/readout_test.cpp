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
void fillDistinctRaw(ReadoutRecord& data) {
    for (int k = 0; k < 1248; ++k) {
        data.numerator[k] = 1.0 + k;
        data.denomFirst[k] = 2.0 + 0.5 * k;
        data.denomSecond[k] = 3.0 + 0.25 * k;
    }
    for (int i = 0; i < 1120; ++i) {
        data.lagWeight[i] = 10.0 + i;
    }
}

// Golden values from fillDistinctRaw's data: lag i of column c comes from raw
// entry c * L + i and from weight entry i alone. Within a few units in the
// last place, as an x87 build rounds once from extended precision.
TEST_F(ReadoutTest, NormalisationFollowsEachModesLayout) {
    struct Element {
        int column, lag;
        double value;
    };
    struct LayoutCase {
        ModeCase mode;
        std::vector<Element> elements;
    };
    const LayoutCase cases[] = {
        {kModes[0], {{0, 0, 1.6666666666666667}, {0, 373, 7.895111784766957}, {0, 1119, 7.964519692342335}}},
        {kModes[1],
         {{0, 0, 1.6666666666666667},
          {0, 623, 7.936646196737369},
          {1, 0, 0.12518527420582462},
          {1, 208, 2.0589355767704483},
          {1, 623, 4.01259421374735}}},
        {kModes[2],
         {{0, 0, 1.6666666666666667},
          {0, 287, 7.864565734579181},
          {2, 96, 1.2342641613896674},
          {3, 0, 0.09100856427414095},
          {3, 287, 2.037685787986734}}},
    };
    for (const LayoutCase& entry : cases) {
        SCOPED_TRACE(entry.mode.select);
        fillDistinctRaw(fake().readout);
        expectReturns(0, {text(entry.mode.select)});
        const mxArray* correlation = expectReturns(1)[0];
        ASSERT_EQ(entry.mode.lags, rigRows(correlation));
        ASSERT_EQ(entry.mode.columns, rigColumns(correlation));
        for (const Element& element : entry.elements) {
            EXPECT_DOUBLE_EQ(element.value, at(correlation, element.lag, element.column))
                << "column " << element.column << " lag " << element.lag;
        }
        releaseOutputs();
    }
}

TEST_F(ReadoutTest, NormalisationOfSpecialProducts) {
    struct ProductCase {
        const char* name;
        double numerator, weight, first, second;
        double expected;  // compared bit for bit, or NaN
    };
    const ProductCase cases[] = {
        {"ordinary", 6.0, 2.0, 3.0, 4.0, 1.0},
        {"zero product", 5.0, 2.0, 0.0, 4.0, 0.0},
        {"negative zero product keeps its sign", 5.0, 2.0, -0.0, 4.0, -0.0},
        {"zero numerator", 0.0, 2.0, 3.0, 4.0, 0.0},
        {"NaN product", 5.0, 2.0, kNaN, 4.0, kNaN},
        {"infinite product", 5.0, 2.0, 1e300, 1e300, 0.0},
    };
    expectReturns(0, {text("d")});
    for (const ProductCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        ReadoutRecord& raw = fake().readout;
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
    ReadoutRecord& data = fake().readout;
    data.traceLength = 3;
    const float first[] = {1.0f, 0.5f, 1234.0f};
    const float second[] = {2.0f, 0.0f, 3.0f};
    std::memcpy(data.trace[0], first, sizeof first);
    std::memcpy(data.trace[1], second, sizeof second);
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
        {{"s"}, true},        // never started
        {{"a"}, true},        // auto-correlation in single mode
        {{"d", "a"}, false},  // auto-correlation in dual mode
        {{"q", "A"}, false},
        {{"s", "c"}, false},       // cross-correlation in single mode
        {{"s", "C", "s"}, false},  // a mode change keeps it
        {{"s", "c", "E"}, false},  // so does a stop
        {{"s", "c", "A"}, true},
    };
    ReadoutRecord& data = fake().readout;
    data.traceLength = 4;
    for (int i = 0; i < 4; ++i) {
        data.trace[0][i] = 1.0f;
        data.trace[1][i] = 7.0f;
    }
    for (int j = 0; j < 2048; ++j) {
        data.histogram[0][j] = j;
        data.histogram[1][j] = 5000.0 + j;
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
    fake().writeScalar = 0;
    EXPECT_EQ(0.0, at(expectReturns(5)[4], 0));
    fake().writeScalar = 1;
    fake().readout.scalar = 12.75f;
    const mxArray* scalar = expectReturns(5)[4];
    EXPECT_EQ(1, rigRows(scalar));
    EXPECT_EQ(1, rigColumns(scalar));
    EXPECT_EQ(12.75, at(scalar, 0));
}

// Golden rows of each mode's axis, bit for bit: the first two, the end of
// the first block (2k lags) and the first rows of stage 1, the middle, the
// first row of the last stage and the last row. Every value is a running sum
// rounded to double at each addition, so the end of the first block lies a
// few units below 2k x 1.5625 ns.
TEST_F(ReadoutTest, LagAxisIsTheRunningSumOfEachModesLayout) {
    struct Row {
        int row;
        uint64_t bits;
    };
    struct AxisCase {
        ModeCase mode;
        std::vector<Row> rows;
    };
    const AxisCase cases[] = {
        {kModes[0],
         {{0, 0x3E1AD7F29ABCAF48ull},
          {1, 0x3E2AD7F29ABCAF48ull},
          {63, 0x3E7AD7F29ABCAF42ull},
          {64, 0x3E7BAEB22F9294BCull},
          {95, 0x3E8AD7F29ABCAF41ull},
          {560, 0x3F748D55BE78762Eull},
          {1088, 0x407BAEB22F9294BBull},
          {1119, 0x408AD7F29ABCAF41ull}}},
        {kModes[1],
         {{0, 0x3E1AD7F29ABCAF48ull},
          {1, 0x3E2AD7F29ABCAF48ull},
          {31, 0x3E6AD7F29ABCAF43ull},
          {32, 0x3E6C8571C4687A38ull},
          {47, 0x3E7AD7F29ABCAF42ull},
          {312, 0x3F84F8B588E368EBull},
          {608, 0x40AC8571C4687A36ull},
          {623, 0x40BAD7F29ABCAF41ull}}},
        {kModes[2],
         {{0, 0x3E1AD7F29ABCAF48ull},
          {1, 0x3E2AD7F29ABCAF48ull},
          {15, 0x3E5AD7F29ABCAF46ull},
          {16, 0x3E5E32F0EE14452Full},
          {23, 0x3E6AD7F29ABCAF44ull},
          {144, 0x3F5E32F0EE14452Dull},
          {280, 0x406E32F0EE14452Dull},
          {287, 0x407AD7F29ABCAF44ull}}},
    };
    const double lastLags[] = {858.99, 6871.95, 429.50};
    for (int m = 0; m < 3; ++m) {
        const AxisCase& entry = cases[m];
        SCOPED_TRACE(entry.mode.select);
        expectReturns(0, {text(entry.mode.select)});
        const auto outputs = expectReturns(4);
        const mxArray* lags = outputs[3];
        ASSERT_EQ(rigRows(outputs[0]), rigRows(lags));
        ASSERT_EQ(entry.mode.lags, rigRows(lags));
        ASSERT_EQ(1, rigColumns(lags));
        for (const Row& row : entry.rows) {
            EXPECT_EQ(row.bits, bitsOf(at(lags, row.row))) << "row " << row.row << ": " << at(lags, row.row);
        }
        // Strictly rising.
        for (int i = 1; i < entry.mode.lags; ++i) {
            ASSERT_LT(at(lags, i - 1), at(lags, i)) << "row " << i;
        }
        EXPECT_EQ(1.5625e-9, at(lags, 0));
        EXPECT_EQ(2.0 * at(lags, 0), at(lags, 1));
        EXPECT_NEAR(lastLags[m], at(lags, entry.mode.lags - 1), 0.005);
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

// The floating-point environment of this thread, read without arithmetic.
struct FpEnvironment {
    uint16_t x87Control;  // FNINIT's 0x037F: all masked, extended precision, to nearest
    uint32_t sseControl;  // the default 0x1F80: all masked, to nearest, no flush to zero
};

FpEnvironment currentFpEnvironment() {
    FpEnvironment environment{0x037F, 0x1F80};
#if defined(__i386__) || defined(__x86_64__)
    __asm__ __volatile__("fnstcw %0" : "=m"(environment.x87Control));
#endif
#if defined(__x86_64__)
    // A 32-bit module does its arithmetic on the x87 unit only and leaves
    // SSE as it finds it.
    __asm__ __volatile__("stmxcsr %0" : "=m"(environment.sseControl));
    environment.sseControl &= 0xFFC0u;  // the control bits, not the flags
#endif
    return environment;
}

// A library that leaves the floating-point unit with exceptions unmasked and
// a reduced precision (x87) or rounding toward zero (SSE): the module puts it
// back before converting, so special values convert without a trap and the
// quotients are correctly rounded, and every call leaves it back at the
// default. Each quotient below rounds differently toward zero and at 24 bits
// than to nearest, so a conversion in the disturbed unit shows in its bits.
TEST_F(ReadoutTest, ConversionsRunInTheDefaultFloatingPointEnvironment) {
    fake().disturbFpu = 1;
    expectReturns(0, {text("c")});
    EXPECT_EQ(0x037F, currentFpEnvironment().x87Control) << "after the start";
    EXPECT_EQ(0x1F80u, currentFpEnvironment().sseControl) << "after the start";
    ReadoutRecord& raw = fake().readout;
    const double inf = std::numeric_limits<double>::infinity();
    const ElementCase cases[] = {
        {"1/10", 1.0, 1.0, 5.0, 2.0, false, 0x3FB999999999999Aull},
        {"7/9", 7.0, 1.0, 3.0, 3.0, false, 0x3FE8E38E38E38E39ull},
        {"5/7 with the weight", 1.0, 5.0, 7.0, 1.0, false, 0x3FE6DB6DB6DB6DB7ull},
        {"NaN product", 1.0, 1.0, kNaN, 1.0, true, 0},
        {"infinite product", 1.0, 1.0, inf, 1.0, false, 0x0000000000000000ull},
        {"overflowing numerator", 1e300, 1e300, 1.0, 1.0, false, 0x7FF0000000000000ull},
        {"infinity times zero", 0.0, 1.0, inf, 0.0, true, 0},
    };
    const int count = sizeof cases / sizeof cases[0];
    scriptElements(raw, cases, count);
    raw.traceLength = 2;
    raw.trace[0][0] = std::numeric_limits<float>::infinity();
    raw.trace[0][1] = 3.4e38f;  // overflows nothing in double
    raw.trace[1][0] = std::numeric_limits<float>::quiet_NaN();
    raw.trace[1][1] = 1.0f / 3.0f;  // 11184811 / 2^25

    mxArray* slots[8];
    const int status = rigCall(2, slots, 0, nullptr);
    const FpEnvironment after = currentFpEnvironment();
    ASSERT_EQ(0, status) << rigLastError();
    outputs_.push_back(slots[0]);
    outputs_.push_back(slots[1]);
    EXPECT_EQ(0x037F, after.x87Control) << "after the readout";
    EXPECT_EQ(0x1F80u, after.sseControl) << "after the readout";
    expectElements(slots[0], cases, count);
    EXPECT_EQ(0x7FF0000000000000ull, bitsOf(at(slots[1], 0, 0)));
    // 3.4e38f x 78125 / 2^12 and 11184811 x 78125 / 2^37: exact in double,
    // not at 24 bits.
    EXPECT_EQ(bitsOf(static_cast<double>(3.4e38f) * 19.073486328125), bitsOf(at(slots[1], 1, 0)));
    EXPECT_NE(0u, bitsOf(at(slots[1], 0, 1)) & 0x000FFFFFFFFFFFFFull) << "NaN stays NaN";
    EXPECT_EQ(bitsOf(873813359375.0 / 137438953472.0), bitsOf(at(slots[1], 1, 1)));

    // The release at clearing leaves the unit at the default as well.
    const int cleared = rigClearModule();
    const FpEnvironment afterClear = currentFpEnvironment();
    EXPECT_EQ(0, cleared);
    EXPECT_EQ(0x037F, afterClear.x87Control) << "after the release";
    EXPECT_EQ(0x1F80u, afterClear.sseControl) << "after the release";
    EXPECT_EQ("Free", log().back());
}

}  // namespace
