// Loads the built Flex02-01DC.dll and calls its five entry points the way the
// module does, so the tests see exactly what korvane sees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interface/vendor_contract.h"

namespace virtual_correlator_test {

// Builds under the sanitizers run the library's threads many times slower:
// what a test allows for the time a readout or a stop takes, or for the
// measurement to get going, grows by this factor there.
#if defined(VIRTUAL_CORRELATOR_SLOW_BUILD)
constexpr double kTimingSlowdown = 40;
#else
constexpr double kTimingSlowdown = 1;
#endif

// What one readout of the device gave, copied out of the vendor record's buffers.
struct DeviceReadout {
    bool ok = false;
    float scalar = -1.0f;
    uint16_t traceLength = 0xFFFF;
    std::vector<double> numerator = std::vector<double>(kCorrelationCapacity);
    std::vector<double> lagWeight = std::vector<double>(kLagWeightCapacity);
    std::vector<double> denomFirst = std::vector<double>(kCorrelationCapacity);
    std::vector<double> denomSecond = std::vector<double>(kCorrelationCapacity);
    std::vector<float> traceFirst = std::vector<float>(kTraceCapacity);
    std::vector<float> traceSecond = std::vector<float>(kTraceCapacity);
    std::vector<double> histogram = std::vector<double>(2 * kHistogramBins);  // channel 1, then channel 2
};

// The library is loaded once per process and stays loaded, as in the host.
class VirtualDevice {
  public:
    static VirtualDevice& instance();

    unsigned char initialize(int code) { return init_(code); }
    void start(int kind, int binTicks, int variant, const char* text) { start_(kind, binTicks, variant, text); }
    void start(int kind, int binTicks, int variant, const std::string& text) {
        start(kind, binTicks, variant, text.c_str());
    }
    DeviceReadout read();
    void stop() { stop_(); }
    void release() { free_(); }
    // The file the library writes its messages to: this process's own.
    const std::string& messageFile() const { return messageFile_; }

  private:
    VirtualDevice();
    ~VirtualDevice();
    std::string messageFile_;
    UsbInitializeEntry init_ = nullptr;
    UsbStartEntry start_ = nullptr;
    UsbUpdateRawdataEntry update_ = nullptr;
    UsbStopEntry stop_ = nullptr;
    UsbFreeEntry free_ = nullptr;
};

}  // namespace virtual_correlator_test
