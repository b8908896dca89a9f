// korvane.mexw64 through its helper process beside the same module with a
// 64-bit library in process, in one run: readouts per second (a call with all
// five outputs), the latency of a control call (korvane('e'), one _USBStop),
// and the first call, which starts the helper. Prints medians of five rounds.
//
//   bridge_benchmark [ROUNDS_OF_CALLS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_control.h"
#include "interface/device_constants.h"
#include "standin_host.h"

namespace fs = std::filesystem;

namespace {

fs::path ownFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

double seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void call(const char* command, int nlhs) {
    mxArray* slots[8];
    mxArray* input = rigCreateText(command);
    const mxArray* inputs[1] = {input};
    if (rigCall(nlhs, slots, command[0] != '\0' ? 1 : 0, inputs) != 0) {
        std::fprintf(stderr, "bridge_benchmark: korvane('%s') failed: %s\n", command, rigLastError());
        std::exit(1);
    }
    for (int i = 0; i < nlhs; ++i) {
        rigDestroyArray(slots[i]);
    }
    rigDestroyArray(input);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures {
    double firstCallMs;
    double readoutsPerSecond;
    double controlCallUs;
};

// The module in a folder of its own beside the given library.
Figures measure(const fs::path& folder, const fs::path& library, bool withHelper, int calls) {
    const fs::path bin = ownFolder();
    fs::create_directories(folder);
    fs::copy_file(bin / "korvane.mexw64", folder / "korvane.mexw64", fs::copy_options::overwrite_existing);
    fs::copy_file(library, folder / kInterfaceFileName, fs::copy_options::overwrite_existing);
    if (withHelper) {
        fs::copy_file(bin / "korvane_helper32.exe", folder / "korvane_helper32.exe",
                      fs::copy_options::overwrite_existing);
    }
    std::vector<double> firstCalls, readoutRates, controlCalls;
    for (int round = 0; round < 5; ++round) {
        fakeReset();
        // Data written once: the figures are the bridge's, not the fake's.
        fakeScript()->writeFirstReadoutOnly = 1;
        fakeScript()->readout.traceLength = 512;
        if (rigLoadModule((folder / "korvane.mexw64").string().c_str()) != 0) {
            std::fprintf(stderr, "bridge_benchmark: cannot load the module in %s\n", folder.string().c_str());
            std::exit(1);
        }
        double start = seconds();
        call("a", 0);
        firstCalls.push_back((seconds() - start) * 1e3);
        start = seconds();
        for (int i = 0; i < calls; ++i) {
            fakeScript()->callCount = 0;
            call("", 5);
        }
        readoutRates.push_back(calls / (seconds() - start));
        start = seconds();
        for (int i = 0; i < calls; ++i) {
            fakeScript()->callCount = 0;
            call("e", 0);
        }
        controlCalls.push_back((seconds() - start) / calls * 1e6);
        rigClearModule();
    }
    return {median(firstCalls), median(readoutRates), median(controlCalls)};
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 2000;
    fakeScript();  // the script's section, before a helper looks for it
    const fs::path bin = ownFolder();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const fs::path root = fs::path(temp) / ("korvane-bridge-benchmark-" + std::to_string(GetCurrentProcessId()));
    const Figures helper = measure(root / "helper", bin / "fakes" / "complete" / kInterfaceFileName, true, calls);
    const Figures direct =
        measure(root / "in-process", bin / "fakes64" / "complete" / kInterfaceFileName, false, calls);
    std::error_code ignored;
    fs::remove_all(root, ignored);

    std::printf("korvane.mexw64, %d calls per round, median of 5 rounds\n", calls);
    std::printf("%-44s %14s %14s %8s\n", "", "through helper", "in process", "ratio");
    std::printf("%-44s %14.0f %14.0f %8.2f\n", "readouts per second (five outputs)", helper.readoutsPerSecond,
                direct.readoutsPerSecond, direct.readoutsPerSecond / helper.readoutsPerSecond);
    std::printf("%-44s %14.1f %14.1f %8.1f\n", "control call korvane('e'), us", helper.controlCallUs,
                direct.controlCallUs, helper.controlCallUs / direct.controlCallUs);
    std::printf("%-44s %14.1f %14.1f %8.1f\n", "first call korvane('a') with the load, ms", helper.firstCallMs,
                direct.firstCallMs, helper.firstCallMs / direct.firstCallMs);
    return 0;
}
