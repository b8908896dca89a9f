// Loading the vendor library from the module's folder, binding its entry
// points, and releasing both when the host discards the module.
#pragma once

// The module's attach notification: records the module's own handle.
// Always reports success.
bool moduleAttach(void* module, bool processAttach);

// Registers the exit handler, then binds the library if it is not bound yet.
// Returns only when it is bound; otherwise ends the call with a message.
void loadInterface();

// The exit handler: releases the correlator and unloads the library.
void unloadInterface();
