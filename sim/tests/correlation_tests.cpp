// The correlation channels against theory (diffusion, constant source) and
// against the definition of the raw sums (pulsed source, exact).
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "correlation_theory.h"
#include "raw_sum_reference.h"

namespace virtual_correlator_test {
namespace {

using Pair = std::pair<int, int>;  // direct, delayed input channel (0-based)

struct ModeCase {
    const char* name;
    CorrelatorMode mode;
    int kind;
    std::vector<Pair> columns;  // the documented assignment
    Sample sample;
};

// Printed as its name, so test names show it instead of raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

Sample distinctChannels() {
    Sample s;
    s.background[0] = 5e3;  // unequal backgrounds give every pairing its own amplitude
    s.background[1] = 60e3;
    return s;
}

Sample withDarkState() {
    Sample s = distinctChannels();
    s.darkFraction = 0.3;
    s.darkTime = 5e-6;
    return s;
}

// Two colours: green-only, red-only and doubly labelled molecules of their
// own diffusion times, so that the auto- and cross-correlations all differ.
Sample twoColour(double green, double red, double both, double crosstalk) {
    Sample s;
    s.twoColour = true;
    s.labelled[0] = green;
    s.labelled[1] = red;
    s.labelled[2] = both;
    s.labelledDiffusionTime[0] = 60e-6;
    s.labelledDiffusionTime[1] = 80e-6;
    s.labelledDiffusionTime[2] = 200e-6;
    s.brightnessGreen = 60e3;
    s.brightnessRed = 40e3;
    s.crosstalk = crosstalk;
    s.background[0] = 3e3;
    s.background[1] = 8e3;
    return s;
}

Sample twoColourDark() {
    Sample s = twoColour(1, 0.5, 1, 0.1);
    s.darkFraction = 0.2;
    s.darkTime = 4e-6;
    return s;
}

// Two kinds of molecule on the same detectors, of their own numbers,
// diffusion times and brightness, both blinking through the dark state.
Sample twoKindsDark() {
    Sample s = distinctChannels();
    s.molecules = 1;
    s.diffusionTime = 20e-6;
    s.brightness = 60e3;
    s.molecules2 = 2;
    s.diffusionTime2 = 200e-6;
    s.brightness2 = 25e3;
    s.darkFraction = 0.2;
    s.darkTime = 3e-6;
    return s;
}

class CorrelationMatchesTheory : public testing::TestWithParam<ModeCase> {};

constexpr double kDuration = 10;  // s of virtual measurement time

TEST_P(CorrelationMatchesTheory, InEveryColumn) {
    const ModeCase& c = GetParam();
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(c.mode.initializationCode), 1);
    dev.start(c.kind, 80, 1, c.sample.settingsText() + " seed=20240611 clock=virtual step=10");
    const DeviceReadout r = dev.read();
    ASSERT_TRUE(r.ok);
    ASSERT_FLOAT_EQ(r.scalar, static_cast<float>(kDuration));

    const std::vector<double> axis = lagAxis(c.mode);
    const Sample& s = c.sample;
    // Molecule-number noise of a correlation estimate (Bartlett's bound for
    // stationary processes): var <= 2 / T * integral of (g_dd g_yy + g_dy^2),
    // g = G - 1; for an auto-correlation 4 / T * integral of g^2. Two
    // independent kinds of molecule leave g_dy at 0, not its noise.
    constexpr int kGroup = 8;  // pooled rows; every stage holds a whole number of groups
    ASSERT_EQ(static_cast<int>(c.columns.size()), c.mode.columns);
    for (int col = 0; col < c.mode.columns; ++col) {
        // Named, not bound: a lambda captures no structured binding in C++17.
        const int d = c.columns[static_cast<std::size_t>(col)].first;
        const int y = c.columns[static_cast<std::size_t>(col)].second;
        const double numberNoise2 =
            2 *
            integrateToInfinity(
                [&](double u) { return s.excess(u, d, d) * s.excess(u, y, y) + s.excess(u, d, y) * s.excess(u, d, y); },
                s.slowestTime()) /
            kDuration;
        int compared = 0;
        for (int i0 = 0; i0 + kGroup <= c.mode.lags; i0 += kGroup) {
            if (axis[static_cast<std::size_t>(i0 + kGroup - 1)] > kDuration / 50) {
                break;
            }
            double measured = 0, expected = 0, pairs = 0;
            for (int i = i0; i < i0 + kGroup; ++i) {
                const double tau = axis[static_cast<std::size_t>(i)];
                const double w = channelWidth(axis, static_cast<std::size_t>(i));
                measured += normalised(r, c.mode, col, i) / kGroup;
                expected += channelG(s, tau, w, d, y) / kGroup;
                pairs += s.rate(d) * s.rate(y) * w * (kDuration - tau);
            }
            const double sigma = std::sqrt(expected / pairs + numberNoise2);
            EXPECT_NEAR(measured, expected, 7.5 * sigma)
                << c.name << " column " << col << " rows " << i0 << ".." << i0 + kGroup - 1 << " at "
                << axis[static_cast<std::size_t>(i0)] << " s";
            ++compared;
        }
        EXPECT_GE(compared, 20) << "too few lags below T/50 to judge";
    }
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndKinds, CorrelationMatchesTheory,
    testing::Values(
        ModeCase{"SingleAuto", kSingleMode, 0, {{0, 0}}, distinctChannels()},
        ModeCase{"SingleCross", kSingleMode, 1, {{0, 1}}, distinctChannels()},
        ModeCase{"DualAuto", kDualMode, 0, {{0, 0}, {1, 1}}, distinctChannels()},
        ModeCase{"DualCross", kDualMode, 1, {{0, 1}, {1, 0}}, withDarkState()},
        ModeCase{"QuadAuto", kQuadMode, 0, {{0, 0}, {1, 1}, {0, 1}, {1, 0}}, withDarkState()},
        ModeCase{"QuadCross", kQuadMode, 1, {{0, 1}, {1, 0}, {0, 0}, {1, 1}}, distinctChannels()},
        // No binding: the cross-correlation is flat, but for the crosstalk.
        ModeCase{"TwoColourUnboundQuad", kQuadMode, 0, {{0, 0}, {1, 1}, {0, 1}, {1, 0}}, twoColour(1.5, 1, 0, 0)},
        ModeCase{
            "TwoColourUnboundCrosstalkQuad", kQuadMode, 1, {{0, 1}, {1, 0}, {0, 0}, {1, 1}}, twoColour(1.5, 1, 0, 0.1)},
        ModeCase{"TwoColourHalfBoundSingleCross", kSingleMode, 1, {{0, 1}}, twoColour(1, 1, 1, 0)},
        ModeCase{"TwoColourHalfBoundDualAuto", kDualMode, 0, {{0, 0}, {1, 1}}, twoColour(1, 1, 1, 0.1)},
        ModeCase{"TwoColourAllBoundDualCross", kDualMode, 1, {{0, 1}, {1, 0}}, twoColour(0, 0, 2, 0.05)},
        ModeCase{"TwoColourDarkStateQuad", kQuadMode, 0, {{0, 0}, {1, 1}, {0, 1}, {1, 0}}, twoColourDark()},
        ModeCase{"TwoKindsDarkStateQuad", kQuadMode, 0, {{0, 0}, {1, 1}, {0, 1}, {1, 0}}, twoKindsDark()}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

struct ConstantCase {
    const char* name;
    CorrelatorMode mode;
    int kind;
};

// Printed as its name, so test names show it instead of raw bytes.
void PrintTo(const ConstantCase& c, std::ostream* os) { *os << c.name; }

class ConstantSourceIsUncorrelated : public testing::TestWithParam<ConstantCase> {};

TEST_P(ConstantSourceIsUncorrelated, GIsOneAtEveryLag) {
    const ConstantCase& c = GetParam();
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(c.mode.initializationCode), 1);
    const double rate = 100e3;
    dev.start(c.kind, 80, 1, "source=constant rate=100000 seed=7 clock=virtual step=10");
    const DeviceReadout r = dev.read();
    ASSERT_TRUE(r.ok);
    const std::vector<double> axis = lagAxis(c.mode);
    constexpr int kGroup = 8;
    for (int col = 0; col < c.mode.columns; ++col) {
        for (int i0 = 0; i0 + kGroup <= c.mode.lags; i0 += kGroup) {
            if (axis[static_cast<std::size_t>(i0 + kGroup - 1)] > kDuration / 50) {
                break;
            }
            double measured = 0, pairs = 0;
            for (int i = i0; i < i0 + kGroup; ++i) {
                const double tau = axis[static_cast<std::size_t>(i)];
                measured += normalised(r, c.mode, col, i) / kGroup;
                pairs += rate * rate * channelWidth(axis, static_cast<std::size_t>(i)) * (kDuration - tau);
            }
            // Symmetric normalisation leaves only the pair-count noise.
            EXPECT_NEAR(measured, 1.0, 5 / std::sqrt(pairs)) << c.name << " column " << col << " rows " << i0;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ConstantSourceIsUncorrelated,
                         testing::Values(ConstantCase{"SingleAuto", kSingleMode, 0},
                                         ConstantCase{"DualCross", kDualMode, 1},
                                         ConstantCase{"QuadAuto", kQuadMode, 0}),
                         [](const testing::TestParamInfo<ConstantCase>& info) { return std::string(info.param.name); });

// A pulsed source puts one photon on each detector every `period` bins of
// 1.5625 ns. The raw sums then follow from their definition alone.
struct PulsedCase {
    const char* name;
    CorrelatorMode mode;
    int kind;
    int stage;  // the period equals the first lag of this stage (stage 0: a lag of the first block)
};

// Printed as its name, so test names show it instead of raw bytes.
void PrintTo(const PulsedCase& c, std::ostream* os) { *os << c.name; }

class PulsedSourceGivesExactSums : public testing::TestWithParam<PulsedCase> {};

TEST_P(PulsedSourceGivesExactSums, AtEveryRowAndAcrossTheStageBoundary) {
    const PulsedCase& c = GetParam();
    const int k = c.mode.lagsPerStage;
    const std::int64_t period = c.stage == 0 ? 2 * k - 5 : (std::int64_t{k} + 1) << c.stage;
    const std::int64_t duration = 4000 * period + period / 2;  // in 1.5625 ns bins

    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize(c.mode.initializationCode), 1);
    char text[256];
    std::snprintf(text, sizeof text, "source=pulsed period=%.17g clock=virtual step=%.17g",
                  static_cast<double>(period) * kFineBin, static_cast<double>(duration) * kFineBin);
    dev.start(c.kind, 80, 1, text);
    const DeviceReadout r = dev.read();
    ASSERT_TRUE(r.ok);

    std::vector<std::int64_t> photons;  // on each detector
    for (std::int64_t t = 0; t < duration; t += period) {
        photons.push_back(t);
    }

    // The rows as korvane's lag axis has them, not as the correlator lays them out.
    const std::vector<double> axis = lagAxis(c.mode);
    std::vector<virtual_correlator::LagRow> rows;
    for (std::size_t row = 0; row < axis.size(); ++row) {
        rows.push_back({std::llround(channelWidth(axis, row) / kFineBin), std::llround(axis[row] / kFineBin)});
    }
    // Both detectors see the same photons, so every column has the sums of one.
    const virtual_correlator::RawSums want =
        virtual_correlator::rawSumsFromDefinition(rows, {photons}, {{0, 0}}, duration);
    int spikeRow = -1;
    for (int i = 0; i < c.mode.lags; ++i) {
        const std::size_t row = static_cast<std::size_t>(i);
        const double products = want.numerator[row], direct = want.denomFirst[row], delayed = want.denomSecond[row];
        const double terms = want.lagWeight[row];
        EXPECT_EQ(r.lagWeight[row], terms) << "row " << i;
        for (int col = 0; col < c.mode.columns; ++col) {
            const std::size_t at = static_cast<std::size_t>(col * c.mode.lags) + row;
            EXPECT_EQ(r.numerator[at], products) << "row " << i << " column " << col;
            EXPECT_EQ(r.denomFirst[at], direct) << "row " << i << " column " << col;
            EXPECT_EQ(r.denomSecond[at], delayed) << "row " << i << " column " << col;
        }
        if (spikeRow < 0 && products > 0) {
            spikeRow = i;
        }
    }
    // The first correlated row is the one whose lag on korvane's axis is the period.
    ASSERT_GE(spikeRow, 0);
    const double periodTime = static_cast<double>(period) * kFineBin;
    EXPECT_NEAR(axis[static_cast<std::size_t>(spikeRow)], periodTime, 1e-12 * periodTime);
    if (c.stage > 0) {
        EXPECT_EQ(spikeRow, 2 * k + (c.stage - 1) * k) << "not the first row of its stage";
    }
}

INSTANTIATE_TEST_SUITE_P(
    StageBoundaries, PulsedSourceGivesExactSums,
    testing::Values(PulsedCase{"SingleFirstBlock", kSingleMode, 0, 0}, PulsedCase{"SingleStage1", kSingleMode, 1, 1},
                    PulsedCase{"SingleStage6", kSingleMode, 0, 6}, PulsedCase{"DualStage1", kDualMode, 0, 1},
                    PulsedCase{"DualStage9", kDualMode, 1, 9}, PulsedCase{"QuadFirstBlock", kQuadMode, 1, 0},
                    PulsedCase{"QuadStage3", kQuadMode, 0, 3}),
    [](const testing::TestParamInfo<PulsedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virtual_correlator_test
