// A fresh copy of the module beside a fake vendor library in a temporary
// folder, loaded into the stand-in host, for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_control.h"
#include "standin_host.h"

// The folder that holds the test program and everything the build made.
std::filesystem::path artifactsDir();

struct CallOutcome {
    int status = 0;       // 0 returned, 1 raised an error, 2 the host found a fault
    std::string message;  // the error raised
    std::vector<mxArray*> outputs;
};

class ModuleTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Places the module and the fake variant ("complete", "no_USBStop", ...,
    // or "" for none) in folder and loads the module from there.
    void installModule(const std::filesystem::path& folder, const std::string& fakeVariant);

    // Inputs, destroyed with the test.
    mxArray* number(double value);
    mxArray* numbers(int rows, int columns, const std::vector<double>& values);
    mxArray* ofClass(RigClass rigClass, double value);
    mxArray* text(const std::string& bytes);
    mxArray* chars(int rows, int columns, const std::vector<uint16_t>& units);
    mxArray* opaque(RigClass rigClass);
    mxArray* empty();

    CallOutcome call(int nlhs, const std::vector<mxArray*>& inputs = {});
    // The call must return; its outputs are handed back.
    std::vector<mxArray*> expectReturns(int nlhs, const std::vector<mxArray*>& inputs = {});
    // The call must raise exactly message.
    void expectRaises(const std::string& message, int nlhs, const std::vector<mxArray*>& inputs = {});

    void releaseOutputs();

    FakeScript& fake() { return *fakeScript(); }
    // The fake's log since the last clearLog, one entry a call: "Initialize(65)",
    // "Start(0,160,1,-)", "Start(0,80,0,'text')", "Update", "Stop", "Free".
    std::vector<std::string> log() const;
    void clearLog() { fakeScript()->callCount = 0; }
    int countCalls(const std::string& entry) const;

    std::filesystem::path folder_;
    std::vector<mxArray*> inputs_;
    std::vector<mxArray*> outputs_;
};

// A folder below root in which the module's file has a path of exactly
// modulePathLength characters (more than root's, plus a few).
std::filesystem::path folderForModulePath(const std::filesystem::path& root, std::size_t modulePathLength);

// One element of the correlation: its raw sums, and the bits expected of it
// (any NaN when anyNaN).
struct ElementCase {
    const char* name;
    double numerator, weight, first, second;
    bool anyNaN;
    uint64_t expectedBits;
};
// Scripts case k into raw entry k and weight k, for k < count.
void scriptElements(ReadoutRecord& raw, const ElementCase* cases, int count);
// Rows 0 to count - 1 of the correlation's first column hold the cases,
// checked on their bits alone.
void expectElements(const mxArray* correlation, const ElementCase* cases, int count);

// Reads element (row, column) of a double output.
double at(const mxArray* matrix, int row, int column = 0);
uint64_t bitsOf(double value);
