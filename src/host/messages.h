// Every message the module raises, exactly as the user sees it.
#pragma once

constexpr char kMessageTooManyOutputs[] = "Too many output values specified.";
constexpr char kMessageTooManyInputs[] = "Too many input arguments specified.";
constexpr char kMessageInterfaceNotLoaded[] = "Could not load the Flex02-01D/C USB interface.";
constexpr char kMessageFunctionsMissing[] = "Could not load all USB interface functions.";
constexpr char kMessageInvalidBinTime[] = "Invalid histogram bin time: valid range 100ns to 819.19us.";
constexpr char kMessageInitializeFailed[] = "Could not initialize the correlator.";
constexpr char kMessageCommandUnknown[] = "The command was not recognized.";
constexpr char kMessageNotInitialized[] = "The correlator is not initialized.";
constexpr char kMessageReadoutFailed[] = "Could not read the correlator state.";
