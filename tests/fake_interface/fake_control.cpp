#include "fake_control.h"

#include <cstring>

extern "C" {

void fakeReset(void) {
    FakeScript& script = *fakeScript();
    const int loads = script.libraryLoads;
    const int unloads = script.libraryUnloads;
    const uint32_t loader = script.libraryProcessId;
    std::memset(&script, 0, sizeof script);
    script.initializeResult = 1;
    script.updateResult = 1;
    script.libraryLoads = loads;
    script.libraryUnloads = unloads;
    script.libraryProcessId = loader;
}

FakeCall* fakeRecord(int entry) {
    static FakeCall overflow;
    FakeScript& script = *fakeScript();
    FakeCall* call = script.callCount < kFakeCallCapacity ? &script.calls[script.callCount] : &overflow;
    ++script.callCount;
    std::memset(call, 0, sizeof *call);
    call->entry = entry;
    return call;
}

}  // extern "C"
