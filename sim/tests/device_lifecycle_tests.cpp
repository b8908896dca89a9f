// Initialisation, start, stop and release as the module drives them; refused
// settings; reproducibility of the virtual clock; frozen data after a stop.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <ostream>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "virtual_device.h"

namespace virtual_correlator_test {
namespace {

bool sameBytes(const DeviceReadout& a, const DeviceReadout& b) {
    auto same = [](const auto& x, const auto& y) {
        return std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0;
    };
    return a.ok == b.ok && std::memcmp(&a.scalar, &b.scalar, sizeof a.scalar) == 0 && a.traceLength == b.traceLength &&
           same(a.numerator, b.numerator) && same(a.lagWeight, b.lagWeight) && same(a.denomFirst, b.denomFirst) &&
           same(a.denomSecond, b.denomSecond) && same(a.traceFirst, b.traceFirst) &&
           same(a.traceSecond, b.traceSecond) && same(a.histogram, b.histogram);
}

bool allZero(const DeviceReadout& r) {
    auto zero = [](const auto& v) {
        for (auto x : v) {
            if (x != 0) {
                return false;
            }
        }
        return true;
    };
    return r.scalar == 0 && r.traceLength == 0 && zero(r.numerator) && zero(r.lagWeight) && zero(r.denomFirst) &&
           zero(r.denomSecond) && zero(r.traceFirst) && zero(r.traceSecond) && zero(r.histogram);
}

const char* const kQuickRun = "source=constant rate=50000 seed=3 clock=virtual step=0.01";

struct RefusedStart {
    const char* text;
    const char* reasonMentions;
};

// The start text with every character that a test name cannot hold made '_'.
std::string identifier(const char* text) {
    std::string s(text);
    for (char& ch : s) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return s;
}

void PrintTo(const RefusedStart& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class RefusedSettings : public testing::TestWithParam<RefusedStart> {};

TEST_P(RefusedSettings, StartNothingAndEveryReadoutFailsUntilAValidStart) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize('A'), 1);
    dev.start(0, 80, 1, kQuickRun);
    ASSERT_TRUE(dev.read().ok);

    testing::internal::CaptureStderr();
    dev.start(0, 80, 1, GetParam().text);
    const std::string reason = testing::internal::GetCapturedStderr();
    EXPECT_NE(reason.find(GetParam().reasonMentions), std::string::npos) << "stderr was: " << reason;
    EXPECT_FALSE(dev.read().ok);
    dev.stop();
    EXPECT_FALSE(dev.read().ok) << "a stop does not make a refused start valid";

    dev.start(0, 80, 1, kQuickRun);
    EXPECT_TRUE(dev.read().ok);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedSettings,
    testing::Values(RefusedStart{"N=0", "N"}, RefusedStart{"N=two", "N"}, RefusedStart{"N=nan", "N"},
                    RefusedStart{"N=1e400", "N"}, RefusedStart{"kappa=-5", "kappa"}, RefusedStart{"tauD=1e-9", "tauD"},
                    RefusedStart{"darkFraction=1", "darkFraction"}, RefusedStart{"brightness=2e9", "brightness"},
                    RefusedStart{"N=100 brightness=1e7", "count rate"}, RefusedStart{"step=0", "step"},
                    RefusedStart{"period=1e-10", "period"}, RefusedStart{"seed=-1", "seed"},
                    RefusedStart{"seed=18446744073709551616", "seed"}, RefusedStart{"source=laser", "source"},
                    RefusedStart{"clock=sundial", "clock"}, RefusedStart{"colour=red", "colour"},
                    RefusedStart{"N", "key=value"}, RefusedStart{"=2", "key=value"}, RefusedStart{"N=2 N=3", "twice"},
                    RefusedStart{"background=1 background2=2", "combined"}),
    [](const testing::TestParamInfo<RefusedStart>& info) { return identifier(info.param.text); });

// The two-colour sample: its keys only with its numbers, never with N.
INSTANTIATE_TEST_SUITE_P(TwoColour, RefusedSettings,
                         testing::Values(RefusedStart{"N=1 Ngreen=1", "N cannot be combined"},
                                         RefusedStart{"crosstalk=0.1", "two-colour sample"},
                                         RefusedStart{"tauDboth=1e-3", "two-colour sample"},
                                         RefusedStart{"Ngreen=1 crosstalk=1.5", "crosstalk"},
                                         RefusedStart{"Nboth=-1", "Nboth"},
                                         RefusedStart{"Ngreen=0 Nred=0", "needs molecules"},
                                         RefusedStart{"source=constant Nred=1", "source=diffusion"},
                                         RefusedStart{"Nboth=100 brightnessRed=1e7", "count rate"}),
                         [](const testing::TestParamInfo<RefusedStart>& info) { return identifier(info.param.text); });

// Samples whose molecules alone would keep the simulation busy for hours per
// second of measurement, whatever their photons.
INSTANTIATE_TEST_SUITE_P(MoleculeEvents, RefusedSettings,
                         testing::Values(RefusedStart{"N=1e4 tauD=1e-8 kappa=0.1 brightness=1e-300", "molecule events"},
                                         RefusedStart{"N=1e4 darkFraction=0.5 darkTime=1e-9 brightness=1 tauD=10",
                                                      "molecule events"}),
                         [](const testing::TestParamInfo<RefusedStart>& info) { return identifier(info.param.text); });

struct RefusedArguments {
    int kind, binTicks, variant;
};

std::string nameOf(const RefusedArguments& a) {
    auto number = [](int v) { return v < 0 ? "Minus" + std::to_string(-v) : std::to_string(v); };
    return "Kind" + number(a.kind) + "Bin" + number(a.binTicks) + "Variant" + number(a.variant);
}

void PrintTo(const RefusedArguments& a, std::ostream* os) { *os << nameOf(a); }

class RefusedStartArguments : public testing::TestWithParam<RefusedArguments> {};

TEST_P(RefusedStartArguments, MakeReadoutsFail) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize('A'), 1);
    testing::internal::CaptureStderr();
    dev.start(GetParam().kind, GetParam().binTicks, GetParam().variant, kQuickRun);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_FALSE(dev.read().ok);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedStartArguments,
                         testing::Values(RefusedArguments{2, 80, 1}, RefusedArguments{-1, 80, 1},
                                         RefusedArguments{0, 0, 1}, RefusedArguments{0, 65536, 1},
                                         RefusedArguments{1, 80, 2}),
                         [](const testing::TestParamInfo<RefusedArguments>& info) { return nameOf(info.param); });

TEST(DeviceLifecycle, ReadoutNeedsAnInitialisation) {
    VirtualDevice& dev = VirtualDevice::instance();
    dev.release();
    EXPECT_FALSE(dev.read().ok);
    EXPECT_EQ(dev.initialize('Z'), 0) << "unknown initialisation code";
    EXPECT_FALSE(dev.read().ok);
    ASSERT_EQ(dev.initialize('B'), 1);
    const DeviceReadout idle = dev.read();
    EXPECT_TRUE(idle.ok);
    EXPECT_TRUE(allZero(idle)) << "initialised but never started: zeros";
    dev.stop();  // nothing runs: harmless
    EXPECT_TRUE(allZero(dev.read()));
    ASSERT_EQ(dev.initialize('A'), 1);
    dev.start(0, 80, 1, kQuickRun);
    ASSERT_TRUE(dev.read().ok);
    dev.release();
    EXPECT_FALSE(dev.read().ok) << "after release";
}

TEST(DeviceLifecycle, ModeChangeWhileRunningDiscardsTheMeasurement) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize('A'), 1);
    dev.start(0, 80, 1, kQuickRun);
    ASSERT_FALSE(allZero(dev.read()));
    ASSERT_EQ(dev.initialize('C'), 1);  // no stop or release before, as the module does
    const DeviceReadout r = dev.read();
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(allZero(r));
}

std::vector<DeviceReadout> seededRun(const char* seed) {
    VirtualDevice& dev = VirtualDevice::instance();
    dev.initialize('B');
    dev.stop();
    dev.start(0, 40, 1, std::string("clock=virtual step=0.25 ") + seed);
    std::vector<DeviceReadout> reads;
    for (int i = 0; i < 3; ++i) {
        reads.push_back(dev.read());
    }
    return reads;
}

TEST(VirtualClock, SeededRunIsReproducibleToTheBit) {
    const std::vector<DeviceReadout> a = seededRun("seed=42"), b = seededRun("seed=42"), c = seededRun("seed=43");
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_TRUE(a[i].ok);
        EXPECT_FLOAT_EQ(a[i].scalar, 0.25f * static_cast<float>(i + 1)) << "each readout advances one step";
        EXPECT_TRUE(sameBytes(a[i], b[i])) << "readout " << i;
    }
    EXPECT_NE(a.back().numerator, c.back().numerator) << "another seed, other photons";
}

TEST(StopFreezesTheData, OnTheWallClock) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize('A'), 1);
    const auto started = std::chrono::steady_clock::now();
    dev.start(1, 80, 1, "source=constant rate=20000");  // keeps up also under the sanitizers
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    dev.stop();
    const double atStop = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const DeviceReadout first = dev.read();
    ASSERT_TRUE(first.ok);
    EXPECT_GE(first.scalar, 0.06f) << "measurement time follows the wall clock";
    EXPECT_LE(first.scalar, atStop + 1e-3);
    EXPECT_GT(first.numerator[0] + first.denomFirst[0], 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(sameBytes(first, dev.read()));
    EXPECT_TRUE(sameBytes(first, dev.read()));
}

TEST(StopFreezesTheData, OnTheVirtualClock) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize('C'), 1);
    dev.start(0, 80, 1, "seed=1 clock=virtual step=0.5");
    ASSERT_TRUE(dev.read().ok);
    const DeviceReadout running = dev.read();
    dev.stop();
    const DeviceReadout stopped = dev.read();
    EXPECT_TRUE(sameBytes(running, stopped)) << "a stop adds no measurement time";
    EXPECT_TRUE(sameBytes(stopped, dev.read()));
}

double histogramBins(const DeviceReadout& r) {
    double n = 0;
    for (std::size_t j = 0; j < kHistogramBins; ++j) {
        n += r.histogram[j];
    }
    return n;
}

TEST(Variant, ZeroContinuesAStoppedMeasurementOneStartsAfresh) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize('A'), 1);
    const char* text = "seed=8 clock=virtual step=0.5";
    dev.start(0, 80, 1, text);
    dev.read();
    ASSERT_FLOAT_EQ(dev.read().scalar, 1.0f);
    dev.stop();
    dev.start(0, 80, 0, "this text is not read when continuing");
    const DeviceReadout continued = dev.read();
    ASSERT_TRUE(continued.ok);
    EXPECT_FLOAT_EQ(continued.scalar, 1.5f);
    EXPECT_EQ(histogramBins(continued), 1.5 / 1e-6) << "1 us bins over the whole 1.5 s";

    dev.stop();
    dev.start(0, 160, 0, text);  // another bin time cannot continue
    EXPECT_FLOAT_EQ(dev.read().scalar, 0.5f);
    dev.stop();
    dev.start(0, 160, 1, text);
    EXPECT_FLOAT_EQ(dev.read().scalar, 0.5f);
}

}  // namespace
}  // namespace virtual_correlator_test
