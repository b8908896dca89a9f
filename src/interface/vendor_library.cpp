#include "interface/vendor_library.h"

#include <cstring>

#include "host/host.h"
#include "host/messages.h"
#include "interface/fpu_reset.h"
#include "interface/platform.h"
#include "interface/vendor_backend.h"

namespace {

struct VendorLibrary {
    const VendorBackend* backend;  // the back-end that opened the library, or null
};

VendorLibrary vendorLibrary = {nullptr};

void* ownModuleHandle = nullptr;

// The own path, then the library's name in place of the module's file name.
// 516 characters is the scratch the module has always used; a path that
// fills it is refused (below), so the figure is part of what users see.
constexpr int kPathCapacity = 516;
char pathScratch[kPathCapacity + sizeof kInterfaceFileName];

// The library in the module's folder, or its bare name when the module's path
// names no folder. Null when the path was cut short: its folder part cannot be
// trusted.
const char* interfacePath() {
    int length = readOwnModulePath(ownModuleHandle, pathScratch, kPathCapacity);
    if (length >= kPathCapacity) {
        return nullptr;
    }
    while (length > 0 && !isFolderSeparator(pathScratch[length - 1])) {
        --length;
    }
    if (length == 0) {
        return kInterfaceFileName;
    }
    std::memcpy(pathScratch + length, kInterfaceFileName, sizeof kInterfaceFileName);
    return pathScratch;
}

// Resets the unit after a call and hands on its result; a lost back-end
// unbinds the library and ends the call.
std::uint8_t finishCall(const VendorCallResult& call) {
    resetFpu();
    if (call.lost) {
        unbindVendorLibrary();
        raiseError(call.message);
    }
    return call.result;
}

}  // namespace

bool moduleAttach(void* module, bool processAttach) {
    if (processAttach) {
        ownModuleHandle = module;
    }
    return true;
}

void bindVendorLibrary() {
    if (vendorLibrary.backend != nullptr) {
        return;
    }
    const char* path = interfacePath();
    const VendorBackend* backend = nullptr;
    VendorOpenResult opened = {VendorOpening::kNotLoaded, nullptr};
    for (int i = 0; path != nullptr && i < kVendorBackendCount && opened.opening == VendorOpening::kNotLoaded; ++i) {
        backend = kVendorBackends[i];
        opened = backend->open(path);
    }
    // Loading ran the library's own start-up code, which may leave the unit
    // disturbed as its entry points may.
    resetFpu();
    switch (opened.opening) {
        case VendorOpening::kOpened: vendorLibrary.backend = backend; return;
        case VendorOpening::kNotLoaded: raiseError(kMessageInterfaceNotLoaded);
        case VendorOpening::kEntriesMissing: backend->close(); raiseError(kMessageFunctionsMissing);
        case VendorOpening::kFailed: raiseError(opened.message);
    }
}

void unbindVendorLibrary() {
    if (vendorLibrary.backend != nullptr) {
        vendorLibrary.backend->close();
    }
    vendorLibrary.backend = nullptr;
}

bool vendorLibraryBound() { return vendorLibrary.backend != nullptr; }

std::uint8_t callUsbInitialize(int initializationCode) {
    return finishCall(vendorLibrary.backend->usbInitialize(initializationCode));
}

void callUsbStart(int kind, int binTicks, int variant, const char* startText) {
    finishCall(vendorLibrary.backend->usbStart(kind, binTicks, variant, startText));
}

std::uint8_t callUsbUpdateRawdata(ReadoutRecord* record) {
    return finishCall(vendorLibrary.backend->usbUpdateRawdata(record));
}

void callUsbStop() { finishCall(vendorLibrary.backend->usbStop()); }

void callUsbFree() {
    const VendorCallResult call = vendorLibrary.backend->usbFree();
    resetFpu();
    if (call.lost) {
        unbindVendorLibrary();
    }
}
