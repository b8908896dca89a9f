// The vendor library's five entry points found by name, and the readout call
// with the record unpacked into its ten pointers: one piece of code for the
// module's in-process back-end and for the 32-bit helper.
#pragma once

#include <cstdint>

#include "interface/vendor_contract.h"

struct VendorEntries {
    UsbInitializeEntry usbInitialize;
    UsbStartEntry usbStart;
    UsbUpdateRawdataEntry usbUpdateRawdata;
    UsbStopEntry usbStop;
    UsbFreeEntry usbFree;
};

// The system's lookup of an exported name in a loaded library: null where
// there is none.
using EntryLookup = void* (*)(void* library, const char* name);

// All five looked up, even when one is missing; null where missing.
VendorEntries findVendorEntries(void* library, EntryLookup lookup);

bool hasEveryEntry(const VendorEntries& entries);

// _USBUpdateRawdata of `entries` into `record`'s buffers. The scalar and the
// trace length go in and come back through `scalar` and `traceLength`, which
// may be record's own fields. (The entries, not the entry: 32-bit GCC mangles
// a parameter of the entry's cdecl type differently in different files.)
std::uint8_t updateRawdataInto(const VendorEntries& entries, float* scalar, std::uint16_t* traceLength,
                               ReadoutRecord* record);
