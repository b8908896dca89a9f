// Loads the built Flex02-01DC.dll and calls its five entry points the way the
// module does, so the tests see exactly what korvane sees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace virtual_correlator_test {

struct Readout {
    bool ok = false;
    float scalar = -1.0f;
    unsigned short traceLength = 0xFFFF;
    std::vector<double> numerator = std::vector<double>(1248);
    std::vector<double> lagWeight = std::vector<double>(1120);
    std::vector<double> denomFirst = std::vector<double>(1248);
    std::vector<double> denomSecond = std::vector<double>(1248);
    std::vector<float> traceFirst = std::vector<float>(512);
    std::vector<float> traceSecond = std::vector<float>(512);
    std::vector<double> histogram = std::vector<double>(4096);  // channel 1, then channel 2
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
    Readout read();
    void stop() { stop_(); }
    void release() { free_(); }

private:
    VirtualDevice();
    unsigned char (*init_)(int) = nullptr;
    unsigned char (*start_)(int, int, int, const char*) = nullptr;
    unsigned char (*update_)(float*, unsigned short*, double*, double*, double*, double*, float*, float*,
                             double*, double*) = nullptr;
    unsigned char (*stop_)() = nullptr;
    unsigned char (*free_)() = nullptr;
};

}  // namespace virtual_correlator_test
