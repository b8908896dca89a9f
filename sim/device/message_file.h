// The virtual correlator's message file: what a start noted (a refusal, the
// warning of a continuing start, a replay that ended early), for a host whose
// window does not show the standard error stream. One file per process, in a
// place only its user can write, one file per platform:
//
// POSIX: messages-PID.txt in the folder virtual-correlator-UID of $TMPDIR
// (else /tmp), which is made with mode 0700 and used only while it is a real
// folder, not a link, owned by this user, that no one else can write.
// Windows: virtual-correlator-messages-PID.txt in the user's own temporary
// folder (GetTempPath).
//
// The environment variable VIRTUAL_CORRELATOR_MESSAGE_FILE names another file
// (a test's, or the 64-bit host's for its helper process). Whichever file it
// is, it is opened without waiting and without following a link, and written
// or emptied only when it is a regular file of this user's: never a FIFO, a
// device or another user's file.
#pragma once

#include <string>

namespace virtual_correlator {

// Appends one line; nothing when the file cannot be had safely.
void appendMessage(const std::string& line);

// Empties the file for a new start (only a file of this user's).
void clearMessages();

}  // namespace virtual_correlator
