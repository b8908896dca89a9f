// The virtual correlator behind its five entry points: the device's states,
// the start text, the measurement running in the background, and the
// messages a refused or doubtful start leaves for the user.
#pragma once

#include <cstdint>

namespace virtual_correlator {

// The buffers of one readout, as the readout entry point receives them.
struct ReadoutTargets {
    float* scalar;
    uint16_t* traceLength;
    double* numerator;  // the capacities of the vendor contract
    double* lagWeight;
    double* denomFirst;
    double* denomSecond;
    float* traceFirst;
    float* traceSecond;
    double* histogramFirst;
    double* histogramSecond;
};

std::uint8_t initializeDevice(int code);
std::uint8_t startDevice(int kind, int binTicks, int variant, const char* text);
std::uint8_t readDevice(const ReadoutTargets& out);
std::uint8_t stopDevice();
std::uint8_t freeDevice();

// Where the messages of the latest start go besides the standard error
// stream, which a MATLAB window on Windows does not show: a text file in the
// temporary folder (MATLAB's tempdir), rewritten at every start, or the file
// the environment variable VIRTUAL_CORRELATOR_MESSAGE_FILE names.
const char* messageFileName();

}  // namespace virtual_correlator
