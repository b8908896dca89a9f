// fakectl: steers the fake vendor library from Octave code and reads its
// call log. It links fake_control, the same library the fake
// "Flex02-01DC.dll" links, so both see one FakeScript.
//
//   fakectl('reset')               defaults: success everywhere, zero data, empty log
//   fakectl('set', field, value)   a result, a flag or a readout array (see kScalarFields, kArrayFields)
//   value = fakectl('get', field)  a counter: callCount, readoutsWritten, libraryLoads, libraryUnloads
//   entries = fakectl('log')       the calls as a column cell of texts, e.g. 'Initialize(65)',
//                                  'Start(0,80,1,''text'')', 'Start(0,80,1,-)', 'Update', 'Stop', 'Free'
//   fakectl('clearlog')            empties the log only
#include <cstring>
#include <string>

#include "fake_control.h"
#include "mex.h"

namespace {

[[noreturn]] void usage(const std::string& what) {
    mexErrMsgIdAndTxt("fakectl:usage", "%s", what.c_str());
    throw 0;  // unreachable: mexErrMsgIdAndTxt leaves the call
}

std::string textOf(const mxArray* input) {
    if (!mxIsChar(input)) {
        usage("fakectl: a text was expected");
    }
    char* text = mxArrayToString(input);
    std::string result = text != nullptr ? text : "";
    mxFree(text);
    return result;
}

double scalarOf(const mxArray* input) {
    if (!mxIsNumeric(input) || mxGetNumberOfElements(input) != 1) {
        usage("fakectl: a numeric scalar was expected");
    }
    return mxGetScalar(input);
}

struct ScalarField {
    const char* name;
    int FakeScript::*asInt;
};

const ScalarField kScalarFields[] = {
    {"initializeResult", &FakeScript::initializeResult},
    {"updateResult", &FakeScript::updateResult},
    {"writeFirstReadoutOnly", &FakeScript::writeFirstReadoutOnly},
    {"disturbFpu", &FakeScript::disturbFpu},
    {"writeScalar", &FakeScript::writeScalar},
};

struct ArrayField {
    const char* name;
    double* doubles;
    float* floats;
    int capacity;
};

void setArray(const ArrayField& field, const mxArray* value) {
    if (!mxIsDouble(value) || mxIsComplex(value) || mxIsSparse(value)) {
        usage(std::string("fakectl: ") + field.name + " takes a real double array");
    }
    const std::size_t count = mxGetNumberOfElements(value);
    if (count > static_cast<std::size_t>(field.capacity)) {
        usage(std::string("fakectl: ") + field.name + " holds at most " + std::to_string(field.capacity));
    }
    const double* source = mxGetPr(value);
    for (std::size_t i = 0; i < count; ++i) {
        if (field.doubles != nullptr) {
            field.doubles[i] = source[i];
        } else {
            field.floats[i] = static_cast<float>(source[i]);
        }
    }
}

void setField(const std::string& name, const mxArray* value) {
    FakeScript& script = *fakeScript();
    for (const ScalarField& field : kScalarFields) {
        if (name == field.name) {
            script.*field.asInt = static_cast<int>(scalarOf(value));
            return;
        }
    }
    if (name == "scalar") {
        script.readout.scalar = static_cast<float>(scalarOf(value));
        return;
    }
    if (name == "traceLength") {
        script.readout.traceLength = static_cast<uint16_t>(scalarOf(value));
        return;
    }
    ReadoutRecord& data = script.readout;
    const ArrayField arrays[] = {
        {"numerator", data.numerator, nullptr, kCorrelationCapacity},
        {"lagWeight", data.lagWeight, nullptr, kLagWeightCapacity},
        {"denomFirst", data.denomFirst, nullptr, kCorrelationCapacity},
        {"denomSecond", data.denomSecond, nullptr, kCorrelationCapacity},
        {"traceFirst", nullptr, data.trace[0], kTraceCapacity},
        {"traceSecond", nullptr, data.trace[1], kTraceCapacity},
        {"histogramFirst", data.histogram[0], nullptr, kHistogramBins},
        {"histogramSecond", data.histogram[1], nullptr, kHistogramBins},
    };
    for (const ArrayField& field : arrays) {
        if (name == field.name) {
            setArray(field, value);
            return;
        }
    }
    usage("fakectl: no field " + name);
}

double counter(const std::string& name) {
    const FakeScript& script = *fakeScript();
    if (name == "callCount") {
        return script.callCount;
    }
    if (name == "readoutsWritten") {
        return script.readoutsWritten;
    }
    if (name == "libraryLoads") {
        return script.libraryLoads;
    }
    if (name == "libraryUnloads") {
        return script.libraryUnloads;
    }
    usage("fakectl: no counter " + name);
}

mxArray* callLog() {
    const FakeScript& script = *fakeScript();
    const int count = script.callCount < kFakeCallCapacity ? script.callCount : kFakeCallCapacity;
    mxArray* entries = mxCreateCellMatrix(static_cast<mwSize>(count), 1);
    for (int i = 0; i < count; ++i) {
        char line[kFakeTextCapacity + 64];
        fakeDescribeCall(&script.calls[i], line, sizeof line);
        mxSetCell(entries, static_cast<mwIndex>(i), mxCreateString(line));
    }
    return entries;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    // The script must outlive every 'clear' the tests make.
    if (!mexIsLocked()) {
        mexLock();
    }
    if (nrhs < 1) {
        usage("fakectl: a request was expected");
    }
    const std::string request = textOf(prhs[0]);
    if (request == "reset" && nrhs == 1) {
        fakeReset();
    } else if (request == "clearlog" && nrhs == 1) {
        fakeScript()->callCount = 0;
    } else if (request == "set" && nrhs == 3) {
        setField(textOf(prhs[1]), prhs[2]);
    } else if (request == "get" && nrhs == 2) {
        plhs[0] = mxCreateDoubleScalar(counter(textOf(prhs[1])));
    } else if (request == "log" && nrhs == 1) {
        plhs[0] = callLog();
    } else {
        usage("fakectl: unknown request " + request);
    }
    (void)nlhs;
}
