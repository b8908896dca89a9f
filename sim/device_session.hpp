// The virtual correlator behind its five entry points: the device's states,
// the start text, the measurement running in the background, and the
// messages a refused or doubtful start leaves for the user.
#pragma once

namespace virtual_correlator {

// The buffers of one readout, as the readout entry point receives them.
struct ReadoutTargets {
    float* scalar;
    unsigned short* traceLength;
    double* numerator;        // 1248
    double* lagWeight;        // 1120
    double* denomFirst;       // 1248
    double* denomSecond;      // 1248
    float* traceFirst;        // 512
    float* traceSecond;       // 512
    double* histogramFirst;   // 2048
    double* histogramSecond;  // 2048
};

unsigned char initializeDevice(int code);
unsigned char startDevice(int kind, int binTicks, int variant, const char* text);
unsigned char readDevice(const ReadoutTargets& out);
unsigned char stopDevice();
unsigned char freeDevice();

// Where the messages of the latest start go besides the standard error
// stream, which a MATLAB window on Windows does not show: a text file in the
// temporary folder (MATLAB's tempdir), rewritten at every start.
const char* messageFileName();

}  // namespace virtual_correlator
