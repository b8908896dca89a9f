// The entry the host calls for every korvane(...) call, and the order of a call.
#include "correlator/commands.h"
#include "correlator/correlator_state.h"
#include "gateway/input_decoding.h"
#include "host/host.h"
#include "host/messages.h"
#include "results/outputs.h"

namespace {

// Passed as the format itself: it holds no conversion.
constexpr char kBanner[] =
    "\nUSB interface to the Flex02-01D/C correlator.\n\n"
    "\tkorvane 1.0: korvane(command, binTime, startText) for MATLAB and GNU Octave.\n\n";

constexpr int kMostOutputs = 5;
constexpr int kMostInputs = 3;

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nlhs > kMostOutputs) {
        raiseError(kMessageTooManyOutputs);
    }
    if (nlhs == 0 && nrhs == 0) {
        mexPrintf(kBanner);
        return;
    }
    // Before the input count on purpose: with too many inputs, a missing
    // library is what the user hears about first, as scripts written against
    // the module have always seen.
    loadInterface();
    if (nrhs < 0 || nrhs > kMostInputs) {
        raiseError(kMessageTooManyInputs);
    }

    // From the last input present down to the first, on purpose: a bin time
    // decoded before a failing command stays in force, and an invalid bin
    // time is reported before the command runs.
    char* startText = nullptr;
    if (nrhs >= 3) {
        startText = decodeText(prhs[2]);
    }
    if (nrhs >= 2) {
        decodeBinTime(prhs[1]);
    }
    std::int8_t command = 0;
    if (nrhs >= 1 && decodeCommand(prhs[0], &command)) {
        runCommand(command, startText);
    }
    if (startText != nullptr) {
        mxFree(startText);
    }

    if (nlhs <= 0) {
        return;
    }
    buildOutputs(nlhs, plhs);
}
