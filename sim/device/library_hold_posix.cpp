/*
 * Takes no reference to the library; at unload a running measurement is stopped, then may be
 * destroyed.
 */
#include "library_hold.h"
#include "live_measurement.h"

namespace virtual_correlator {

void* holdOwnLibrary() { return nullptr; }

void releaseOwnLibrary(void*) {}

bool endMeasurementAtUnload(LiveMeasurement& measurement) {
    measurement.stop();
    return true;
}

}  // namespace virtual_correlator
