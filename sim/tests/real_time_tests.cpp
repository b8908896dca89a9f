// The measurement runs on the library's threads: a readout returns at once
// whatever the rate, a stop freezes the data at once, and a machine that
// cannot keep up lets the measurement time fall behind the wall clock, and
// says so in the scalar. Times are judged loosely: the benchmark measures them
// properly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "virtual_device.h"

namespace virtual_correlator_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSlowdown = kTimingSlowdown;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Timed {
    DeviceReadout readout;
    double seconds;
};

Timed timedRead(VirtualDevice& dev) {
    const auto t0 = Clock::now();
    Timed t{dev.read(), 0};
    t.seconds = secondsSince(t0);
    return t;
}

TEST(RealTime, ReadoutsReturnAtOnceAtTenMegahertzPerDetector) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize('B'), 1);
    const auto started = Clock::now();
    dev.start(1, 80, 1, "source=constant rate=1e7");
    std::vector<double> seconds;
    float previous = 0;
    // On, until the measurement has got going (at once, but for slow builds).
    while (secondsSince(started) < 0.4 || (previous == 0 && secondsSince(started) < 0.4 * kSlowdown)) {
        const Timed t = timedRead(dev);
        ASSERT_TRUE(t.readout.ok);
        seconds.push_back(t.seconds);
        EXPECT_GE(t.readout.scalar, previous) << "measurement time never runs backwards";
        EXPECT_LE(t.readout.scalar, secondsSince(started) + 1e-3) << "nor ahead of the wall clock";
        previous = t.readout.scalar;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    dev.stop();
    std::sort(seconds.begin(), seconds.end());
    EXPECT_LT(seconds[seconds.size() / 2], 1e-3 * kSlowdown) << "median readout";
    EXPECT_LT(seconds.back(), 50e-3 * kSlowdown) << "slowest readout";
    EXPECT_GT(previous, 0) << "the measurement went on meanwhile";
}

TEST(RealTime, StopFreezesAtOnceWhileTheThreadsAreBusy) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize('A'), 1);
    const auto started = Clock::now();
    dev.start(1, 80, 1, "source=constant rate=1e7");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto stopping = Clock::now();
    dev.stop();
    EXPECT_LT(secondsSince(stopping), 0.25 * kSlowdown) << "the stop waited for the work";
    const double atStop = secondsSince(started);
    const DeviceReadout frozen = dev.read();
    ASSERT_TRUE(frozen.ok);
    EXPECT_LE(frozen.scalar, atStop);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const DeviceReadout again = dev.read();
    EXPECT_EQ(again.scalar, frozen.scalar);
    EXPECT_EQ(again.numerator, frozen.numerator);
    EXPECT_EQ(again.histogram, frozen.histogram);
}

TEST(RealTime, AMachineThatCannotKeepUpFallsBehindHonestly) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize('B'), 1);
    const auto started = Clock::now();
    // Far more than one thread correlates in real time.
    dev.start(1, 80, 1, "source=constant rate=1e8 threads=1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Timed t = timedRead(dev);
    const double wall = secondsSince(started);
    ASSERT_TRUE(t.readout.ok);
    EXPECT_LT(t.readout.scalar, 0.5 * wall) << "the scalar is the time measured, not the time passed";
    EXPECT_LT(t.seconds, 50e-3 * kSlowdown) << "readouts stay fast";
    const auto stopping = Clock::now();
    dev.stop();
    EXPECT_LT(secondsSince(stopping), 0.5 * kSlowdown) << "nothing piled up to be worked off before the stop";
}

TEST(RealTime, FastPaceRunsAheadOfTheWallClock) {
    VirtualDevice& dev = VirtualDevice::instance();
    ASSERT_EQ(dev.initialize('A'), 1);
    const auto started = Clock::now();
    dev.start(0, 80, 1, "source=constant rate=1000 pace=fast");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const DeviceReadout r = dev.read();
    ASSERT_TRUE(r.ok);
    EXPECT_GT(r.scalar, 2 * secondsSince(started));
    dev.release();
}

}  // namespace
}  // namespace virtual_correlator_test
