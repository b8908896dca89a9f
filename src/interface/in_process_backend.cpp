// The vendor library loaded into the module's own process, through the
// operating system's loader (platform.h).
#include "interface/platform.h"
#include "interface/vendor_backend.h"
#include "interface/vendor_entries.h"

namespace {

struct InProcessLibrary {
    void* handle;  // the loaded library, or null
    // All found while handle is set, all null otherwise.
    VendorEntries entries;
};

InProcessLibrary library;

VendorOpenResult open(const char* path) {
    library.handle = openLibrary(path);
    if (library.handle == nullptr) {
        return {VendorOpening::kNotLoaded, nullptr};
    }
    library.entries = findVendorEntries(library.handle, resolveEntry);
    if (!hasEveryEntry(library.entries)) {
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

VendorCallResult usbInitialize(int initializationCode) {
    return served(library.entries.usbInitialize(initializationCode));
}

VendorCallResult usbStart(int kind, int binTicks, int variant, const char* startText) {
    return served(library.entries.usbStart(kind, binTicks, variant, startText));
}

VendorCallResult usbUpdateRawdata(ReadoutRecord* record) {
    return served(updateRawdataInto(library.entries, &record->scalar, &record->traceLength, record));
}

VendorCallResult usbStop() { return served(library.entries.usbStop()); }

VendorCallResult usbFree() { return served(library.entries.usbFree()); }

}  // namespace

const VendorBackend kInProcessBackend = {open, close, usbInitialize, usbStart, usbUpdateRawdata, usbStop, usbFree};
