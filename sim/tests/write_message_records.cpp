// Writes records of every kind with the virtual correlator's message-file
// writer into the file named on the command line, their values the hostile
// table's, for the layer's reader to read back
// (matlab/tests/device/check_message_records.m).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "message_file.h"
#include "message_record.h"
#include "message_record_values.h"

using virtual_correlator::appendRecord;
using virtual_correlator::MessageRecord;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_message_records FILE\n");
        return 2;
    }
    std::remove(argv[1]);
    setenv("VIRTUAL_CORRELATOR_MESSAGE_FILE", argv[1], 1);
    const auto& values = hostileMessageValues();
    for (const std::string& name : values) {
        MessageRecord facts{"file-facts", {}};
        facts.text("file", name).text("format", "PicoQuant PTU").number("end", 0.1);
        facts.count("records", std::int64_t{1} << 53).count("held", std::int64_t{1} << 53).count("cut", 0);
        facts.number("syncPeriod", 1.0 / 3).count("detector1", 3).count("photons1", 7).count("photons2", 0);
        facts.number("gap1", 4.9406564584124654e-324);  // the smallest double
        appendRecord(facts);
    }
    // A HydraHarp's whole range of micro-time steps on detector 1.
    std::vector<std::int64_t> decay(32768);
    for (std::size_t k = 0; k < decay.size(); ++k) {
        decay[k] = static_cast<std::int64_t>((k * 7919) % 100003);
    }
    appendRecord(MessageRecord{"decay", {}}.number("step", 1e-12).counts("counts1", decay).counts("counts2", {0, 3}));
    appendRecord(MessageRecord{"refused", {}}.text("reason", values[4]));
    appendRecord(MessageRecord{"replay-ended", {}}.text("reason", values[2]).number("at", 3).number("began", 0));
    appendRecord(MessageRecord{"replay-ended", {}}.number("at", 12.5).number("began", 2));
    appendRecord(MessageRecord{"continued", {}}.text("kept", values[1]).text("ignored", values[8]));
    appendRecord(MessageRecord{"readout-failed", {}}.text("reason", values[5]));
    return 0;
}
