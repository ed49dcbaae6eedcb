// The records of the console share, and the journal's line format.
#include "platform/share_wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/journal_line.h"

namespace {

// Records come whole, or split at any byte across reads.
TEST(ShareWire, RecordsComeBackWholeWhereverTheBytesAreSplit) {
    // The three records cover a text payload, one with zero bytes inside and an empty one, so a
    // reader that stops at a 0 or expects at least one payload byte would fail.
    std::string wire;
    ShareAppendRecord(wire, ShareRecord::kHello, kShareProtocol);
    ShareAppendRecord(wire, ShareRecord::kKeys, std::string("a\0\0\x44", 4));
    ShareAppendRecord(wire, ShareRecord::kShellEnded, "");
    // Both ends are included: split 0 starts with an empty buffer, and split wire.size() delivers
    // everything at once and then adds nothing.
    for (size_t split = 0; split <= wire.size(); ++split) {
        SCOPED_TRACE(split);
        std::string buffer = wire.substr(0, split);
        std::vector<std::pair<ShareRecord, std::string>> got;
        ShareRecord type{};
        std::string payload;
        // A record that is taken leaves the buffer, and an incomplete one stays there untouched.
        // That is why the second part can simply be appended below and the loop run again.
        while (ShareTakeRecord(buffer, ShareFrom::kWatcher, type, payload) == ShareTake::kRecord) {
            got.emplace_back(type, payload);
        }
        buffer += wire.substr(split);
        while (ShareTakeRecord(buffer, ShareFrom::kWatcher, type, payload) == ShareTake::kRecord) {
            got.emplace_back(type, payload);
        }
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0], (std::pair{ShareRecord::kHello, std::string(kShareProtocol)}));
        EXPECT_EQ(got[1].second, std::string("a\0\0\x44", 4));
        EXPECT_EQ(got[2].first, ShareRecord::kShellEnded);
        // No byte may be left over, or the next record would be read from the wrong place.
        EXPECT_TRUE(buffer.empty());
    }
}

// Each side may send its own kinds, each up to its length; anything else is refused as soon
// as the header is in, before the payload is waited for.
struct KindCase {
    // The kind is a plain char so that the table can also hold letters that no side may send, and
    // even a zero byte.
    ShareFrom from;
    char kind;
    long longest;  // -1: never from that side
};
// The direction matters as much as the letter: 'K' is taken from a watcher up to 4096 bytes and
// refused from the door at any length, while 'H' is allowed from both.
const KindCase kKinds[] = {
    {ShareFrom::kDoor, 'H', 64},      {ShareFrom::kWatcher, 'H', 64},
    {ShareFrom::kDoor, 'A', 74},      {ShareFrom::kDoor, 'R', 1},
    {ShareFrom::kDoor, 'C', 10003},   {ShareFrom::kDoor, 'S', 0},
    {ShareFrom::kDoor, 'X', 512},     {ShareFrom::kDoor, 'Q', 0},
    {ShareFrom::kWatcher, 'K', 4096}, {ShareFrom::kWatcher, 'E', 0},
    {ShareFrom::kDoor, 'K', -1},      {ShareFrom::kDoor, 'E', -1},
    {ShareFrom::kWatcher, 'C', -1},   {ShareFrom::kWatcher, 'S', -1},
    {ShareFrom::kWatcher, 'R', -1},   {ShareFrom::kDoor, 'F', -1},
    {ShareFrom::kWatcher, 'Z', -1},   {ShareFrom::kDoor, '\0', -1},
};

TEST(ShareWire, EachKindIsTakenUpToItsLengthAndOnlyFromItsSide) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(std::string(1, c.kind) +
                     (c.from == ShareFrom::kDoor ? " from the door" : " from a watcher"));
        const auto kind = static_cast<ShareRecord>(c.kind);
        EXPECT_EQ(ShareMaxPayload(c.from, kind), c.longest);
        ShareRecord type{};
        std::string payload;
        if (c.longest >= 0) {
            std::string buffer;
            // A payload of exactly the longest length must still be taken, which pins the limit
            // from below; the next check pins it from above.
            ShareAppendRecord(buffer, kind, std::string(static_cast<size_t>(c.longest), 'x'));
            EXPECT_EQ(ShareTakeRecord(buffer, c.from, type, payload), ShareTake::kRecord);
            EXPECT_EQ(payload.size(), static_cast<size_t>(c.longest));
        }
        std::string buffer;
        // One byte too many for an allowed kind: 65 for 'H'. For a forbidden kind -1 + 1 gives an
        // empty payload, so even the shortest record of that kind must be refused.
        ShareAppendRecord(buffer, kind, std::string(static_cast<size_t>(c.longest + 1), 'x'));
        // The header is five bytes, the kind and a four-byte length. With the payload cut off,
        // kBad shows that the decision rests on the header; a reader that waited for the rest
        // would let the other side make it buffer an oversized record.
        buffer.resize(5);  // only the header has come
        EXPECT_EQ(ShareTakeRecord(buffer, c.from, type, payload), ShareTake::kBad);
    }
    // A length near 4 GiB is refused, never waited for.
    std::string huge = "K\xff\xff\xff\xff";
    ShareRecord type{};
    std::string payload;
    EXPECT_EQ(ShareTakeRecord(huge, ShareFrom::kWatcher, type, payload), ShareTake::kBad);
}

TEST(ShareWire, WhoIsOnComesBackAsSentAndAMalformedOneIsRefused) {
    const ShareAbout sent{"Joe Caller", 3, 4000};
    ShareAbout got;
    ASSERT_TRUE(ShareReadAbout(ShareAboutPayload(sent), got));
    EXPECT_EQ(got.caller, "Joe Caller");
    EXPECT_EQ(got.node, 3);
    EXPECT_EQ(got.secondsOn, 4000);
    // A name past the longest is cut, never sent longer than the kind allows.
    const std::string payload = ShareAboutPayload({std::string(300, 'n'), 0, 0});
    // 300 letters are cut until the whole payload is exactly the 74 bytes that the kind table
    // allows for 'A' from the door; anything longer would be refused by ShareTakeRecord on the
    // other side.
    EXPECT_EQ(payload.size(),
              static_cast<size_t>(ShareMaxPayload(ShareFrom::kDoor, ShareRecord::kAbout)));
    EXPECT_FALSE(ShareReadAbout("short", got));
    // One byte more than a full payload is refused as well, not cut down quietly.
    EXPECT_FALSE(ShareReadAbout(payload + "x", got));
}

// What the other side names reaches a message without a control byte of its own.
TEST(ShareWire, ShownTextKeepsPrintableCharactersAndEscapesEveryControl) {
    // Text is judged by decoded character, not by single byte. C3 BC is a valid letter and passes,
    // while C2 9B is well-formed UTF-8 too but decodes to the control U+009B, so both of its bytes
    // are escaped. Bytes that form no valid character are escaped one by one.
    const std::pair<std::string, std::string> cases[] = {
        {"Joe Caller", "Joe Caller"},
        {"M\xC3\xBCller", "M\xC3\xBCller"},
        {"\x1b]52;c;eA==\x07", "\\x1B]52;c;eA==\\x07"},
        {"a\rb\nc\x7f", "a\\x0Db\\x0Ac\\x7F"},
        {"csi\x9b", "csi\\x9B"},              // a C1 control as a raw byte
        {"csi\xC2\x9B", "csi\\xC2\\x9B"},     // and in UTF-8
        {"\xC0\xAF", "\\xC0\\xAF"},           // an overlong form
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate
        {"cut\xE2\x82", "cut\\xE2\\x82"},
        {"\xE2\x82\xAC!", "\xE2\x82\xAC!"},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ShareShownText(text), shown);
    }
    // The second argument limits how much is shown, so a long name from the other side cannot
    // flood a message.
    EXPECT_EQ(ShareShownText(std::string(1000, 'a'), 10), std::string(10, 'a'));
}

struct ValueCase {
    const char* value;
    const char* written;
};
// Simple words stay bare; an empty value, a space, a quote, a backslash, a control byte or a
// non-ASCII letter brings quotes. The empty one needs them to remain visible as a value. Inside
// quotes a backslash is doubled and a control byte becomes \x and two hex digits, so BEL is
// written \x07.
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
        // A second field follows so that the reader must find where the first value ends, even
        // when that value holds spaces, quotes or an '='.
        JournalAppendField(line, "record", "3");
        EXPECT_EQ(line,
                  std::string("2024-05-01T21:04:09+02:00 before.NAME=") + c.written + " record=3");
        std::string time;
        std::vector<JournalField> fields;
        ASSERT_TRUE(JournalParseLine(line, time, fields));
        EXPECT_EQ(time, "2024-05-01T21:04:09+02:00");
        ASSERT_EQ(fields.size(), 2u);
        EXPECT_EQ(fields[0], (JournalField{"before.NAME", c.value}));
        // JournalFind answers with a pointer that is null when the name is absent, so this must be
        // an ASSERT: the next line dereferences it.
        ASSERT_NE(JournalFind(fields, "record"), nullptr);
        EXPECT_EQ(*JournalFind(fields, "record"), "3");
    }
}

TEST(JournalLine, WhatIsNotAJournalLineIsRefused) {
    // Each line breaks one rule: no content, no time at the front, a quote left open, a field
    // without a name, a bare word without '=', an unknown escape, and two spaces where one
    // separates. The reader refuses the whole line and does not hand back the fields that would
    // parse.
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
