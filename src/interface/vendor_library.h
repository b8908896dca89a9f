// The vendor library, owned by this layer: loading it from the module's
// folder, binding its five entry points all or none, calling them, and
// unloading it. Every call into the library goes through the wrappers below,
// which reset the floating-point unit right after the library returns.
#pragma once

#include <cstdint>

#include "interface/vendor_contract.h"

struct VendorLibrary {
    void* handle;  // the loaded library, or null
    // All bound while handle is set, all null otherwise.
    UsbInitializeEntry usbInitialize;
    UsbStartEntry usbStart;
    UsbUpdateRawdataEntry usbUpdateRawdata;
    UsbStopEntry usbStop;
    UsbFreeEntry usbFree;
};

extern VendorLibrary vendorLibrary;

// The module's attach notification: records the module's own handle, from
// which the library's folder is found. Always reports success.
bool moduleAttach(void* module, bool processAttach);

// Binds the library unless it is bound. Returns only when it is; otherwise
// ends the call with a message, the library unloaded again.
void bindVendorLibrary();

// Unloads the library if it is loaded; all five entry points become null.
void unbindVendorLibrary();

// The five entry points; each resets the floating-point unit on return. The
// library must be bound.
std::uint8_t callUsbInitialize(int initializationCode);
void callUsbStart(int kind, int binTicks, int variant, const char* startText);
// The library writes into record's ten parts.
std::uint8_t callUsbUpdateRawdata(ReadoutRecord* record);
void callUsbStop();
void callUsbFree();
