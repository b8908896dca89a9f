// Turning the three positional inputs into the start text, the bin time and
// the command code. An input without the expected form is passed over.
#pragma once

#include <cstdint>

#include "host/mex_api.h"

// The start text as a host buffer holding a zero-terminated string, or null
// when the input is not a non-empty character array or its characters cannot
// be copied whole. The caller frees it with mxFree.
char* decodeText(const mxArray* input);

// Stores a valid scalar bin time (seconds) in binTicks; leaves it unchanged
// for any other form; ends the call when the time is out of range.
void decodeBinTime(const mxArray* input);

// Yields the command code of a scalar input in *code and returns true;
// returns false when the input gives no command.
bool decodeCommand(const mxArray* input, std::int8_t* code);
