/*
 * Collects a record's fields as strings and formats them as one line of text. The typed adders
 * convert their value and hand it to text(), which appends it, so fields keep their call order and
 * repeated keys stay. Quoting waits until formatRecord().
 */
#include "message_record.h"

#include <cstdio>

namespace virtual_correlator {
namespace {

bool isBare(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '+' || c == '-' || c == ',' || c == ':' || c == '/';
}

// An empty value or one with a space or '=' is quoted, so fields stay separable: a b becomes "a
// b".
std::string valueText(const std::string& value) {
    bool bare = !value.empty();
    for (char c : value) {
        bare = bare && isBare(c);
    }
    if (bare) {
        return value;
    }
    std::string quoted = "\"";
    for (char c : value) {
        // Unsigned, or bytes from 0x80 could turn negative and pass for control characters below;
        // UTF-8 text stays unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': quoted += "\\\\"; break;
            case '"': quoted += "\\\""; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
                    quoted += escaped;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + '"';
}

}  // namespace

MessageRecord& MessageRecord::text(const char* key, const std::string& value) {
    fields.emplace_back(key, value);
    return *this;
}

MessageRecord& MessageRecord::number(const char* key, double value) {
    char digits[40];
    // Seventeen significant digits let a reader recover the exact double: 0.1 gives
    // 0.10000000000000001.
    std::snprintf(digits, sizeof digits, "%.17g", value);
    return text(key, digits);
}

MessageRecord& MessageRecord::count(const char* key, std::int64_t value) { return text(key, std::to_string(value)); }

// {3, 0, 12} gives 3,0,12, which needs no quotes; an empty vector gives "".
MessageRecord& MessageRecord::counts(const char* key, const std::vector<std::int64_t>& values) {
    std::string list;
    list.reserve(values.size() * 4);
    for (const std::int64_t v : values) {
        if (!list.empty()) {
            list += ',';
        }
        list += std::to_string(v);
    }
    return text(key, list);
}

std::string messageFormatLine() { return "virtual-correlator-messages " + std::to_string(kMessageFormatVersion); }

std::string formatRecord(const MessageRecord& record) {
    // Name and keys go out unescaped, so they must hold no spaces, '=' or line breaks.
    std::string line = record.name;
    for (const auto& [key, value] : record.fields) {
        line += ' ' + key + '=' + valueText(value);
    }
    return line;
}

}  // namespace virtual_correlator
