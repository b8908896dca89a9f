#include "fake_control.h"

#include <cstdio>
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

void fakeDescribeCall(const FakeCall* call, char* text, int capacity) {
    static const char* const names[] = {"Initialize", "Start", "Update", "Stop", "Free"};
    const std::size_t room = static_cast<std::size_t>(capacity);
    if (call->entry == kFakeInitialize) {
        std::snprintf(text, room, "%s(%d)", names[call->entry], call->arguments[0]);
    } else if (call->entry == kFakeStart) {
        const char* quote = call->hasText && call->textTerminated ? "'" : "";
        const char* shown = !call->hasText ? "-" : !call->textTerminated ? "<unterminated>" : call->text;
        std::snprintf(text, room, "%s(%d,%d,%d,%s%s%s)", names[call->entry], call->arguments[0], call->arguments[1],
                      call->arguments[2], quote, shown, quote);
    } else {
        std::snprintf(text, room, "%s", names[call->entry]);
    }
}

}  // extern "C"
