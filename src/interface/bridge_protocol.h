// What the 64-bit module and korvane_helper32.exe say to each other.
//
// The helper is a 32-bit program that loads the 32-bit vendor library and
// calls its five entry points for a 64-bit module, which cannot load that
// library itself. The module creates a byte-mode named pipe (one instance,
// local clients only) and a section for the readout data, starts the helper
// with the pipe's name and its own process id, and waits for it to connect.
// Then, over the pipe:
//
//   module -> helper   Hello      arguments: protocol version, the section's
//                                 handle (duplicated into the helper)
//   helper -> module   Greeting   arguments: protocol version, Windows error
//                                 of loading the library (0 when loaded), the
//                                 mask of entry points found
//   module -> helper   a call     Initialize, Start (+ the start text),
//                                 UpdateRawdata (the data in the section),
//                                 Stop, Free; each answered by one Reply
//   module -> helper   Quit       no answer: the helper unloads the library
//                                 and exits
//
// When the pipe breaks without a Quit (the module's process died), the helper
// stops and frees a correlator it initialised, then exits. Every message is
// one BridgeMessage, the same on both sides: fixed-size fields only, so the
// 32-bit and 64-bit builds agree on its layout.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "interface/vendor_contract.h"

constexpr uint32_t kBridgeProtocolVersion = 1;

constexpr char kHelperFileName[] = "korvane_helper32.exe";
constexpr wchar_t kHelperFileNameWide[] = L"korvane_helper32.exe";

enum BridgeMessageKind : uint32_t {
    kBridgeHello = 0x4B560001,
    kBridgeGreeting,
    kBridgeInitialize,
    kBridgeStart,
    kBridgeUpdateRawdata,
    kBridgeStop,
    kBridgeFree,
    kBridgeQuit,
    kBridgeReply,
};

struct BridgeMessage {
    uint32_t kind;  // BridgeMessageKind
    // Initialize: code. Start: kind, bin ticks, variant. Reply: the entry
    // point's result byte.
    int32_t arguments[3];
    // UpdateRawdata and its reply: the scalar's bits and the trace length,
    // before the call (as the module set them) and after it.
    uint32_t scalarBits;
    uint32_t traceLength;
    // Start: 0 for no start text, else the text's bytes with the terminating
    // zero, which follow the message on the pipe.
    uint32_t textBytes;
    uint32_t reserved;
};
static_assert(sizeof(BridgeMessage) == 32, "the same layout on both sides");

// The longest start text the helper accepts.
constexpr uint32_t kBridgeMostTextBytes = 16u * 1024u * 1024u;

// The five entry points: bit 1 << entry of the greeting's entry mask.
enum BridgeEntry {
    kBridgeEntryInitialize,
    kBridgeEntryStart,
    kBridgeEntryUpdateRawdata,
    kBridgeEntryStop,
    kBridgeEntryFree,
    kBridgeEntryCount,
};
constexpr const char* kBridgeEntryNames[kBridgeEntryCount] = {kUsbInitializeName, kUsbStartName, kUsbUpdateRawdataName,
                                                              kUsbStopName, kUsbFreeName};
constexpr uint32_t kBridgeAllEntries = (1u << kBridgeEntryCount) - 1;

// What the helper's exception filter leaves behind when it crashes, and the
// readout as the vendor library fills it. The scalar and the trace length
// travel in the messages, as bits; the record's own two are not read.
struct BridgeSection {
    uint32_t crashCode;  // the exception code, 0 while the helper has not crashed
    uint32_t crashAddress;
    uint32_t reserved[2];
    ReadoutRecord readout;
};
static_assert(offsetof(BridgeSection, readout) == 16 && sizeof(BridgeSection) == 16 + sizeof(ReadoutRecord),
              "the same layout on both sides");

// How long the module waits for each step before it ends the helper. The
// start covers the program's start, the library's load and the greeting;
// initialising may enumerate the USB device.
constexpr uint32_t kBridgeStartTimeoutMs = 10000;
constexpr uint32_t kBridgeInitializeTimeoutMs = 20000;
constexpr uint32_t kBridgeCallTimeoutMs = 5000;
constexpr uint32_t kBridgeQuitTimeoutMs = 2000;

// Exit codes of the helper for faults in how it was started.
constexpr uint32_t kHelperExitUsage = 0x4B560101;        // wrong command line
constexpr uint32_t kHelperExitNoPipe = 0x4B560102;       // could not open the pipe
constexpr uint32_t kHelperExitWrongServer = 0x4B560103;  // the pipe is not its parent's
constexpr uint32_t kHelperExitProtocol = 0x4B560104;     // an unexpected message
