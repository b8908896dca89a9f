#include "gateway_model.h"

#include "correlator/modes.h"
#include "interface/device_constants.h"
#include "standin_host.h"

namespace {

struct Raised {
    const char* message;
};

int elementsOf(const InputValue& input) { return input.rows * input.columns; }

// Classes whose first element the host can read as a number.
bool readableAsNumber(const InputValue& input) {
    return input.rigClass != kRigCell && input.rigClass != kRigStruct && input.rigClass != kRigFunctionHandle;
}

double firstValue(const InputValue& input) {
    if (input.rigClass == kRigChar) {
        return input.units[0];
    }
    if (input.rigClass == kRigSparse && input.real[0] == 0.0) {
        return 0.0;  // no nonzero element
    }
    return input.real[0];
}

ExpectedCall callOf(int entry) {
    ExpectedCall call;
    call.entry = entry;
    return call;
}

}  // namespace

void GatewayModel::raise(Prediction& p, const char* message) const {
    p.raises = true;
    p.message = message;
    throw Raised{message};
}

Prediction GatewayModel::call(int nlhs, const std::vector<InputValue>& inputs, const FakeScript& script) {
    Prediction p;
    const int nrhs = static_cast<int>(inputs.size());
    try {
        if (nlhs > 5) {
            raise(p, "Too many output values specified.");
        }
        if (nlhs == 0 && nrhs == 0) {
            p.printsBanner = true;
            return p;
        }
        loadInterface(p);
        if (nrhs > 3) {
            raise(p, "Too many input arguments specified.");
        }
        bool hasText = false;
        std::string text;
        if (nrhs >= 3) {
            decodeText(inputs[2], p, hasText, text);
        }
        if (nrhs >= 2) {
            decodeBinTime(inputs[1], p);
        }
        int code = 0;
        if (nrhs >= 1 && decodeCommand(inputs[0], code)) {
            runCommand(code, hasText, text, script, p);
        }
        if (nlhs > 0) {
            readout(nlhs, script, p);
        }
    } catch (const Raised&) {
        p.outputs.clear();
    }
    return p;
}

void GatewayModel::loadInterface(Prediction& p) {
    exitRegistered_ = true;
    if (bound_) {
        return;
    }
    switch (libraryFile_) {
        case LibraryFile::missing: raise(p, "Could not load the Flex02-01D/C USB interface.");
        case LibraryFile::complete:
            ++loads_;
            bound_ = true;
            return;
        default:
            // Loaded, found wanting, unloaded again.
            ++loads_;
            ++unloads_;
            raise(p, "Could not load all USB interface functions.");
    }
}

void GatewayModel::decodeText(const InputValue& input, Prediction&, bool& hasText, std::string& text) const {
    if (input.rigClass != kRigChar || elementsOf(input) == 0) {
        return;
    }
    // The stand-in host hands out characters above 255 as two bytes: such a
    // text does not fit the buffer of one byte a character, and a text that
    // does not fit is no text at all.
    std::string bytes;
    for (std::uint16_t unit : input.units) {
        if (unit > 255) {
            return;
        }
        bytes.push_back(static_cast<char>(unit));
    }
    hasText = true;
    text = bytes.substr(0, bytes.find('\0'));
}

void GatewayModel::decodeBinTime(const InputValue& input, Prediction& p) {
    if (elementsOf(input) != 1 || !readableAsNumber(input)) {
        return;
    }
    // Rounded to the nearest tick of 12.5 ns, halves upward.
    const double ticks = firstValue(input) * kTicksPerSecond + 0.5;
    if (!(ticks >= 8.0 && ticks < 65536.0)) {
        raise(p, "Invalid histogram bin time: valid range 100ns to 819.19us.");
    }
    binTicks_ = static_cast<int>(ticks);
}

bool GatewayModel::decodeCommand(const InputValue& input, int& code) const {
    if (elementsOf(input) != 1 || !readableAsNumber(input)) {
        return false;
    }
    const double value = firstValue(input);
    code = (value > -129.0 && value < 128.0) ? static_cast<int>(value) : -128;
    return true;
}

void GatewayModel::initialize(std::uint8_t mode, const FakeScript& script, Prediction& p) {
    mode_ = mode;
    ExpectedCall call = callOf(kFakeInitialize);
    call.arguments[0] = modeOfLetter(mode)->initializationCode;
    p.calls.push_back(call);
    if ((script.initializeResult & 0xFF) != 1) {
        mode_ = 0;
        raise(p, "Could not initialize the correlator.");
    }
}

void GatewayModel::runCommand(int code, bool hasText, const std::string& text, const FakeScript& script,
                              Prediction& p) {
    switch (code) {
        case 'S':
        case 's': initialize('s', script, p); return;
        case 'D':
        case 'd': initialize('d', script, p); return;
        case 'Q':
        case 'q': initialize('q', script, p); return;
        default:
            if (mode_ == 0) {
                initialize('s', script, p);
            }
    }
    int kind = -1;
    int variant = 0;
    switch (code) {
        case 'A':
            kind = 0;
            variant = 0;
            break;
        case 'a':
            kind = 0;
            variant = 1;
            break;
        case 'C':
            kind = 1;
            variant = 0;
            break;
        case 'c':
            kind = 1;
            variant = 1;
            break;
        case 'E':
        case 'e': p.calls.push_back(callOf(kFakeStop)); return;
        default: raise(p, "The command was not recognized.");
    }
    p.calls.push_back(callOf(kFakeStop));
    ExpectedCall start = callOf(kFakeStart);
    start.arguments[0] = kind;
    start.arguments[1] = binTicks_;
    start.arguments[2] = variant;
    start.hasText = hasText;
    // The fake keeps no more than its log holds.
    start.textTerminated = hasText && text.size() < kFakeTextCapacity;
    if (start.textTerminated) {
        start.text = text;
    }
    p.calls.push_back(start);
    singleChannel_ = kind == 0 && mode_ == 's';
}

void GatewayModel::readout(int nlhs, const FakeScript& script, Prediction& p) {
    if (mode_ == 0) {
        raise(p, "The correlator is not initialized.");
    }
    p.calls.push_back(callOf(kFakeUpdateRawdata));
    const int traceLength = script.readout.traceLength;
    // A trace longer than the buffers cannot be the library's valid state.
    if ((script.updateResult & 0xFF) == 0 || traceLength > kTraceCapacity) {
        raise(p, "Could not read the correlator state.");
    }
    const CorrelatorMode& row = *modeOfLetter(mode_);
    const OutputShape shapes[] = {
        {row.lags, row.columns}, {traceLength, 2}, {kHistogramBins, 2}, {row.lags, 1}, {1, 1}};
    p.outputs.assign(shapes, shapes + nlhs);
    p.mode = mode_;
    p.singleChannel = singleChannel_;
    p.traceLength = traceLength;
}

std::vector<ExpectedCall> GatewayModel::clear() {
    std::vector<ExpectedCall> calls;
    if (exitRegistered_) {
        if (mode_ != 0) {
            calls.push_back(callOf(kFakeFree));
        }
        if (bound_) {
            ++unloads_;
        }
    }
    exitRegistered_ = false;
    bound_ = false;
    mode_ = 0;
    singleChannel_ = true;
    binTicks_ = 80;
    return calls;
}
