/* The vendor contract read by a C compiler, as a library written in C would
 * read it: its declarations must agree with its entry-point types, and its
 * constants must be constant expressions. Compiled only, never run. */
#define KORVANE_VENDOR_IMPLEMENTATION
#include "interface/vendor_contract.h"

UsbInitializeEntry const kContractInitialize = &_USBInitialize;
UsbStartEntry const kContractStart = &_USBStart;
UsbUpdateRawdataEntry const kContractUpdateRawdata = &_USBUpdateRawdata;
UsbStopEntry const kContractStop = &_USBStop;
UsbFreeEntry const kContractFree = &_USBFree;

_Static_assert(sizeof kInterfaceFileName == 16, "the library's name with its terminator");
_Static_assert(kCorrelationCapacity == 2 * 624 && kLagWeightCapacity == 1120, "the correlation buffers");
_Static_assert(kTraceCapacity == 512 && kHistogramBins == 2048, "the trace and histogram buffers");
