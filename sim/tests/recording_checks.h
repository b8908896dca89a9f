// What the recording tests share: a start's readouts, and two runs' readouts
// compared to the bit.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "virtual_device.h"

namespace virtual_correlator_test {

// `count` readouts of a start of `text`, on the virtual clock unless it is
// `ownClock` (the text then gives its own).
inline std::vector<DeviceReadout> readouts(VirtualDevice& dev, const std::string& text, int count,
                                           bool ownClock = false) {
    dev.start(1, 80, 1, ownClock ? text : text + " clock=virtual step=0.25");
    std::vector<DeviceReadout> all;
    for (int i = 0; i < count; ++i) {
        all.push_back(dev.read());
    }
    dev.stop();
    return all;
}

inline void expectSameReadouts(const std::vector<DeviceReadout>& want, const std::vector<DeviceReadout>& got,
                               const std::string& what) {
    ASSERT_EQ(want.size(), got.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_TRUE(got[i].ok) << what << " readout " << i;
        EXPECT_EQ(want[i].scalar, got[i].scalar) << what << " readout " << i;
        EXPECT_EQ(want[i].numerator, got[i].numerator) << what << " readout " << i;
        EXPECT_EQ(want[i].lagWeight, got[i].lagWeight) << what << " readout " << i;
        EXPECT_EQ(want[i].denomFirst, got[i].denomFirst) << what << " readout " << i;
        EXPECT_EQ(want[i].denomSecond, got[i].denomSecond) << what << " readout " << i;
        EXPECT_EQ(want[i].traceFirst, got[i].traceFirst) << what << " readout " << i;
        EXPECT_EQ(want[i].traceSecond, got[i].traceSecond) << what << " readout " << i;
        EXPECT_EQ(want[i].histogram, got[i].histogram) << what << " readout " << i;
    }
}

}  // namespace virtual_correlator_test
