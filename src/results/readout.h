// One readout of the correlator.
#pragma once

#include "correlator/modes.h"
#include "interface/vendor_contract.h"

// What a readout yields: the mode its data are laid out in, and the data, in
// static storage so that a readout allocates nothing. Valid until the next
// readout.
struct Readout {
    const CorrelatorMode& mode;
    const ReadoutRecord& record;
};

// Reads the correlator's current data, or ends the call with a message.
Readout readCorrelator();
