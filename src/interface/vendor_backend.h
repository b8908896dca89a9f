// A back-end through which the module reaches the vendor library: the library
// loaded into the module's own process, or, for the vendor's 32-bit library
// beside a 64-bit module, served by korvane_helper32.exe. vendor_library.cpp
// tries this build's back-ends in order when it binds the library, calls only
// through the one that opened it, and unbinds it when a call reports it lost.
#pragma once

#include <cstdint>

#include "interface/vendor_contract.h"

// How opening the library through a back-end ended.
enum class VendorOpening {
    kOpened,          // the library is loaded and all five entry points are there
    kNotLoaded,       // no library this back-end can load: the next one may try
    kEntriesMissing,  // loaded without all five entry points: close() lets it go
    kFailed,          // the back-end itself failed (it could not start): see message
};

struct VendorOpenResult {
    VendorOpening opening;
    const char* message;  // failed: what to tell the user, in the back-end's storage
};

// What one call through a back-end returned.
struct VendorCallResult {
    std::uint8_t result;  // the entry point's result byte
    // The back-end is gone and the library's state with it (the helper process
    // failed): message says what happened. The back-end has let go of
    // everything it held; the module unbinds the library.
    bool lost;
    const char* message;
};

// One back-end: open and close, and the five entry points. The calls run only
// between a successful open and the next close.
struct VendorBackend {
    // path: the library beside the module, or its bare name when the module's
    // path names no folder.
    VendorOpenResult (*open)(const char* path);
    void (*close)();
    VendorCallResult (*usbInitialize)(int initializationCode);
    VendorCallResult (*usbStart)(int kind, int binTicks, int variant, const char* startText);
    VendorCallResult (*usbUpdateRawdata)(ReadoutRecord* record);
    VendorCallResult (*usbStop)();
    VendorCallResult (*usbFree)();
};

// The library loaded into this process (in_process_backend.cpp).
extern const VendorBackend kInProcessBackend;
// 64-bit Windows: the library in korvane_helper32.exe (bridge_backend_windows64.cpp).
extern const VendorBackend kHelperBackend;

// This build's back-ends in the order they are tried: vendor_backends.cpp, or
// on 64-bit Windows vendor_backends_windows64.cpp.
extern const VendorBackend* const kVendorBackends[];
extern const int kVendorBackendCount;
