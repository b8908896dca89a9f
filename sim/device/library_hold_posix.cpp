#include "library_hold.hpp"
#include "live_measurement.hpp"

namespace virtual_correlator {

void* holdOwnLibrary() { return nullptr; }

void releaseOwnLibrary(void*) {}

bool endMeasurementAtUnload(LiveMeasurement& measurement) {
    measurement.stop();
    return true;
}

}  // namespace virtual_correlator
