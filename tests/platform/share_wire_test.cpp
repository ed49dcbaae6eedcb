// The records of the console share, and the journal's line format.
#include "platform/share_wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/journal_line.h"

namespace {

// Records come whole, or split at any byte across reads.
TEST(ShareWire, RecordsComeBackWholeWhereverTheBytesAreSplit) {
    std::string wire;
    ShareAppendRecord(wire, ShareRecord::kKeys, std::string("a\0\0\x44", 4));
    ShareAppendRecord(wire, ShareRecord::kSize, ShareSizePayload(50, 132, true));
    ShareAppendRecord(wire, ShareRecord::kShellEnded, "");
    for (size_t split = 0; split <= wire.size(); ++split) {
        SCOPED_TRACE(split);
        std::string buffer = wire.substr(0, split);
        std::vector<std::pair<ShareRecord, std::string>> got;
        ShareRecord type{};
        std::string payload;
        while (ShareTakeRecord(buffer, 4096, type, payload) == ShareTake::kRecord) {
            got.emplace_back(type, payload);
        }
        buffer += wire.substr(split);
        while (ShareTakeRecord(buffer, 4096, type, payload) == ShareTake::kRecord) {
            got.emplace_back(type, payload);
        }
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].second, std::string("a\0\0\x44", 4));
        int rows = 0, columns = 0;
        bool utf8 = false;
        EXPECT_TRUE(ShareReadSize(got[1].second, rows, columns, utf8));
        EXPECT_EQ(rows, 50);
        EXPECT_EQ(columns, 132);
        EXPECT_TRUE(utf8);
        EXPECT_EQ(got[2].first, ShareRecord::kShellEnded);
        EXPECT_TRUE(buffer.empty());
    }
}

TEST(ShareWire, ALengthPastTheLimitOrAMalformedSizeIsRefused) {
    std::string buffer;
    ShareAppendRecord(buffer, ShareRecord::kKeys, std::string(5000, 'x'));
    ShareRecord type{};
    std::string payload;
    EXPECT_EQ(ShareTakeRecord(buffer, 4096, type, payload), ShareTake::kBad);
    int rows = 0, columns = 0;
    bool utf8 = false;
    EXPECT_FALSE(ShareReadSize("abc", rows, columns, utf8));
    EXPECT_FALSE(ShareReadSize(ShareSizePayload(0, 80, true), rows, columns, utf8));
    EXPECT_FALSE(ShareReadSize(ShareSizePayload(25, 5000, true), rows, columns, utf8));
}

struct ValueCase {
    const char* value;
    const char* written;
};
const ValueCase kValues[] = {
    {"edit", "edit"},
    {"12", "12"},
    {"Joe Caller", "\"Joe Caller\""},
    {"", "\"\""},
    {"say \"hi\"", "\"say \\\"hi\\\"\""},
    {"back\\slash", "\"back\\\\slash\""},
    {"bell\a and\x7f", "\"bell\\x07 and\\x7F\""},
    {"M\xC3\xBCller", "\"M\xC3\xBCller\""},  // UTF-8 passes as it is
    {"a=b c", "\"a=b c\""},
};

TEST(JournalLine, EveryValueIsWrittenReadablyAndReadBackTheSame) {
    for (const ValueCase& c : kValues) {
        SCOPED_TRACE(c.value);
        std::string line = "2024-05-01T21:04:09+02:00";
        JournalAppendField(line, "before.NAME", c.value);
        JournalAppendField(line, "record", "3");
        EXPECT_EQ(line,
                  std::string("2024-05-01T21:04:09+02:00 before.NAME=") + c.written + " record=3");
        std::string time;
        std::vector<JournalField> fields;
        ASSERT_TRUE(JournalParseLine(line, time, fields));
        EXPECT_EQ(time, "2024-05-01T21:04:09+02:00");
        ASSERT_EQ(fields.size(), 2u);
        EXPECT_EQ(fields[0], (JournalField{"before.NAME", c.value}));
        ASSERT_NE(JournalFind(fields, "record"), nullptr);
        EXPECT_EQ(*JournalFind(fields, "record"), "3");
    }
}

TEST(JournalLine, WhatIsNotAJournalLineIsRefused) {
    for (const char* bad :
         {"", "hello world", "2024-05-01T21:04:09+02:00 x=\"open", "2024-05-01T21:04:09+02:00 =v",
          "2024-05-01T21:04:09+02:00 k=a b", "2024-05-01T21:04:09+02:00 k=\"\\q\"",
          "2024-05-01T21:04:09+02:00  k=v"}) {
        SCOPED_TRACE(bad);
        std::string time;
        std::vector<JournalField> fields;
        EXPECT_FALSE(JournalParseLine(bad, time, fields));
    }
}

}  // namespace
