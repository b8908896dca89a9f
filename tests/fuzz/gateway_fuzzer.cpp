// Drives the module through the stand-in host with a program decoded from the
// fuzz input (calls with 0 to 6 inputs and outputs, inputs of every class,
// clears of the module, the fake library's replies and file varied between
// calls) and holds every call against the model: the message or none, the
// calls that reached the library, the outputs' sizes and values, the host
// memory left behind and the floating-point unit's state. Any disagreement
// aborts, so the fuzzer keeps the input.
//
// KORVANE_FUZZ_TRACE=1 prints each step as it runs.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "correlator/modes.h"
#include "fake_control.h"
#include "fuzz_input.h"
#include "gateway_model.h"
#include "module_session.h"
#include "standin_host.h"

namespace {

constexpr int kMostSteps = 64;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::uint64_t kNoDataBits = 0xFFF8000000000000ull;

// Numbers that sit on the module's boundaries: command codes and their
// truncation, the bin-time range in seconds, and the special doubles.
const double kNumbers[] = {
    0.0,     -0.0,     1.0,     -1.0,    kNaN,         -kNaN,    kInf,    -kInf,     1e308,       -1e308,       5e-324,
    -5e-324, 97,       97.9,    65,      99,           67,       101,     69,        115,         83,           100,
    68,      113,      81,      120,     0.5,          -0.5,     127,     127.99,    128,         -128,         -128.5,
    -129,    353,      2.0e9,   -2.0e9,  4294967393.0, 1e-6,     2e-6,    819.19e-6, 819.1875e-6, 819.2e-6,     1e-7,
    99e-9,   93.75e-9, 93.7e-9, 87.5e-9, 50e-9,        43.75e-9, 12.5e-9, 1e-3,      1.0e-5,      819.19375e-6,
};

const float kFloats[] = {
    0.0f,
    -0.0f,
    1.0f,
    0.5f,
    -1.0f,
    3.0f,
    1e-30f,
    123456.7f,
    FLT_MAX,
    -FLT_MAX,
    FLT_MIN,
    1e-45f,
    std::numeric_limits<float>::quiet_NaN(),
    -std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
};

const char kLetters[] = "aAcCeEsSdDqQxz0 \t";

const char* const kTexts[] = {
    "clock=virtual step=0.5 seed=1", "x",     " ", "source=constant rate=1e5", "\xe9t\xe9", "a\0b", "%s%n",
    "seed=18446744073709551615",     "N=1e9",
};

// 2^63 and 2^64 as doubles: the first values beyond the 64-bit ranges.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

bool tracing() {
    static const bool on = std::getenv("KORVANE_FUZZ_TRACE") != nullptr;
    return on;
}

[[noreturn]] void disagree(int step, const std::string& what) {
    std::fprintf(stderr, "gateway fuzzer: step %d: %s\n", step, what.c_str());
    std::abort();
}

std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double number(FuzzInput& in) {
    switch (in.below(4)) {
        case 0: return in.rawDouble();
        case 1: return static_cast<std::int8_t>(in.byte());
        default: return kNumbers[in.below(sizeof kNumbers / sizeof kNumbers[0])];
    }
}

float shortFloat(FuzzInput& in) {
    return in.below(3) == 0 ? in.rawFloat() : kFloats[in.below(sizeof kFloats / sizeof kFloats[0])];
}

// What the value becomes in a MATLAB array of the class: integers round half
// away from zero and saturate (NaN becomes 0), logical is 0 or 1.
double inClass(int rigClass, double value) {
    struct Range {
        int rigClass;
        double lowest, highest;
    };
    static const Range ranges[] = {
        {kRigInt8, -128.0, 127.0},
        {kRigUint8, 0.0, 255.0},
        {kRigInt16, -32768.0, 32767.0},
        {kRigUint16, 0.0, 65535.0},
        {kRigInt32, -2147483648.0, 2147483647.0},
        {kRigUint32, 0.0, 4294967295.0},
        {kRigInt64, -kTwo63, std::nextafter(kTwo63, 0.0)},
        {kRigUint64, 0.0, std::nextafter(kTwo64, 0.0)},
    };
    if (rigClass == kRigSingle) {
        return static_cast<double>(static_cast<float>(value));
    }
    if (rigClass == kRigLogical) {
        return value != 0.0 ? 1.0 : 0.0;
    }
    for (const Range& range : ranges) {
        if (range.rigClass == rigClass) {
            if (std::isnan(value)) {
                return 0.0;
            }
            const double rounded = std::round(value);
            return rounded < range.lowest ? range.lowest : rounded > range.highest ? range.highest : rounded;
        }
    }
    return value;
}

InputValue numeric(int rigClass, int rows, int columns, FuzzInput& in) {
    InputValue value;
    value.rigClass = rigClass;
    value.rows = rows;
    value.columns = columns;
    for (int i = 0; i < rows * columns; ++i) {
        value.real.push_back(inClass(rigClass, number(in)));
    }
    return value;
}

InputValue characters(int rows, int columns, const std::vector<std::uint16_t>& units) {
    InputValue value;
    value.rigClass = kRigChar;
    value.rows = rows;
    value.columns = columns;
    value.units = units;
    return value;
}

InputValue textOf(const std::string& bytes) {
    std::vector<std::uint16_t> units(bytes.begin(), bytes.end());
    for (std::uint16_t& unit : units) {
        unit &= 0xFF;
    }
    return characters(1, static_cast<int>(units.size()), units);
}

std::uint16_t unit(FuzzInput& in) {
    switch (in.below(4)) {
        case 0: return in.u16();
        case 1: return in.byte();
        default: return static_cast<unsigned char>(kLetters[in.below(sizeof kLetters - 1)]);
    }
}

InputValue decodeInput(FuzzInput& in) {
    switch (in.below(20)) {
        case 0:
        case 1: return numeric(kRigDouble, 1, 1, in);
        case 2: return numeric(kRigDouble, static_cast<int>(in.below(4)), static_cast<int>(in.below(4)), in);
        case 3: return numeric(kRigSingle, 1, 1, in);
        case 4: return textOf(std::string(1, kLetters[in.below(sizeof kLetters - 1)]));
        case 5: {
            std::vector<std::uint16_t> units(in.below(12));
            for (std::uint16_t& u : units) {
                u = unit(in);
            }
            return characters(1, static_cast<int>(units.size()), units);
        }
        case 6: {
            const int rows = 1 + static_cast<int>(in.below(3));
            const int columns = static_cast<int>(in.below(4));
            std::vector<std::uint16_t> units(static_cast<std::size_t>(rows * columns));
            for (std::uint16_t& u : units) {
                u = unit(in);
            }
            return characters(rows, columns, units);
        }
        case 7: {
            // Long texts: beyond the fake's log, the loader's scratch, anything.
            const int length = in.u16() % 3000;
            const std::uint16_t first = unit(in);
            const std::uint16_t second = unit(in);
            std::vector<std::uint16_t> units(static_cast<std::size_t>(length));
            for (int i = 0; i < length; ++i) {
                units[static_cast<std::size_t>(i)] = i % 7 == 3 ? second : first;
            }
            return characters(1, length, units);
        }
        case 8: return numeric(kRigLogical, 1, 1, in);
        case 9: return numeric(kRigInt8 + static_cast<int>(in.below(8)), 1, 1, in);
        case 10: {
            InputValue value = numeric(kRigDouble, 1, 1, in);
            value.imag.push_back(number(in));
            return value;
        }
        case 11: return numeric(kRigSparse, 1 + static_cast<int>(in.below(2)), 1 + static_cast<int>(in.below(2)), in);
        case 12: return numeric(kRigDouble, 0, static_cast<int>(in.below(2)), in);
        case 13:
        case 14:
        case 15: {
            InputValue value;
            value.rigClass = kRigCell + static_cast<int>(in.below(3));
            value.rows = static_cast<int>(in.below(3));
            value.columns = static_cast<int>(in.below(3));
            return value;
        }
        case 16: return textOf(kTexts[in.below(sizeof kTexts / sizeof kTexts[0])]);
        case 17: return numeric(kRigInt8 + static_cast<int>(in.below(8)), static_cast<int>(in.below(3)), 1, in);
        case 18: return numeric(kRigLogical, 1, static_cast<int>(in.below(3)), in);
        default: return characters(static_cast<int>(in.below(2)), 0, {});
    }
}

mxArray* makeArray(const InputValue& value) {
    switch (value.rigClass) {
        case kRigChar: return rigCreateChars(value.rows, value.columns, value.units.data());
        case kRigCell:
        case kRigStruct:
        case kRigFunctionHandle: return rigCreateOpaque(value.rigClass, value.rows, value.columns);
        default:
            return rigCreateNumeric(value.rigClass, value.rows, value.columns, value.real.data(),
                                    value.imag.empty() ? nullptr : value.imag.data());
    }
}

std::string describe(const InputValue& value) {
    std::string text = "class " + std::to_string(value.rigClass) + " " + std::to_string(value.rows) + "x" +
                       std::to_string(value.columns);
    if (value.rigClass == kRigChar && value.units.size() <= 40) {
        text += " '";
        for (std::uint16_t u : value.units) {
            text += u >= 32 && u < 127 ? std::string(1, static_cast<char>(u)) : "\\u" + std::to_string(u);
        }
        text += "'";
    } else if (!value.real.empty()) {
        text += " " + std::to_string(value.real[0]);
    }
    return text;
}

bool fpuInDefaultState() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned short control;
    unsigned int sse;
    __asm__ __volatile__("fnstcw %0" : "=m"(control));
    __asm__ __volatile__("stmxcsr %0" : "=m"(sse));
    // All exceptions masked, round to nearest; x87 in extended precision.
    return (control & 0x0F3F) == 0x033F && (sse & 0xFFC0) == 0x1F80;
#else
    return true;
#endif
}

std::string describeCall(const FakeCall& call) {
    static const char* const names[] = {"Initialize", "Start", "Update", "Stop", "Free"};
    std::string text = call.entry >= 0 && call.entry < 5 ? names[call.entry] : "?";
    if (call.entry == kFakeInitialize) {
        text += "(" + std::to_string(call.arguments[0]) + ")";
    } else if (call.entry == kFakeStart) {
        text += "(" + std::to_string(call.arguments[0]) + "," + std::to_string(call.arguments[1]) + "," +
                std::to_string(call.arguments[2]) + "," +
                (call.hasText ? (call.textTerminated ? "'" + std::string(call.text) + "'" : "<long>") : "-") + ")";
    }
    return text;
}

std::string describeExpected(const ExpectedCall& call) {
    FakeCall record{};
    record.entry = call.entry;
    std::memcpy(record.arguments, call.arguments, sizeof record.arguments);
    record.hasText = call.hasText;
    record.textTerminated = call.textTerminated;
    std::memcpy(record.text, call.text.c_str(), call.text.size() + 1);
    return describeCall(record);
}

bool sameCall(const FakeCall& actual, const ExpectedCall& expected) {
    if (actual.entry != expected.entry) {
        return false;
    }
    if (expected.entry == kFakeInitialize) {
        return actual.arguments[0] == expected.arguments[0];
    }
    if (expected.entry == kFakeStart) {
        return actual.arguments[0] == expected.arguments[0] && actual.arguments[1] == expected.arguments[1] &&
               actual.arguments[2] == expected.arguments[2] && (actual.hasText != 0) == expected.hasText &&
               (actual.textTerminated != 0) == expected.textTerminated &&
               (!expected.textTerminated || expected.text == actual.text);
    }
    if (expected.entry == kFakeUpdateRawdata) {
        // Ten buffers, the two histogram halves back to back in one array.
        for (std::uintptr_t pointer : actual.pointers) {
            if (pointer == 0) {
                return false;
            }
        }
        return actual.pointers[9] - actual.pointers[8] == kHistogramBins * sizeof(double);
    }
    return true;
}

void checkLog(int step, int logStart, const std::vector<ExpectedCall>& expected) {
    const FakeScript& script = *fakeScript();
    std::string actualText;
    std::string expectedText;
    bool same = script.callCount - logStart == static_cast<int>(expected.size());
    for (int i = logStart; i < script.callCount; ++i) {
        actualText += describeCall(script.calls[i]) + " ";
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        expectedText += describeExpected(expected[i]) + " ";
        same = same && sameCall(script.calls[logStart + static_cast<int>(i)], expected[i]);
    }
    if (!same) {
        disagree(step, "library calls: expected [" + expectedText + "], made [" + actualText + "]");
    }
}

void checkCommonState(int step, const GatewayModel& model) {
    const FakeScript& script = *fakeScript();
    if (script.libraryLoads != model.libraryLoads() || script.libraryUnloads != model.libraryUnloads()) {
        disagree(step, "library loaded " + std::to_string(script.libraryLoads) + " and unloaded " +
                           std::to_string(script.libraryUnloads) + " times, expected " +
                           std::to_string(model.libraryLoads()) + " and " + std::to_string(model.libraryUnloads()));
    }
    if ((rigExitHandler() != nullptr) != model.exitHandlerRegistered()) {
        disagree(step, model.exitHandlerRegistered() ? "no exit handler registered" : "an exit handler registered");
    }
    if (!fpuInDefaultState()) {
        disagree(step, "the floating-point unit is left out of its default state");
    }
    if (rigHeldBlocks() != 0 || rigHeldModuleArrays() != 0) {
        disagree(step, "host memory left behind: " + std::to_string(rigHeldBlocks()) + " blocks, " +
                           std::to_string(rigHeldModuleArrays()) + " arrays");
    }
}

void expectValue(int step, const char* output, int index, double expected, double actual) {
    const bool same = std::isnan(expected) ? std::isnan(actual) : bitsOf(expected) == bitsOf(actual);
    if (!same) {
        char text[160];
        std::snprintf(text, sizeof text, "%s element %d: expected %.17g, got %.17g", output, index, expected, actual);
        disagree(step, text);
    }
}

void expectNoData(int step, const char* output, int index, double actual) {
    if (bitsOf(actual) != kNoDataBits) {
        disagree(step, std::string(output) + " element " + std::to_string(index) + " should be the no-data NaN");
    }
}

void checkOutputs(int step, const Prediction& p, mxArray* const* slots) {
    const ReadoutRecord& raw = fakeScript()->readout;
    for (std::size_t slot = 0; slot < p.outputs.size(); ++slot) {
        const mxArray* output = slots[slot];
        if (output == nullptr || !rigIsDouble(output) || rigRows(output) != p.outputs[slot].rows ||
            rigColumns(output) != p.outputs[slot].columns) {
            disagree(
                step,
                "output " + std::to_string(slot + 1) + " should be a real " + std::to_string(p.outputs[slot].rows) +
                    "x" + std::to_string(p.outputs[slot].columns) + " double matrix, is " +
                    (output == nullptr ? std::string("missing")
                                       : std::to_string(rigRows(output)) + "x" + std::to_string(rigColumns(output))));
        }
    }
    const int lags = p.outputs.empty() ? 0 : p.outputs[0].rows;
    if (!p.outputs.empty()) {
        const double* g = mxGetPr(slots[0]);
        for (int k = 0; k < lags * p.outputs[0].columns; ++k) {
            const double product = raw.denomFirst[k] * raw.denomSecond[k];
            const double expected = (product == 0.0 || std::isnan(product))
                                        ? product
                                        : raw.numerator[k] * raw.lagWeight[k % lags] / product;
            expectValue(step, "correlation", k, expected, g[k]);
        }
    }
    const int n = p.traceLength;
    if (p.outputs.size() >= 2 && n > 0) {
        const double* trace = mxGetPr(slots[1]);
        for (int i = 0; i < n; ++i) {
            expectValue(step, "trace", i, static_cast<double>(raw.trace[0][i]) * 19.073486328125, trace[i]);
            if (p.singleChannel) {
                expectNoData(step, "trace", n + i, trace[n + i]);
            } else {
                expectValue(step, "trace", n + i, static_cast<double>(raw.trace[1][i]) * 19.073486328125, trace[n + i]);
            }
        }
    }
    if (p.outputs.size() >= 3) {
        const double* histogram = mxGetPr(slots[2]);
        const int bins = kHistogramBins;
        for (int i = 0; i < bins; ++i) {
            if (bitsOf(histogram[i]) != bitsOf(raw.histogram[0][i])) {
                disagree(step, "histogram element " + std::to_string(i) + " is not the library's");
            }
            if (p.singleChannel) {
                expectNoData(step, "histogram", bins + i, histogram[bins + i]);
            } else if (bitsOf(histogram[bins + i]) != bitsOf(raw.histogram[1][i])) {
                disagree(step, "histogram element " + std::to_string(bins + i) + " is not the library's");
            }
        }
    }
    if (p.outputs.size() >= 4) {
        const double* axis = modeOfLetter(p.mode)->lagAxis;
        const double* tau = mxGetPr(slots[3]);
        for (int i = 0; i < lags; ++i) {
            expectValue(step, "lag axis", i, axis[i], tau[i]);
        }
    }
    if (p.outputs.size() >= 5) {
        expectValue(step, "scalar", 0, fakeScript()->writeScalar ? static_cast<double>(raw.scalar) : 0.0,
                    *mxGetPr(slots[4]));
    }
}

void checkPrinted(int step, bool banner) {
    const std::string printed = rigPrinted();
    static const std::string opening = "\nUSB interface to the Flex02-01D/C correlator.\n\n\t";
    if (!banner) {
        if (!printed.empty()) {
            disagree(step, "printed outside the banner: " + printed);
        }
        return;
    }
    const bool wellFormed = printed.size() > opening.size() + 2 && printed.compare(0, opening.size(), opening) == 0 &&
                            printed.compare(printed.size() - 2, 2, "\n\n") == 0 &&
                            printed.find('\n', opening.size()) == printed.size() - 2;
    if (!wellFormed) {
        disagree(step, "the banner is not the heading, one tab-indented line and a blank line: " + printed);
    }
}

void callStep(FuzzInput& in, int step, GatewayModel& model) {
    const int nlhs = static_cast<int>(in.below(7));
    const int nrhs = static_cast<int>(in.below(7));
    std::vector<InputValue> inputs;
    for (int i = 0; i < nrhs; ++i) {
        inputs.push_back(decodeInput(in));
    }
    if (tracing()) {
        std::fprintf(stderr, "step %d: call with %d outputs", step, nlhs);
        for (const InputValue& input : inputs) {
            std::fprintf(stderr, ", [%s]", describe(input).c_str());
        }
        std::fprintf(stderr, "\n");
    }
    std::vector<mxArray*> arrays;
    for (const InputValue& input : inputs) {
        arrays.push_back(makeArray(input));
    }
    std::vector<const mxArray*> arguments(arrays.begin(), arrays.end());
    const int logStart = fakeScript()->callCount;
    rigClearPrinted();
    const Prediction expected = model.call(nlhs, inputs, *fakeScript());

    mxArray* slots[8];
    const int status = rigCall(nlhs, slots, nrhs, arguments.data());
    const std::string message = rigLastError();
    if (status == 2) {
        disagree(step, "the host found a fault: " + message);
    }
    if (expected.raises && (status != 1 || message != expected.message)) {
        disagree(step,
                 "expected \"" + expected.message + "\", got " + (status == 0 ? "a return" : "\"" + message + "\""));
    }
    if (!expected.raises && status != 0) {
        disagree(step, "expected a return, got \"" + message + "\"");
    }
    checkLog(step, logStart, expected.calls);
    checkPrinted(step, expected.printsBanner);
    if (status == 0) {
        checkOutputs(step, expected, slots);
        for (int i = 0; i < nlhs; ++i) {
            rigDestroyArray(slots[i]);
        }
    }
    for (mxArray* array : arrays) {
        rigDestroyArray(array);
    }
    checkCommonState(step, model);
}

void clearStep(int step, GatewayModel& model) {
    if (tracing()) {
        std::fprintf(stderr, "step %d: clear\n", step);
    }
    const int logStart = fakeScript()->callCount;
    const std::vector<ExpectedCall> expected = model.clear();
    ModuleSession::instance().clearModule();
    checkLog(step, logStart, expected);
    checkCommonState(step, model);
}

// Readout data: whole arrays from a small generator, or single elements.
void readoutStep(FuzzInput& in) {
    ReadoutRecord& raw = fakeScript()->readout;
    struct Doubles {
        double* values;
        int count;
    };
    const Doubles doubles[] = {{raw.numerator, kCorrelationCapacity},  {raw.lagWeight, kLagWeightCapacity},
                               {raw.denomFirst, kCorrelationCapacity}, {raw.denomSecond, kCorrelationCapacity},
                               {raw.histogram[0], kHistogramBins},     {raw.histogram[1], kHistogramBins}};
    float* const floats[] = {raw.trace[0], raw.trace[1]};
    if (in.below(2) == 0) {
        std::uint32_t state = in.u32() | 1u;
        const unsigned spread = in.byte();
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        };
        for (const Doubles& array : doubles) {
            for (int i = 0; i < array.count; ++i) {
                const std::uint32_t r = next();
                array.values[i] = r % 256 < spread ? kNumbers[r % (sizeof kNumbers / sizeof kNumbers[0])]
                                                   : static_cast<double>(r % 10000) / 8.0;
            }
        }
        for (float* trace : floats) {
            for (int i = 0; i < kTraceCapacity; ++i) {
                const std::uint32_t r = next();
                trace[i] =
                    r % 256 < spread ? kFloats[r % (sizeof kFloats / sizeof kFloats[0])] : static_cast<float>(r % 4096);
            }
        }
        return;
    }
    const unsigned pokes = 1 + in.below(8);
    for (unsigned j = 0; j < pokes; ++j) {
        const unsigned which = in.below(8);
        const unsigned index = in.u16();
        if (which < 6) {
            doubles[which].values[index % static_cast<unsigned>(doubles[which].count)] = number(in);
        } else {
            floats[which - 6][index % kTraceCapacity] = shortFloat(in);
        }
    }
}

void runStep(FuzzInput& in, int step, GatewayModel& model) {
    FakeScript& script = *fakeScript();
    static const int kResults[] = {1, 0, 2, 0x101, 0x100, -1, 0xFF, 0x7FFFFF01, -255};
    static const std::uint16_t kTraceLengths[] = {0, 1, 2, 3, 5, 511, 512, 513, 1024, 65535};
    switch (in.below(16)) {
        case 7:
            script.initializeResult = in.below(2) == 0 ? static_cast<int>(in.u32())
                                                       : kResults[in.below(sizeof kResults / sizeof kResults[0])];
            break;
        case 8:
            script.updateResult = in.below(2) == 0 ? static_cast<int>(in.u32())
                                                   : kResults[in.below(sizeof kResults / sizeof kResults[0])];
            break;
        case 9:
            script.readout.traceLength =
                in.below(2) == 0 ? in.u16() : kTraceLengths[in.below(sizeof kTraceLengths / sizeof kTraceLengths[0])];
            break;
        case 10: readoutStep(in); break;
        case 11:
            script.writeScalar = in.below(2);
            script.readout.scalar = shortFloat(in);
            break;
        case 12: script.disturbFpu = in.below(2); break;
        case 13: {
            const LibraryFile file = static_cast<LibraryFile>(in.below(kLibraryFileCount));
            if (tracing()) {
                std::fprintf(stderr, "step %d: library file %d\n", step, static_cast<int>(file));
            }
            ModuleSession::instance().placeLibrary(file);
            model.placeLibrary(file);
            break;
        }
        case 14: clearStep(step, model); break;
        case 15: rigSetEmptyDataStyle(static_cast<int>(in.below(2))); break;
        default: callStep(in, step, model); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ModuleSession& session = ModuleSession::instance();
    fakeReset();
    fakeScript()->libraryLoads = 0;
    fakeScript()->libraryUnloads = 0;
    session.placeLibrary(LibraryFile::complete);
    rigSetEmptyDataStyle(1);

    GatewayModel model;
    FuzzInput in(data, size);
    int step = 0;
    for (; step < kMostSteps && !in.exhausted(); ++step) {
        runStep(in, step, model);
    }
    // Every program ends as the host ends: the module discarded.
    clearStep(step, model);
    return 0;
}
