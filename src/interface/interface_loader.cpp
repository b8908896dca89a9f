#include "interface/interface_loader.h"

#include <cstring>

#include "correlator/correlator_state.h"
#include "host/host.h"
#include "interface/device_interface.h"
#include "interface/platform.h"
#include "gateway/messages.h"

namespace {

// The own path, then the library's name in place of the module's file name.
constexpr int kPathCapacity = 516;
char pathScratch[kPathCapacity + sizeof kInterfaceFileName];

// Loads the library from the module's folder, or by its bare name when the
// module's path names no folder. Null when it does not load.
void* openInterfaceLibrary() {
    int length = readOwnModulePath(correlatorState.moduleHandle, pathScratch, kPathCapacity);
    if (length >= kPathCapacity) {
        // The path was cut short: its folder part cannot be trusted.
        return nullptr;
    }
    while (length > 0 && !isFolderSeparator(pathScratch[length - 1])) {
        --length;
    }
    if (length == 0) {
        return openLibrary(kInterfaceFileName);
    }
    std::memcpy(pathScratch + length, kInterfaceFileName, sizeof kInterfaceFileName);
    return openLibrary(pathScratch);
}

template <typename Entry>
Entry resolve(void* library, const char* name) {
    return reinterpret_cast<Entry>(resolveEntry(library, name));
}

}  // namespace

bool moduleAttach(void* module, bool processAttach) {
    if (processAttach) {
        correlatorState.moduleHandle = module;
    }
    return true;
}

void loadInterface() {
    mexAtExit(unloadInterface);
    if (correlatorState.interfaceHandle != nullptr) {
        return;
    }
    void* library = openInterfaceLibrary();
    correlatorState.interfaceHandle = library;
    if (library == nullptr) {
        resetFpu();
        raiseError(kMessageInterfaceNotLoaded);
    }
    CorrelatorState& state = correlatorState;
    state.usbInitialize = resolve<UsbInitializeEntry>(library, "_USBInitialize");
    state.usbStart = resolve<UsbStartEntry>(library, "_USBStart");
    state.usbUpdateRawdata = resolve<UsbUpdateRawdataEntry>(library, "_USBUpdateRawdata");
    state.usbStop = resolve<UsbStopEntry>(library, "_USBStop");
    state.usbFree = resolve<UsbFreeEntry>(library, "_USBFree");
    resetFpu();
    if (state.usbInitialize == nullptr || state.usbStart == nullptr || state.usbUpdateRawdata == nullptr ||
        state.usbStop == nullptr || state.usbFree == nullptr) {
        unloadInterface();
        raiseError(kMessageFunctionsMissing);
    }
}

void unloadInterface() {
    releaseCorrelator();
    CorrelatorState& state = correlatorState;
    if (state.interfaceHandle != nullptr) {
        closeLibrary(state.interfaceHandle);
        state.interfaceHandle = nullptr;
    }
    state.usbInitialize = nullptr;
    state.usbStart = nullptr;
    state.usbUpdateRawdata = nullptr;
    state.usbStop = nullptr;
    state.usbFree = nullptr;
}
