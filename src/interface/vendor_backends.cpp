// Where the library loads into the module's process and nowhere else: POSIX
// and 32-bit Windows.
#include "interface/vendor_backend.h"

const VendorBackend* const kVendorBackends[] = {&kInProcessBackend};
const int kVendorBackendCount = 1;
