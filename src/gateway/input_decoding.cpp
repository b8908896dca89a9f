#include "gateway/input_decoding.h"

#include "correlator/correlator_state.h"
#include "host/host.h"
#include "host/messages.h"
#include "interface/device_constants.h"

namespace {

bool isReadableScalar(const mxArray* input) { return mxGetNumberOfElements(input) == 1 && holdsScalarValue(input); }

}  // namespace

char* decodeText(const mxArray* input) {
    if (!mxIsChar(input)) {
        return nullptr;
    }
    const auto characters = mxGetNumberOfElements(input);
    if (characters == 0) {
        return nullptr;
    }
    const auto length = characters + 1;
    char* text = static_cast<char*>(mxMalloc(static_cast<std::size_t>(length)));
    // A host may leave the buffer untouched when the text does not fit
    // (Octave does): such a text never reaches the library unterminated.
    if (mxGetString(input, text, length) != 0) {
        mxFree(text);
        return nullptr;
    }
    return text;
}

void decodeBinTime(const mxArray* input) {
    if (!isReadableScalar(input)) {
        return;
    }
    const double ticks = mxGetScalar(input) * kTicksPerSecond + 0.5;
    // Written so that NaN fails the test; the fraction of the rounding is
    // dropped below, so anything under the next whole tick counts.
    if (!(ticks >= kFewestBinTicks && ticks < kMostBinTicks + 1.0)) {
        raiseError(kMessageInvalidBinTime);
    }
    correlatorState.binTicks = static_cast<std::uint16_t>(ticks);
}

bool decodeCommand(const mxArray* input, std::int8_t* code) {
    if (!isReadableScalar(input)) {
        return false;
    }
    const double value = mxGetScalar(input);
    // Out-of-range values, infinities and NaN all become -128, which matches
    // no command.
    *code = (value > -129.0 && value < 128.0) ? static_cast<std::int8_t>(value) : std::int8_t{-128};
    return true;
}
