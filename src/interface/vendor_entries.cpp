#include "interface/vendor_entries.h"

namespace {

template <typename Entry>
Entry find(void* library, EntryLookup lookup, const char* name) {
    return reinterpret_cast<Entry>(lookup(library, name));
}

}  // namespace

VendorEntries findVendorEntries(void* library, EntryLookup lookup) {
    VendorEntries entries;
    entries.usbInitialize = find<UsbInitializeEntry>(library, lookup, kUsbInitializeName);
    entries.usbStart = find<UsbStartEntry>(library, lookup, kUsbStartName);
    entries.usbUpdateRawdata = find<UsbUpdateRawdataEntry>(library, lookup, kUsbUpdateRawdataName);
    entries.usbStop = find<UsbStopEntry>(library, lookup, kUsbStopName);
    entries.usbFree = find<UsbFreeEntry>(library, lookup, kUsbFreeName);
    return entries;
}

bool hasEveryEntry(const VendorEntries& entries) {
    return entries.usbInitialize != nullptr && entries.usbStart != nullptr && entries.usbUpdateRawdata != nullptr &&
           entries.usbStop != nullptr && entries.usbFree != nullptr;
}

std::uint8_t updateRawdataInto(const VendorEntries& entries, float* scalar, std::uint16_t* traceLength,
                               ReadoutRecord* record) {
    return entries.usbUpdateRawdata(scalar, traceLength, record->numerator, record->lagWeight, record->denomFirst,
                                    record->denomSecond, record->trace[0], record->trace[1], record->histogram[0],
                                    record->histogram[1]);
}
