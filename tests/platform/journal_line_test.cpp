// The journal line's oracle: whatever a value holds, the line written for it holds no raw
// control byte (a newline inside a value would split one change into two lines of DALK.LOG,
// an escape sequence would reach the terminal of whoever prints it) and reads back the same.
#include "platform/journal_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool HasRawControl(std::string_view line) {
    for (const char c : line) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

// Every byte, alone, between letters, and after a backslash or a quote.
TEST(JournalLineOracle, NoValueLeavesARawControlByteInTheLine) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        for (const std::string& value :
             {std::string(1, c), "a" + std::string(1, c) + "b", "\\" + std::string(1, c),
              "\"" + std::string(1, c) + "\"", std::string(3, c)}) {
            SCOPED_TRACE(b);
            std::string line = "2024-05-01T21:04:09+02:00";
            JournalAppendField(line, "caller", value);
            JournalAppendField(line, "record", "3");
            EXPECT_FALSE(HasRawControl(line)) << line;
            std::string time;
            std::vector<JournalField> fields;
            ASSERT_TRUE(JournalParseLine(line, time, fields)) << line;
            ASSERT_EQ(fields.size(), 2u);
            EXPECT_EQ(fields[0].value, value);
        }
    }
}

// A line the door did not write: a raw control byte inside quotes is refused, not read back
// as though it had been escaped.
TEST(JournalLineOracle, ARawControlByteInsideQuotesIsNoJournalLine) {
    for (const char* bad :
         {"2024-05-01T21:04:09+02:00 caller=\"a\nb\"", "2024-05-01T21:04:0\x1b[2J caller=x",
          "2024-05-01T21:04:09+02:00 caller=\"\x1b]0;x\x07\"",
          "2024-05-01T21:04:09+02:00 caller=\"cr\r\"",
          "2024-05-01T21:04:09+02:00 caller=\"del\x7f\""}) {
        SCOPED_TRACE(bad);
        std::string time;
        std::vector<JournalField> fields;
        EXPECT_FALSE(JournalParseLine(bad, time, fields));
    }
}

}  // namespace
