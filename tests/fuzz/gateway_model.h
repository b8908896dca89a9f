// A small model of the module as its callers see it: for every call, what it
// must raise (or not), what it must ask of the vendor library, and what it
// must return. Written from the module's documented behaviour, not from its
// code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fake_control.h"
#include "module_session.h"

// An input as the fuzzer chose it; the harness makes the host array from it.
struct InputValue {
    int rigClass = 0;  // RigClass
    int rows = 1;
    int columns = 1;
    std::vector<double> real;          // numeric, logical and sparse values, column-major
    std::vector<double> imag;          // complex part, or empty
    std::vector<std::uint16_t> units;  // characters, column-major
};

// One call the library must see, as the fake records it.
struct ExpectedCall {
    int entry = 0;  // FakeEntry
    int arguments[3] = {0, 0, 0};
    bool hasText = false;
    bool textTerminated = false;
    std::string text;
};

struct OutputShape {
    int rows;
    int columns;
};

struct Prediction {
    bool raises = false;
    std::string message;
    bool printsBanner = false;
    std::vector<ExpectedCall> calls;
    // When the call returns: the shape of each requested output, and what
    // the outputs are built from.
    std::vector<OutputShape> outputs;
    std::uint8_t mode = 0;
    bool singleChannel = true;
    int traceLength = 0;
};

class GatewayModel {
  public:
    // Predicts one call and moves the model's state as the module must move.
    // script is what the library will reply.
    Prediction call(int nlhs, const std::vector<InputValue>& inputs, const FakeScript& script);
    // The host discards the module and loads it afresh; returns the calls the
    // exit handler must make.
    std::vector<ExpectedCall> clear();

    void placeLibrary(LibraryFile file) { libraryFile_ = file; }

    bool exitHandlerRegistered() const { return exitRegistered_; }
    int libraryLoads() const { return loads_; }
    int libraryUnloads() const { return unloads_; }

  private:
    void loadInterface(Prediction& p);
    void decodeText(const InputValue& input, Prediction& p, bool& hasText, std::string& text) const;
    void decodeBinTime(const InputValue& input, Prediction& p);
    bool decodeCommand(const InputValue& input, int& code) const;
    void runCommand(int code, bool hasText, const std::string& text, const FakeScript& script, Prediction& p);
    void initialize(std::uint8_t mode, const FakeScript& script, Prediction& p);
    void readout(int nlhs, const FakeScript& script, Prediction& p);
    [[noreturn]] void raise(Prediction& p, const char* message) const;

    LibraryFile libraryFile_ = LibraryFile::complete;
    bool exitRegistered_ = false;
    bool bound_ = false;
    std::uint8_t mode_ = 0;
    bool singleChannel_ = true;
    int binTicks_ = 80;
    int loads_ = 0;
    int unloads_ = 0;
};
