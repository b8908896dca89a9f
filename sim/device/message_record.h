// The records of the message file: what a start learns (a refusal's reason,
// a replayed file's facts, a replay that ended), as data for the layer to
// read, never as sentences (docs/virtual-correlator.md, "The message file").
// The file begins with the version line; then one record a line: its name,
// then fields key=value separated by one blank. A value is bare when it is
// made of letters, digits and . _ + - , : / only, and otherwise in double
// quotes, where a backslash escapes \ " and the control bytes (\n \r \t,
// \xHH for the others); other bytes (UTF-8) stand as they are.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace virtual_correlator {

constexpr int kMessageFormatVersion = 1;

struct MessageRecord {
    std::string name;
    std::vector<std::pair<std::string, std::string>> fields;

    MessageRecord& text(const char* key, const std::string& value);
    MessageRecord& number(const char* key, double value);  // to 17 digits: read back to the bit
    MessageRecord& count(const char* key, std::int64_t value);
    // Whole numbers separated by commas (a bare value): a histogram in one field.
    MessageRecord& counts(const char* key, const std::vector<std::int64_t>& values);
};

// "virtual-correlator-messages 1": the file's first line.
std::string messageFormatLine();

// The record as one line, without its line end.
std::string formatRecord(const MessageRecord& record);

}  // namespace virtual_correlator
