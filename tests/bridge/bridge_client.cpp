// A second host process for the bridge tests: loads the 64-bit module into
// the stand-in host and drives it, as another MATLAB would.
//
//   bridge_client hold MODULE       starts a measurement, prints "ready" and
//                                   waits to be killed
//   bridge_client readouts MODULE N scripts its fake with data of its own,
//                                   reads out N times, checks every histogram
//                                   bit for bit and prints "ok HELPER_PID"
//
// Exit status 0 on success; on failure a line on stderr says why.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fake_control.h"
#include "standin_host.h"

namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "bridge_client: %s\n", why.c_str());
    return 1;
}

// korvane(command) with nlhs outputs; the outputs stay in slots.
bool call(const char* command, int nlhs, mxArray** slots, std::string* error) {
    mxArray* input = rigCreateText(command);
    const mxArray* inputs[1] = {input};
    const int status = rigCall(nlhs, slots, command[0] != '\0' ? 1 : 0, inputs);
    rigDestroyArray(input);
    if (status != 0) {
        *error = std::string("korvane('") + command + "'): " + rigLastError();
    }
    return status == 0;
}

int hold(const char* module) {
    mxArray* slots[8];
    std::string error;
    if (!call("a", 0, slots, &error)) {
        return fail(error);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
    (void)module;
}

int readouts(int count) {
    FakeScript& script = *fakeScript();
    mxArray* slots[8];
    std::string error;
    if (!call("a", 0, slots, &error)) {
        return fail(error);
    }
    const uint32_t self = GetCurrentProcessId();
    for (int round = 0; round < count; ++round) {
        // Values no other client uses: this process's id and the round.
        for (int bin = 0; bin < 2048; ++bin) {
            script.readout.histogram[0][bin] = static_cast<double>(self) * 4096.0 + round * 2048.0 + bin;
        }
        if (!call("", 3, slots, &error)) {
            return fail(error);
        }
        const double* histogram = mxGetPr(slots[2]);
        if (std::memcmp(histogram, script.readout.histogram[0], sizeof script.readout.histogram[0]) != 0) {
            return fail("readout " + std::to_string(round) + " returned another client's or stale data");
        }
        for (int i = 0; i < 3; ++i) {
            rigDestroyArray(slots[i]);
        }
    }
    if (script.libraryProcessId == self) {
        return fail("the library was loaded into the client itself, not its helper");
    }
    std::printf("ok %lu\n", static_cast<unsigned long>(script.libraryProcessId));
    std::fflush(stdout);
    rigClearModule();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return fail("usage: bridge_client hold|readouts MODULE [N]");
    }
    fakeScript();  // before the module runs, so the helper finds the script
    if (rigLoadModule(argv[2]) != 0) {
        return fail(std::string("cannot load ") + argv[2]);
    }
    if (std::strcmp(argv[1], "hold") == 0) {
        return hold(argv[2]);
    }
    if (std::strcmp(argv[1], "readouts") == 0 && argc == 4) {
        return readouts(std::atoi(argv[3]));
    }
    return fail("unknown request");
}
