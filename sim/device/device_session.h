// The virtual correlator behind its five entry points: the device's states,
// the start text, the measurement running in the background, and the
// messages a refused or doubtful start leaves for the user (message_file.h).
#pragma once

#include <cstdint>

#include "interface/vendor_contract.h"

namespace virtual_correlator {

std::uint8_t initializeDevice(int code);
std::uint8_t startDevice(int kind, int binTicks, int variant, const char* text);
// The data of a readout, or null when it fails. Valid until the next readout.
const ReadoutRecord* readDevice();
std::uint8_t stopDevice();
std::uint8_t freeDevice();

}  // namespace virtual_correlator
