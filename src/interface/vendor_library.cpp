#include "interface/vendor_library.h"

#include <cstring>

#include "host/host.h"
#include "host/messages.h"
#include "interface/fpu_reset.h"
#include "interface/platform.h"

VendorLibrary vendorLibrary = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

namespace {

void* ownModuleHandle = nullptr;

// The own path, then the library's name in place of the module's file name.
// 516 characters is the scratch the module has always used; a path that
// fills it is refused (below), so the figure is part of what users see.
constexpr int kPathCapacity = 516;
char pathScratch[kPathCapacity + sizeof kInterfaceFileName];

// Loads the library from the module's folder, or by its bare name when the
// module's path names no folder. Null when it does not load.
void* openInterfaceLibrary() {
    int length = readOwnModulePath(ownModuleHandle, pathScratch, kPathCapacity);
    if (length >= kPathCapacity) {
        // The path was cut short: its folder part cannot be trusted.
        return nullptr;
    }
    while (length > 0 && !isFolderSeparator(pathScratch[length - 1])) {
        --length;
    }
    if (length == 0) {
        return openLibrary(kInterfaceFileName);
    }
    std::memcpy(pathScratch + length, kInterfaceFileName, sizeof kInterfaceFileName);
    return openLibrary(pathScratch);
}

template <typename Entry>
Entry resolve(void* library, const char* name) {
    return reinterpret_cast<Entry>(resolveEntry(library, name));
}

}  // namespace

bool moduleAttach(void* module, bool processAttach) {
    if (processAttach) {
        ownModuleHandle = module;
    }
    return true;
}

void bindVendorLibrary() {
    VendorLibrary& library = vendorLibrary;
    if (library.handle != nullptr) {
        return;
    }
    library.handle = openInterfaceLibrary();
    if (library.handle != nullptr) {
        // All five, even when one is missing.
        library.usbInitialize = resolve<UsbInitializeEntry>(library.handle, kUsbInitializeName);
        library.usbStart = resolve<UsbStartEntry>(library.handle, kUsbStartName);
        library.usbUpdateRawdata = resolve<UsbUpdateRawdataEntry>(library.handle, kUsbUpdateRawdataName);
        library.usbStop = resolve<UsbStopEntry>(library.handle, kUsbStopName);
        library.usbFree = resolve<UsbFreeEntry>(library.handle, kUsbFreeName);
    }
    // Loading ran the library's own start-up code, which may leave the unit
    // disturbed as its entry points may.
    resetFpu();
    if (library.handle == nullptr) {
        raiseError(kMessageInterfaceNotLoaded);
    }
    if (library.usbInitialize == nullptr || library.usbStart == nullptr || library.usbUpdateRawdata == nullptr ||
        library.usbStop == nullptr || library.usbFree == nullptr) {
        unbindVendorLibrary();
        raiseError(kMessageFunctionsMissing);
    }
}

void unbindVendorLibrary() {
    VendorLibrary& library = vendorLibrary;
    if (library.handle != nullptr) {
        closeLibrary(library.handle);
    }
    library = VendorLibrary{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

std::uint8_t callUsbInitialize(int initializationCode) {
    const std::uint8_t result = vendorLibrary.usbInitialize(initializationCode);
    resetFpu();
    return result;
}

void callUsbStart(int kind, int binTicks, int variant, const char* startText) {
    vendorLibrary.usbStart(kind, binTicks, variant, startText);
    resetFpu();
}

std::uint8_t callUsbUpdateRawdata(ReadoutRecord* record) {
    const std::uint8_t result = vendorLibrary.usbUpdateRawdata(
        &record->scalar, &record->traceLength, record->numerator, record->lagWeight, record->denomFirst,
        record->denomSecond, record->trace[0], record->trace[1], record->histogram[0], record->histogram[1]);
    resetFpu();
    return result;
}

void callUsbStop() {
    vendorLibrary.usbStop();
    resetFpu();
}

void callUsbFree() {
    vendorLibrary.usbFree();
    resetFpu();
}
