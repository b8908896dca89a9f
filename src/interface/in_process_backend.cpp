// The vendor library loaded into the module's own process, through the
// operating system's loader (platform.h).
#include "interface/platform.h"
#include "interface/vendor_backend.h"

namespace {

struct InProcessLibrary {
    void* handle;  // the loaded library, or null
    // All found while handle is set, all null otherwise.
    UsbInitializeEntry usbInitialize;
    UsbStartEntry usbStart;
    UsbUpdateRawdataEntry usbUpdateRawdata;
    UsbStopEntry usbStop;
    UsbFreeEntry usbFree;
};

InProcessLibrary library;

template <typename Entry>
Entry resolve(const char* name) {
    return reinterpret_cast<Entry>(resolveEntry(library.handle, name));
}

VendorOpenResult open(const char* path) {
    library.handle = openLibrary(path);
    if (library.handle == nullptr) {
        return {VendorOpening::kNotLoaded, nullptr};
    }
    // All five, even when one is missing.
    library.usbInitialize = resolve<UsbInitializeEntry>(kUsbInitializeName);
    library.usbStart = resolve<UsbStartEntry>(kUsbStartName);
    library.usbUpdateRawdata = resolve<UsbUpdateRawdataEntry>(kUsbUpdateRawdataName);
    library.usbStop = resolve<UsbStopEntry>(kUsbStopName);
    library.usbFree = resolve<UsbFreeEntry>(kUsbFreeName);
    if (library.usbInitialize == nullptr || library.usbStart == nullptr || library.usbUpdateRawdata == nullptr ||
        library.usbStop == nullptr || library.usbFree == nullptr) {
        return {VendorOpening::kEntriesMissing, nullptr};
    }
    return {VendorOpening::kOpened, nullptr};
}

void close() {
    if (library.handle != nullptr) {
        closeLibrary(library.handle);
    }
    library = InProcessLibrary{};
}

// A library in this process cannot be lost apart from the process.
VendorCallResult served(std::uint8_t result) { return {result, false, nullptr}; }

VendorCallResult usbInitialize(int initializationCode) { return served(library.usbInitialize(initializationCode)); }

VendorCallResult usbStart(int kind, int binTicks, int variant, const char* startText) {
    return served(library.usbStart(kind, binTicks, variant, startText));
}

VendorCallResult usbUpdateRawdata(ReadoutRecord* record) {
    return served(library.usbUpdateRawdata(&record->scalar, &record->traceLength, record->numerator, record->lagWeight,
                                           record->denomFirst, record->denomSecond, record->trace[0], record->trace[1],
                                           record->histogram[0], record->histogram[1]));
}

VendorCallResult usbStop() { return served(library.usbStop()); }

VendorCallResult usbFree() { return served(library.usbFree()); }

}  // namespace

const VendorBackend kInProcessBackend = {open, close, usbInitialize, usbStart, usbUpdateRawdata, usbStop, usbFree};
