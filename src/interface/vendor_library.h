// The vendor library, owned by this layer: finding it in the module's folder,
// binding it through the first back-end that opens it (vendor_backend.h),
// calling its five entry points, and unbinding it. Every call into the library
// goes through the wrappers below, which reset the floating-point unit right
// after the library returns and unbind the library when its back-end is lost.
#pragma once

#include <cstdint>

#include "interface/vendor_contract.h"

// The module's attach notification: records the module's own handle, from
// which the library's folder is found. Always reports success.
bool moduleAttach(void* module, bool processAttach);

// Binds the library unless it is bound. Returns only when it is; otherwise
// ends the call with a message, the library unloaded again.
void bindVendorLibrary();

// Unloads the library if it is bound.
void unbindVendorLibrary();

bool vendorLibraryBound();

// The five entry points; each resets the floating-point unit on return. The
// library must be bound. When the back-end is lost during a call, the library
// is unbound and the call ends with the back-end's message; _USBFree, which
// also runs from the exit handler, then only unbinds.
std::uint8_t callUsbInitialize(int initializationCode);
void callUsbStart(int kind, int binTicks, int variant, const char* startText);
// The library writes into record's ten parts.
std::uint8_t callUsbUpdateRawdata(ReadoutRecord* record);
void callUsbStop();
void callUsbFree();
