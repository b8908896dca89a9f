// POSIX: the script is an object of fake_control, which the test program and
// the fake library share in one process.
#include <unistd.h>

#include "fake_control.h"

namespace {
FakeScript script;
// A library nobody has scripted yet answers with success.
__attribute__((constructor)) void startWithDefaults() { fakeReset(); }
}  // namespace

extern "C" {

FakeScript* fakeScript(void) { return &script; }

uint32_t fakeProcessId(void) { return static_cast<uint32_t>(getpid()); }

void fakeDetach(void) {}

}  // extern "C"
