#include <windows.h>

#include "library_hold.h"
#include "live_measurement.h"

namespace virtual_correlator {

void* holdOwnLibrary() {
    HMODULE self = nullptr;
    // Counts one more reference to the module holding this function.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<const void*>(&holdOwnLibrary)), &self)) {
        return nullptr;
    }
    return self;
}

void releaseOwnLibrary(void* hold) {
    // Called from an entry point the host calls: the host holds its own
    // reference, so this never unloads the code it runs in.
    if (hold) {
        FreeLibrary(static_cast<HMODULE>(hold));
    }
}

bool endMeasurementAtUnload(LiveMeasurement& measurement) {
    measurement.abandon();
    return false;
}

}  // namespace virtual_correlator
