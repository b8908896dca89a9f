// The messages of the 64-bit module when its helper process fails. Each names
// what happened; the helper is then ended and the next call starts a new one.
// %s is the step: an entry point ("_USBUpdateRawdata"), or the helper's
// start-up, in which it loads Flex02-01DC.dll.
#pragma once

#include "interface/device_constants.h"

constexpr char kMessageHelperNotFound[] =
    "korvane_helper32.exe is not in the folder of korvane.mexw64: copy it there from the korvane "
    "distribution (the 32-bit " KORVANE_INTERFACE_FILE_NAME " needs it).";
constexpr char kMessageHelperNotAProgram[] =
    "korvane_helper32.exe in the folder of korvane.mexw64 is not a Windows program (error %lu): copy it "
    "again from the korvane distribution.";
constexpr char kMessageHelperNotStarted[] =
    "korvane_helper32.exe could not be started (Windows error %lu): if antivirus software blocked it, "
    "allow it there.";
constexpr char kMessageHelperWrongVersion[] =
    "korvane_helper32.exe speaks protocol %ld, this korvane.mexw64 protocol %lu: copy the helper of the "
    "same korvane release beside the module.";
constexpr char kMessageHelperCrashed[] =
    "korvane_helper32.exe crashed during %s (exception 0x%08lX at 0x%08lX). The next call starts it again.";
constexpr char kMessageHelperExited[] =
    "korvane_helper32.exe ended during %s (exit code 0x%08lX). The next call starts it again.";
constexpr char kMessageHelperHung[] =
    "korvane_helper32.exe did not return from %s within %lu s and was ended. The next call starts it "
    "again.";
constexpr char kMessageHelperConnectionLost[] =
    "The connection to korvane_helper32.exe failed during %s (Windows error %lu); the helper was ended. The "
    "next call starts it again.";
constexpr char kMessageHelperImpostor[] =
    "Another process connected to korvane_helper32.exe's pipe; the helper was ended. The next call "
    "starts it again.";
