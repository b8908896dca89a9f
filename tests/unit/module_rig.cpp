#include "module_rig.h"

#include <cstring>
#include <random>

#include "interface/device_constants.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace fs = std::filesystem;

fs::path artifactsDir() {
#if defined(_WIN32)
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
#else
    return fs::canonical("/proc/self/exe").parent_path();
#endif
}

void ModuleTest::SetUp() {
    std::random_device seed;
    folder_ = fs::temp_directory_path() / ("korvane-test-" + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(folder_);
    fakeReset();
    fakeScript()->libraryLoads = 0;
    fakeScript()->libraryUnloads = 0;
    rigSetEmptyDataStyle(1);
    installModule(folder_, "complete");
}

void ModuleTest::TearDown() {
    releaseOutputs();
    if (rigModuleLoaded()) {
        rigClearModule();
    }
    for (mxArray* input : inputs_) {
        rigDestroyArray(input);
    }
    inputs_.clear();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void ModuleTest::installModule(const fs::path& folder, const std::string& fakeVariant) {
    if (rigModuleLoaded()) {
        rigClearModule();
    }
    const fs::path bin = artifactsDir();
    fs::copy_file(bin / KORVANE_MODULE_FILE, folder / KORVANE_MODULE_FILE, fs::copy_options::overwrite_existing);
#if defined(_WIN64)
    // The 64-bit module serves the 32-bit fakes through its helper.
    fs::copy_file(bin / "korvane_helper32.exe", folder / "korvane_helper32.exe", fs::copy_options::overwrite_existing);
#endif
    if (!fakeVariant.empty()) {
        fs::copy_file(bin / "fakes" / fakeVariant / kInterfaceFileName, folder / kInterfaceFileName,
                      fs::copy_options::overwrite_existing);
    }
    ASSERT_EQ(0, rigLoadModule((folder / KORVANE_MODULE_FILE).string().c_str()));
    rigClearPrinted();
}

mxArray* ModuleTest::number(double value) { return numbers(1, 1, {value}); }

mxArray* ModuleTest::numbers(int rows, int columns, const std::vector<double>& values) {
    inputs_.push_back(rigCreateNumeric(kRigDouble, rows, columns, values.data(), nullptr));
    return inputs_.back();
}

mxArray* ModuleTest::ofClass(RigClass rigClass, double value) {
    inputs_.push_back(rigCreateNumeric(rigClass, 1, 1, &value, nullptr));
    return inputs_.back();
}

mxArray* ModuleTest::text(const std::string& bytes) {
    inputs_.push_back(rigCreateText(bytes.c_str()));
    return inputs_.back();
}

mxArray* ModuleTest::chars(int rows, int columns, const std::vector<uint16_t>& units) {
    inputs_.push_back(rigCreateChars(rows, columns, units.data()));
    return inputs_.back();
}

mxArray* ModuleTest::opaque(RigClass rigClass) {
    inputs_.push_back(rigCreateOpaque(rigClass, 1, 1));
    return inputs_.back();
}

mxArray* ModuleTest::empty() { return numbers(0, 0, {}); }

CallOutcome ModuleTest::call(int nlhs, const std::vector<mxArray*>& inputs) {
    mxArray* slots[8];
    std::vector<const mxArray*> arguments(inputs.begin(), inputs.end());
    CallOutcome outcome;
    outcome.status = rigCall(nlhs, slots, static_cast<int>(arguments.size()), arguments.data());
    outcome.message = rigLastError();
    for (int i = 0; i < nlhs && outcome.status == 0; ++i) {
        outcome.outputs.push_back(slots[i]);
        outputs_.push_back(slots[i]);
    }
    return outcome;
}

std::vector<mxArray*> ModuleTest::expectReturns(int nlhs, const std::vector<mxArray*>& inputs) {
    const CallOutcome outcome = call(nlhs, inputs);
    EXPECT_EQ(0, outcome.status) << outcome.message;
    return outcome.outputs;
}

void ModuleTest::expectRaises(const std::string& message, int nlhs, const std::vector<mxArray*>& inputs) {
    const CallOutcome outcome = call(nlhs, inputs);
    EXPECT_EQ(1, outcome.status) << outcome.message;
    EXPECT_EQ(message, outcome.message);
}

void ModuleTest::releaseOutputs() {
    for (mxArray* output : outputs_) {
        rigDestroyArray(output);
    }
    outputs_.clear();
}

std::vector<std::string> ModuleTest::log() const {
    std::vector<std::string> entries;
    const FakeScript& script = *fakeScript();
    for (int i = 0; i < script.callCount && i < kFakeCallCapacity; ++i) {
        char line[kFakeTextCapacity + 64];
        fakeDescribeCall(&script.calls[i], line, sizeof line);
        entries.emplace_back(line);
    }
    return entries;
}

fs::path folderForModulePath(const fs::path& root, std::size_t modulePathLength) {
    const std::size_t fixed = root.string().size() + 1 + std::string(KORVANE_MODULE_FILE).size();
    std::string name(modulePathLength - fixed - 1, 'x');
    // Split into names the file system accepts.
    fs::path folder = root;
    while (name.size() > 200) {
        folder /= name.substr(0, 199);
        name = name.substr(200);
    }
    return folder / name;
}

int ModuleTest::countCalls(const std::string& entry) const {
    int count = 0;
    for (const std::string& line : log()) {
        count += line == entry ? 1 : 0;
    }
    return count;
}

void scriptElements(ReadoutRecord& raw, const ElementCase* cases, int count) {
    for (int k = 0; k < count; ++k) {
        raw.numerator[k] = cases[k].numerator;
        raw.lagWeight[k] = cases[k].weight;
        raw.denomFirst[k] = cases[k].first;
        raw.denomSecond[k] = cases[k].second;
    }
}

void expectElements(const mxArray* correlation, const ElementCase* cases, int count) {
    for (int k = 0; k < count; ++k) {
        SCOPED_TRACE(cases[k].name);
        const uint64_t bits = bitsOf(at(correlation, k));
        if (cases[k].anyNaN) {
            EXPECT_EQ(0x7FF0000000000000ull, bits & 0x7FF0000000000000ull) << std::hex << bits;
            EXPECT_NE(0u, bits & 0x000FFFFFFFFFFFFFull) << "a NaN, not " << std::hex << bits;
        } else {
            EXPECT_EQ(cases[k].expectedBits, bits) << std::hex << bits;
        }
    }
}

double at(const mxArray* matrix, int row, int column) { return mxGetPr(matrix)[row + column * rigRows(matrix)]; }

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
