// The module's own state that lives as long as the module is loaded, and the
// lifetime of the correlator with the vendor library under it.
#pragma once

#include <cstdint>

#include "correlator/modes.h"

struct CorrelatorState {
    // True while only input channel 1 carries data; set by every start.
    std::uint8_t singleChannel;
    // The letter of the mode in which _USBInitialize last succeeded, or
    // kModeNone.
    std::uint8_t mode;
    // The histogram bin time in ticks of 12.5 ns, handed to every start.
    std::uint16_t binTicks;
};

extern CorrelatorState correlatorState;

// Registers unloadInterface as the exit handler, then binds the vendor
// library if it is not bound yet. Returns only when it is bound; otherwise
// ends the call with a message.
void loadInterface();

// The exit handler: releases the correlator, then unloads the library.
void unloadInterface();

// Ends the initialised state: _USBFree when a mode is set, then no mode.
void releaseCorrelator();
