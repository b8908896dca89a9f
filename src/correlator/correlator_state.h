// The one record that lives as long as the module is loaded.
#pragma once

#include <cstdint>

#include "interface/device_interface.h"

// Mode letters: 0 while the correlator is not initialised.
constexpr std::uint8_t kModeNone = 0;
constexpr std::uint8_t kModeSingle = 's';
constexpr std::uint8_t kModeDual = 'd';
constexpr std::uint8_t kModeQuad = 'q';

struct CorrelatorState {
    void* moduleHandle;     // the module itself, from its attach notification
    void* interfaceHandle;  // the loaded vendor library, or null
    // All bound while interfaceHandle is set, all null otherwise.
    UsbInitializeEntry usbInitialize;
    UsbStartEntry usbStart;
    UsbUpdateRawdataEntry usbUpdateRawdata;
    UsbStopEntry usbStop;
    UsbFreeEntry usbFree;
    // True while only input channel 1 carries data; set by every start.
    std::uint8_t singleChannel;
    // The mode in which _USBInitialize last succeeded, or kModeNone.
    std::uint8_t mode;
    // The histogram bin time in ticks of 12.5 ns, handed to every start.
    std::uint16_t binTicks;
};

extern CorrelatorState correlatorState;

// Ends the initialised state: _USBFree when a mode is set, then no mode.
void releaseCorrelator();
