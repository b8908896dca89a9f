#include "fake_control.h"

#include <cstring>

namespace {
FakeScript script;
// A library nobody has scripted yet answers with success.
__attribute__((constructor)) void startWithDefaults() { fakeReset(); }
}

extern "C" {

FakeScript* fakeScript(void) { return &script; }

void fakeReset(void) {
    const int loads = script.libraryLoads;
    const int unloads = script.libraryUnloads;
    std::memset(&script, 0, sizeof script);
    script.initializeResult = 1;
    script.updateResult = 1;
    script.libraryLoads = loads;
    script.libraryUnloads = unloads;
}

FakeCall* fakeRecord(int entry) {
    static FakeCall overflow;
    FakeCall* call = script.callCount < kFakeCallCapacity ? &script.calls[script.callCount] : &overflow;
    ++script.callCount;
    std::memset(call, 0, sizeof *call);
    call->entry = entry;
    return call;
}

}  // extern "C"
