// The virtual correlator's message file: the records of what a start learned
// (message_record.h), for the layer, which reads them, and for a host whose
// window does not show the standard error stream.
//
// The file is the one the environment variable VIRTUAL_CORRELATOR_MESSAGE_FILE
// names, read at every write (the host may set it after this library was
// loaded); with the variable unset or empty there is no file. Where the file
// lies is the layer's to choose (kv.device.message_file): it names its own
// file before every start, so the file it reads is the file written, also from
// the helper process of 64-bit MATLAB, whose process id is not the reader's.
// Whatever lies at the path, it is opened without waiting and without
// following a link, and written or emptied only when it is a regular file of
// this user's with no other name: never a FIFO, a device or another user's
// file.
#pragma once

#include "message_record.h"

namespace virtual_correlator {

// Appends the record as one line, after the format's version line when the
// file is empty; nothing when the file cannot be had safely.
void appendRecord(const MessageRecord& record);

// Empties the file for a new start (only a file of this user's).
void clearMessages();

}  // namespace virtual_correlator
