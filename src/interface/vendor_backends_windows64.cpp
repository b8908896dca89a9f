// 64-bit Windows: a 64-bit Flex02-01DC.dll beside the module loads into the
// process. Otherwise the library is the vendor's 32-bit one, which a 64-bit
// process cannot load: korvane_helper32.exe, beside the module, loads it and
// calls it.
#include "interface/vendor_backend.h"

const VendorBackend* const kVendorBackends[] = {&kInProcessBackend, &kHelperBackend};
const int kVendorBackendCount = 2;
