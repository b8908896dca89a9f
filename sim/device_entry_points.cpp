// The five entry points of the correlator's interface library, backed by a
// simulated sample. Every call runs to completion on the caller's thread: the
// measurement is simulated up to the current measurement time during readout.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "measurement.hpp"

// Windows exports by virtual_correlator.def. Defined as extern "C", each
// definition must match the contract's declaration or not compile.
#if !defined(_WIN32)
#define KORVANE_VENDOR_EXPORT __attribute__((visibility("default")))
#endif
#define KORVANE_VENDOR_IMPLEMENTATION
#include "interface/vendor_contract.h"

using namespace virtual_correlator;

namespace {

using Clock = std::chrono::steady_clock;

enum class DeviceState {
    released,  // no successful initialisation: readouts fail
    idle,      // initialised, nothing started: readouts succeed with zeros
    running,
    stopped,   // data frozen at the stop time
    refused,   // the last start was invalid: readouts fail until a valid start
};

struct Device {
    DeviceState state = DeviceState::released;
    const DeviceLayout* layout = nullptr;
    SampleSettings settings;
    std::unique_ptr<Measurement> measurement;
    Clock::time_point segmentStart;  // wall clock: when the running stretch began
    std::int64_t segmentBase = 0;    // measurement time at that moment, 1.5625 ns bins
    std::int64_t stopTime = 0;
};

Device device;

std::int64_t wallFineSince(Clock::time_point start) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    return static_cast<std::int64_t>(ns) * 16 / 25;  // 0.64 bins per ns
}

std::int64_t currentMeasurementTime() {
    return device.segmentBase + wallFineSince(device.segmentStart);
}

void refuse(const std::string& reason) {
    std::fprintf(stderr, "virtual correlator: nothing started: %s\n", reason.c_str());
    std::fflush(stderr);
    device.measurement.reset();
    device.state = DeviceState::refused;
}

std::uint64_t unseededSeed() {
    static std::uint64_t calls = 0;
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<std::uint64_t>(now) ^ (++calls * 0x9E3779B97F4A7C15ull);
}

}  // namespace

extern "C" uint8_t KORVANE_CDECL _USBInitialize(int code) {
    device.measurement.reset();
    device.layout = modeOfInitializationCode(code);
    if (device.layout == nullptr) {
        device.state = DeviceState::released;
        return 0;
    }
    device.state = DeviceState::idle;
    return 1;
}

extern "C" uint8_t KORVANE_CDECL _USBStart(int kind, int binTicks, int variant, const char* text) {
    try {
        if (device.state == DeviceState::released) {
            std::fprintf(stderr, "virtual correlator: nothing started: not initialised\n");
            return 0;
        }
        if (kind != 0 && kind != 1) {
            refuse("the kind must be 0 (auto) or 1 (cross), not " + std::to_string(kind));
            return 0;
        }
        if (binTicks < 1 || binTicks > 65535) {
            refuse("the bin time must be 1 to 65535 ticks, not " + std::to_string(binTicks));
            return 0;
        }
        if (variant != 0 && variant != 1) {
            refuse("the variant must be 0 (continue) or 1 (new), not " + std::to_string(variant));
            return 0;
        }
        // Variant 0 continues a stopped measurement of the same kind and bin time.
        if (variant == 0 && device.state == DeviceState::stopped && device.measurement &&
            device.measurement->kind() == kind && device.measurement->binTicks() == binTicks) {
            device.measurement->runUntil(device.stopTime);
            device.segmentBase = device.stopTime;
            device.segmentStart = Clock::now();
            device.state = DeviceState::running;
            return 1;
        }
        SampleSettings settings;
        const std::string problem = parseSampleSettings(text, settings);
        if (!problem.empty()) {
            refuse(problem);
            return 0;
        }
        const std::uint64_t seed = settings.seedGiven ? settings.seed : unseededSeed();
        device.measurement.reset();
        device.measurement = std::make_unique<Measurement>(*device.layout, kind, binTicks, settings, seed);
        device.settings = settings;
        device.segmentBase = 0;
        device.segmentStart = Clock::now();
        device.state = DeviceState::running;
        return 1;
    } catch (const std::exception& e) {
        refuse(e.what());
        return 0;
    }
}

extern "C" uint8_t KORVANE_CDECL _USBUpdateRawdata(float* scalar, uint16_t* traceLength, double* numerator,
                                       double* lagWeight, double* denomFirst, double* denomSecond,
                                       float* traceFirst, float* traceSecond, double* histogramFirst,
                                       double* histogramSecond) {
    if (!scalar || !traceLength || !numerator || !lagWeight || !denomFirst || !denomSecond ||
        !traceFirst || !traceSecond || !histogramFirst || !histogramSecond)
        return 0;
    const ReadoutTargets out{numerator, lagWeight, denomFirst, denomSecond,
                             traceFirst, traceSecond, histogramFirst, histogramSecond};
    try {
        switch (device.state) {
            case DeviceState::released:
            case DeviceState::refused:
                return 0;
            case DeviceState::idle:
                clearReadout(out);
                *scalar = 0.0f;
                *traceLength = 0;
                return 1;
            case DeviceState::running:
                if (device.settings.clock == ClockKind::virtualSteps)
                    device.measurement->runUntil(device.measurement->fineTime() +
                                                 std::llround(device.settings.step * fineBinsPerSecond));
                else
                    device.measurement->runUntil(currentMeasurementTime());
                break;
            case DeviceState::stopped:
                device.measurement->runUntil(device.stopTime);
                break;
        }
        *traceLength = static_cast<uint16_t>(device.measurement->read(out));
        *scalar = static_cast<float>(static_cast<double>(device.measurement->fineTime()) / fineBinsPerSecond);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "virtual correlator: readout failed: %s\n", e.what());
        return 0;
    }
}

extern "C" uint8_t KORVANE_CDECL _USBStop(void) {
    if (device.state == DeviceState::running) {
        // The wall clock stops now; the simulation catches up at the next readout.
        device.stopTime = device.settings.clock == ClockKind::virtualSteps
                              ? device.measurement->fineTime()
                              : currentMeasurementTime();
        device.state = DeviceState::stopped;
    }
    return 1;
}

extern "C" uint8_t KORVANE_CDECL _USBFree(void) {
    device.measurement.reset();
    device.state = DeviceState::released;
    return 1;
}
