// How the measurement threads and the library's own unloading fit together,
// one file per platform.
//
// Windows: a thread must never be waited for while the loader lock is held
// (in DllMain, where the library's static objects are destroyed). So while
// measurement threads run they hold a reference to the library: a host that
// frees the library mid-measurement leaves it loaded, with its threads, until
// the process ends; the threads end in _USBStop and _USBFree. At process exit
// Windows has already ended every thread, and the measurement is let go.
//
// POSIX: unloading runs the static destructors on the unloading thread with
// no lock that a thread needs to end, so the measurement is stopped there and
// its threads joined before the code goes away.
#pragma once

namespace virtual_correlator {

class LiveMeasurement;

// A reference that keeps the library loaded; null where none is needed.
void* holdOwnLibrary();
void releaseOwnLibrary(void* hold);

// At unloading or process exit with a measurement still running. True when
// its threads have ended and it may be destroyed; false when they were let go.
bool endMeasurementAtUnload(LiveMeasurement& measurement);

}  // namespace virtual_correlator
