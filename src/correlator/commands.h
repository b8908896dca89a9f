// Mode selection and the acquisition commands.
#pragma once

#include <cstdint>

// Initialises the correlator when code selects a mode, or when no mode is set
// yet (then in single mode). Returns true when code still has to run as an
// acquisition command. Ends the call when the initialisation fails.
bool selectMode(std::int8_t code);

// The command stage: selectMode, then the start or stop the code asks for.
// startText may be null; it is read only during this call.
void runCommand(std::int8_t code, const char* startText);
