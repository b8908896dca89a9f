// The x87 unit after calls into a library that leaves it disturbed: the fake
// unmasks every exception and sets 24-bit precision in each entry point.
// After each call the module has put back the power-on state (FNINIT).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "module_rig.h"

namespace {

using WindowsFpuTest = ModuleTest;

// FNINIT: all exceptions masked, extended precision, round to nearest.
constexpr uint16_t kPowerOnControlWord = 0x037F;

uint16_t x87ControlWord() {
    uint16_t word;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

void setX87ControlWord(uint16_t word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); }

// Compares without floating-point arithmetic, so a disturbed unit in the test
// program itself cannot change the verdict.
bool isNaNBits(double value) {
    const uint64_t bits = bitsOf(value);
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull) != 0;
}

constexpr uint64_t kPositiveInfinityBits = 0x7FF0000000000000ull;

TEST_F(WindowsFpuTest, EveryCallLeavesTheUnitAtItsPowerOnState) {
    fake().disturbFpu = 1;
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"select dual", [&] { expectReturns(0, {text("d")}); }},
        {"start",
         [&] {
             expectReturns(0, {text("a"), number(1e-6), text("go")});
         }},
        {"stop", [&] { expectReturns(0, {text("E")}); }},
        {"readout of five outputs", [&] { expectReturns(5); }},
        {"readout of the histogram only", [&] { expectReturns(3); }},
        {"failed readout",
         [&] {
             fake().updateResult = 0;
             expectRaises("Could not read the correlator state.", 1);
             fake().updateResult = 1;
         }},
        {"failed initialisation",
         [&] {
             fake().initializeResult = 0;
             expectRaises("Could not initialize the correlator.", 0, {text("q")});
             fake().initializeResult = 1;
         }},
        {"select single", [&] { expectReturns(0, {text("s")}); }},
        {"clear, which frees the correlator", [&] { EXPECT_EQ(0, rigClearModule()); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The test program's own state before the call: not the power-on one.
        setX87ControlWord(0x027F);
        const int callsBefore = fake().callCount;
        step.run();
        EXPECT_LT(callsBefore, fake().callCount) << "the step reached the library";
        EXPECT_EQ(kPowerOnControlWord, x87ControlWord());
    }
    EXPECT_EQ("Free", log().back());
}

// Special values through the correlation and the trace: with the library's
// exceptions left unmasked, any of them would trap.
TEST_F(WindowsFpuTest, SpecialValuesConvertWithoutATrap) {
    fake().disturbFpu = 1;
    expectReturns(0, {text("s")});
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ElementCase cases[] = {
        {"overflowing numerator product", 1e300, 1e300, 1.0, 1.0, false, kPositiveInfinityBits},
        {"NaN denominator", 1.0, 1.0, nan, 1.0, true, 0},
        {"infinite denominator", 1.0, 1.0, inf, 1.0, false, 0x0000000000000000ull},
        {"infinity times zero", 1.0, 1.0, inf, 0.0, true, 0},
        {"infinite numerator", inf, 1.0, 2.0, 1.0, false, kPositiveInfinityBits},
        {"overflowing denominator product", 1.0, 1.0, 1e300, 1e300, false, 0x0000000000000000ull},
    };
    const int count = sizeof cases / sizeof cases[0];
    ReadoutRecord& raw = fake().readout;
    scriptElements(raw, cases, count);
    raw.traceLength = 3;
    raw.trace[0][0] = std::numeric_limits<float>::infinity();
    raw.trace[0][1] = std::numeric_limits<float>::quiet_NaN();
    raw.trace[0][2] = std::numeric_limits<float>::max();
    const auto outputs = expectReturns(2);
    ASSERT_EQ(2u, outputs.size());
    expectElements(outputs[0], cases, count);
    EXPECT_EQ(kPositiveInfinityBits, bitsOf(at(outputs[1], 0, 0)));
    EXPECT_TRUE(isNaNBits(at(outputs[1], 1, 0)));
    // FLT_MAX times 78125 / 2^12, exact in double.
    constexpr double scaledMax = static_cast<double>(std::numeric_limits<float>::max()) * 19.073486328125;
    EXPECT_EQ(bitsOf(scaledMax), bitsOf(at(outputs[1], 2, 0)));
}

// Quotients at full precision: rounded to 24 bits they would differ from the
// correctly rounded double in the low 29 bits.
TEST_F(WindowsFpuTest, QuotientsComeOutAtFullPrecision) {
    fake().disturbFpu = 1;
    expectReturns(0, {text("s")});
    ReadoutRecord& raw = fake().readout;
    raw.numerator[0] = 1.0;
    raw.lagWeight[0] = 1.0;
    raw.denomFirst[0] = 3.0;
    raw.denomSecond[0] = 1.0;
    raw.numerator[1] = 2.0;
    raw.lagWeight[1] = 5.0;
    raw.denomFirst[1] = 7.0;
    raw.denomSecond[1] = 3.0;
    raw.traceLength = 1;
    raw.trace[0][0] = 1.0f / 3.0f;  // 11184811 / 2^25
    const auto outputs = expectReturns(2);
    ASSERT_EQ(2u, outputs.size());
    EXPECT_EQ(0x3FD5555555555555ull, bitsOf(at(outputs[0], 0))) << "1/3";
    EXPECT_EQ(0x3FDE79E79E79E79Eull, bitsOf(at(outputs[0], 1))) << "10/21";
    // 11184811 x 78125 / 2^37: 40 significant bits, exact in double.
    constexpr double scaledThird = 873813359375.0 / 137438953472.0;
    EXPECT_EQ(bitsOf(scaledThird), bitsOf(at(outputs[1], 0, 0)));
}

}  // namespace
