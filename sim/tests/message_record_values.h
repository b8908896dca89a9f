// The values the message file's round trip writes (names and reasons a user
// may meet: blanks, quotes, line ends, backslashes, control bytes, UTF-8,
// text that looks like fields), one table for the writer's own test and the
// tool whose output the layer's reader reads back
// (matlab/tests/device/check_message_records.m holds the same table).
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string>& hostileMessageValues() {
    static const std::vector<std::string> values = {
        "plain.ptu",
        "run 1.ptu",
        "run \"A\".ptu",
        "it's here.ptu",
        "two\nlines.ptu",
        "back\\slash\\\"end\\",
        std::string("tab\tcr\rone\001del\177end"),
        "Messung \xC2\xB5s \xC3\xBC.ptu",
        "",
        "key=value x=\"1\"",
        "  blanks around  ",
        "C:\\My data\\run 1.ptu",
    };
    return values;
}
