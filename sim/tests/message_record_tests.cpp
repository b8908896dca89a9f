// The message file's records: one line each whatever their values hold, every
// value bare only when it is plain, escaped so that it reads back byte for
// byte (the layer's reader reads the same table back:
// matlab/tests/device/check_message_records.m).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "message_record.h"
#include "message_record_values.h"

namespace virtual_correlator_test {
namespace {

using virtual_correlator::formatRecord;
using virtual_correlator::MessageRecord;

// Formats a record with a single field and cuts off the five characters before the value, leaving
// just its written form.
std::string fieldText(const std::string& value) {
    return formatRecord(MessageRecord{"r", {}}.text("k", value)).substr(std::string("r k=").size());
}

TEST(MessageRecord, EachValueIsWrittenBareOnlyWhenPlainAndEscapedOtherwise) {
    const auto& v = hostileMessageValues();
    // In the order of hostileMessageValues(), so a value added there needs its line here. Quotes
    // and backslashes get a backslash, and other control bytes become \x with exactly two digits:
    // in \x01del the d is itself a hex digit, so a reader must stop after two. UTF-8 bytes pass
    // unchanged, and an empty value is written as a pair of quotes.
    const std::string expected[] = {
        "plain.ptu",
        "\"run 1.ptu\"",
        "\"run \\\"A\\\".ptu\"",
        "\"it's here.ptu\"",
        "\"two\\nlines.ptu\"",
        "\"back\\\\slash\\\\\\\"end\\\\\"",
        "\"tab\\tcr\\rone\\x01del\\x7Fend\"",
        "\"Messung \xC2\xB5s \xC3\xBC.ptu\"",
        "\"\"",
        "\"key=value x=\\\"1\\\"\"",
        "\"  blanks around  \"",
        "\"C:\\\\My data\\\\run 1.ptu\"",
    };
    // Stops the test before the loop could read past the end of expected.
    ASSERT_EQ(v.size(), std::size(expected));
    for (std::size_t k = 0; k < v.size(); ++k) {
        EXPECT_EQ(fieldText(v[k]), expected[k]) << "value " << k;
    }
}

TEST(MessageRecord, IsOneLineWithItsFieldsInOrder) {
    MessageRecord record{"file-facts", {}};
    // The same key each time: a record keeps repeated fields, in the order they were added.
    for (const std::string& value : hostileMessageValues()) {
        record.text("file", value);
    }
    const std::string line = formatRecord(record);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    // rfind from position 0 matches only at the start of the line.
    EXPECT_EQ(line.rfind("file-facts file=plain.ptu file=\"run 1.ptu\" ", 0), 0u) << line;
}

TEST(MessageRecord, NumbersReadBackToTheBit) {
    // Up to 17 significant digits, enough to bring any double back exactly, without trailing
    // zeros. The table includes the smallest positive double and infinity.
    const struct {
        double value;
        const char* text;
    } numbers[] = {{0.1, "0.10000000000000001"},
                   {1.0 / 3, "0.33333333333333331"},
                   {6.103515625e-05, "6.103515625e-05"},
                   {4.9406564584124654e-324, "4.9406564584124654e-324"},
                   {-2, "-2"},
                   {std::numeric_limits<double>::infinity(), "inf"}};
    for (const auto& n : numbers) {
        EXPECT_EQ(formatRecord(MessageRecord{"r", {}}.number("x", n.value)), std::string("r x=") + n.text);
        EXPECT_EQ(std::strtod(n.text, nullptr), n.value) << n.text;
    }
    // 2^53 is written with all its digits, with no exponent.
    EXPECT_EQ(formatRecord(MessageRecord{"r", {}}.count("n", std::int64_t{1} << 53).count("m", -1)),
              "r n=9007199254740992 m=-1");
}

TEST(MessageRecord, CountsAreOneBareListOfWholeNumbers) {
    const std::vector<std::int64_t> histogram = {0, 7, 123456789012345, 0, 1};
    EXPECT_EQ(formatRecord(MessageRecord{"decay", {}}.counts("counts1", histogram).counts("counts2", {5})),
              "decay counts1=0,7,123456789012345,0,1 counts2=5");
    // An empty list is written like an empty text, so the key still has a value.
    EXPECT_EQ(formatRecord(MessageRecord{"decay", {}}.counts("counts1", {})), "decay counts1=\"\"");
}

TEST(MessageRecord, TheFormatLineNamesItsVersion) {
    EXPECT_EQ(virtual_correlator::messageFormatLine(), "virtual-correlator-messages 1");
}

}  // namespace
}  // namespace virtual_correlator_test
