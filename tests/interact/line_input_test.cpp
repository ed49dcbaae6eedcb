// Line and number input from the caller's keys: what is stored and what is echoed.
#include "door/interact/line_input.h"

#include <gtest/gtest.h>

#include <string>

#include "door/interact/caller_keys.h"
#include "interact_fixture.h"

namespace {

// Feeds keys into a fake remote line, runs the reading or converting function, and compares both
// the value it returns and the bytes it sends back. The fixture starts a remote session and then
// drops what the start-up sent, so a test sees only its own echo. Tests that loop over a table
// clear that output again before each case. The conversion tests type nothing: they hand texts
// straight to the 16-bit and 32-bit functions, which share one table of numbers.
class LineInputTest : public InteractTest {
  protected:
    void SetUp() override {
        InteractTest::SetUp();
        StartRemote(2400);
        FakeClearLineOutput();
    }
    // Everything echoed to the caller so far (gathered output is flushed by a wait).
    static std::string Echo() {
        ComFlush();
        return FakeLineOutput();
    }
};

// The text is what DoorReadLine must return and the echo is what the caller was sent, so they part
// as soon as something is erased: "ab\bc\r" returns "ac" but echoes "ab\b \bc\r\n".
struct ReadLineCase {
    const char* name;
    std::string keys;
    int16_t maxLength;
    std::string text;
    std::string echo;
};

// Five keys more than the 80 that a maximum of 0 or less stands for. Both strings must stay above
// the table, which copies them while it is initialised.
const std::string k85(85, 'w');
const std::string k80(80, 'w');

// Three deletes after "ab" echo only two erasures, as the third finds the text empty. A literal is
// split after \x7f when a letter such as c follows, because \x7fc would be read as one escape. The
// row with a 0 byte passes its length, 8, or the string would end at once.
const ReadLineCase kReadLines[] = {
    {"keys past the maximum are neither stored nor echoed", "abcdefg\r", 5, "abcde", "abcde\r\n"},
    {"maximum 0 means 80", k85 + "\r", 0, k80, k80 + "\r\n"},
    {"negative maximum means 80", k85 + "\r", -5, k80, k80 + "\r\n"},
    {"backspace echoes backspace, blank, backspace", "ab\bc\r", 10, "ac", "ab\b \bc\r\n"},
    {"delete edits like backspace",
     "ab\x7f\x7f\x7f"
     "c\r",
     10, "c", "ab\b \b\b \bc\r\n"},
    {"delete inside an escape sequence ends it and edits",
     "ab\x1b[\x7f"
     "\r",
     10, "a", "ab\b \b\r\n"},
    {"backspace on an empty text is silent", "\b\bx\r", 10, "x", "x\r\n"},
    {"backspace frees room at the maximum", "abc\bd\r", 3, "abd", "abc\b \bd\r\n"},
    {"control bytes and 0 are neither stored nor echoed",
     std::string("\0a\tb\n\x01\x1a\x1f", 8) + "\r", 10, "ab", "ab\r\n"},
    {"nothing is upper-cased or trimmed", " Mixed Case \r", 20, " Mixed Case ", " Mixed Case \r\n"},
    {"Enter alone gives an empty text", "\r", 10, "", "\r\n"},
    {"the maximum of a field", std::string(260, 'k') + "\r", 255, std::string(255, 'k'),
     std::string(255, 'k') + "\r\n"},
};

// Each row's keys end in Enter, and keys past the maximum are read and dropped, so nothing is left
// on the line for the next row.
TEST_F(LineInputTest, ReadLineStoresAndEchoes) {
    for (const ReadLineCase& c : kReadLines) {
        SCOPED_TRACE(c.name);
        FakeClearLineOutput();
        FakeLineBytes(c.keys);
        EXPECT_EQ(DoorReadLine(c.maxLength), c.text);
        EXPECT_EQ(Echo(), c.echo);
    }
}

// Escape sequences that terminals send for keys or that a paste carries: each is consumed
// whole, whatever surrounds it, and nothing of it is stored or echoed.
TEST_F(LineInputTest, ReadLineConsumesEscapeSequencesWhole) {
    struct Case {
        const char* what;
        std::string keys;
        std::string text;
    };
    // The keypad's Enter, ESC O M, ends its line without a \r. In the Alt-letters row the doubled
    // ESC takes the b with it, leaving only "a". In the overlong row ESC [ and the first
    // kCallerKeyMaxSequence digits are dropped, and the eight digits left over and the x become
    // text.
    const Case kCases[] = {
        {"arrow keys",
         "a\x1b[D"
         "b\x1b[A\x1b[1;5C\r",
         "ab"},
        {"xterm F1, Shift-F2, and the keypad's Enter",
         "a\x1bOP"
         "b\x1bO2Q\x1bOM",
         "ab"},
        {"Linux console F1",
         "a\x1b[[A"
         "b\x1b[[A\r",
         "ab"},
        {"F5 and Delete of the editing keypad",
         "a\x1b[15~\x1b[3~"
         "b\r",
         "ab"},
        {"a pasted colour code", "Red\x1b[1;31m Board\x1b[0m\r", "Red Board"},
        {"Alt-letters",
         "a\x1bx\x1b\x1b"
         "b\r",
         "a"},
        {"a terminal title (BEL and ST ends)",
         "a\x1b]0;title\x07"
         "b\x1b]2;t\x1b\\"
         "c\r",
         "abc"},
        {"Enter right after a lone ESC", "ab\x1b\r", "ab"},
        {"Enter inside half a sequence", "ab\x1b[12\r", "ab"},
        {"a sequence longer than any key ends unfinished",
         "a\x1b[" + std::string(kCallerKeyMaxSequence + 8, '1') + "x\r", "a11111111x"},
        {"a terminal's device attributes and cursor reports",
         "a\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;29c\x1b[24;80R\x1b[;R\x1b[1;1;1R"
         "b\r",
         "ab"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        FakeClearLineOutput();
        FakeLineBytes(c.keys);
        const std::string text = DoorReadLine(80);
        EXPECT_EQ(text, c.text);
        // No case here erases anything, so the echo must be the text itself plus the line end.
        EXPECT_EQ(Echo(), c.text + "\r\n");
    }
}

TEST_F(LineInputTest, ReadLineTakesTheKeyAfterALoneEscThatStoodAlone) {
    FakeLineBytes("a\x1b");
    FakeLineBytes("x\r", 2000);  // typed long after the ESC: a key of its own
    EXPECT_EQ(DoorReadLine(10), "ax");
    FakeLineBytes("b\x1b[");
    // Arrival times are absolute: the first line ended at 2000, so these bytes come 2000 ms after
    // the ESC [ they would have completed.
    FakeLineBytes("Ay\r", 4000);  // the rest of a sequence that came too late is text
    EXPECT_EQ(DoorReadLine(10), "bAy");
}

TEST_F(LineInputTest, ReadLineTakesTheRestOfASequenceSplitAcrossReads) {
    FakeLineBytes("a\x1b");
    FakeLineBytes("[", FakeNowMs() + 20);
    // The pieces come 20 ms apart, soon enough to be joined: D completes the arrow key and only
    // the b after it is text.
    FakeLineBytes("Db\r", FakeNowMs() + 40);
    EXPECT_EQ(DoorReadLine(10), "ab");
}

TEST_F(LineInputTest, ReadLineEchoesOnTheLocalScreenToo) {
    FakeLineBytes("ab\bc\r");
    DoorReadLine(10);
    // The erased b is overwritten by c in column 2, and Enter moves the cursor to row 2.
    EXPECT_EQ(FakeScreenRow(1).substr(0, 3), "ac ");
    EXPECT_EQ(ConsoleWhereY(), 2);
}

TEST_F(LineInputTest, ReadLineTakesTheSysopsKeysAsWell) {
    FakeKeys("lo");
    // The sysop's two keys are ready at once and the caller's come a second later; both go into
    // the same text in that order.
    FakeLineBytes("re\r", 1000);
    EXPECT_EQ(DoorReadLine(10), "lore");
}

// The value counts only where converts is true; the 0 in a refused row is not compared.
struct NumberCase {
    std::string text;
    bool converts;
    int16_t value;
};

// Leading blanks are skipped, but a tab or a blank after the digits refuses the text, and a sign
// goes before the dollar. Too large a number is cut, not refused: 70000 - 65536 = 4464.
const NumberCase kNumbers[] = {
    {"42", true, 42},
    {"  42", true, 42},
    {"-17", true, -17},
    {"+5", true, 5},
    {"$1F", true, 31},
    {"$1f", true, 31},
    {"-$10", true, -16},
    {"007", true, 7},
    {"32767", true, 32767},
    {"32768", true, -32768},  // low 16 bits
    {"65535", true, -1},
    {"70000", true, 4464},
    {"$FFFFF", true, -1},
    {"99999999999999999999", true, -1},  // 10^20 is a multiple of 2^16: the low bits are FFFFh
    {"12a", false, 0},
    {"4 2", false, 0},
    {"42 ", false, 0},
    {"", false, 0},
    {"   ", false, 0},
    {"-", false, 0},
    {"+", false, 0},
    {"$", false, 0},
    {"-$", false, 0},
    {"$G", false, 0},
    {"1F", false, 0},
    {"\t5", false, 0},
    {"--5", false, 0},
    {"5-", false, 0},
};

TEST_F(LineInputTest, ConvertNumberTakesSignDecimalOrDollarHexAndNothingElse) {
    for (const NumberCase& c : kNumbers) {
        SCOPED_TRACE("\"" + c.text + "\"");
        // No row expects 12345, so a conversion that reports success without storing a value
        // fails.
        int16_t value = 12345;
        EXPECT_EQ(DoorConvertNumber(c.text, value), c.converts);
        if (c.converts) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// The 32-bit conversion takes the same texts; the numbers keep their low 32 bits.
TEST_F(LineInputTest, ConvertNumber32TakesTheSameTextsAndKeepsThirtyTwoBits) {
    const struct {
        const char* text;
        int32_t value;
    } kWide[] = {
        {"40000", 40000},           {"32768", 32768},          {"$10000", 65536},
        {"2147483647", 2147483647}, {"2147483648", INT32_MIN}, {"-70000", -70000},
    };
    for (const auto& c : kWide) {
        SCOPED_TRACE(c.text);
        int32_t value = 0;
        EXPECT_TRUE(DoorConvertNumber32(c.text, value));
        EXPECT_EQ(value, c.value);
    }
    for (const NumberCase& c : kNumbers) {
        SCOPED_TRACE("\"" + c.text + "\"");
        int32_t value = 12345;
        EXPECT_EQ(DoorConvertNumber32(c.text, value), c.converts);
        if (c.converts) {
            // Cut to 16 bits, the wide result must match the shared table: 32768 stays 32768 in 32
            // bits and becomes -32768 only through this cast.
            EXPECT_EQ(static_cast<int16_t>(value), c.value);
        }
    }
}

TEST_F(LineInputTest, ReadNumberGivesZeroForAnythingElseAndEndsTheLine) {
    struct TypedCase {
        std::string keys;
        int16_t value;
        std::string echo;
    };
    // An erased x no longer counts, so "12x\b" is 12, while the blank after 42 makes the number 0.
    // Refused text has still been echoed.
    const TypedCase kTyped[] = {
        {"  42\r", 42, "  42\r\n"},      {"-17\r", -17, "-17\r\n"}, {"$1F\r", 31, "$1F\r\n"},
        {"12x\b\r", 12, "12x\b \b\r\n"}, {"42 \r", 0, "42 \r\n"},   {"\r", 0, "\r\n"},
    };
    for (const TypedCase& c : kTyped) {
        SCOPED_TRACE(c.keys);
        FakeClearLineOutput();
        FakeLineBytes(c.keys);
        EXPECT_EQ(DoorReadNumber(), c.value);
        EXPECT_EQ(Echo(), c.echo);
    }
}

TEST_F(LineInputTest, ReadNumberRefusesThe256thCharacter) {
    // The 1 is character 255 and is kept; the 2 is character 256 and is dropped. Had it been
    // stored, the result would be 12.
    FakeLineBytes(std::string(254, '0') + "12\r");
    EXPECT_EQ(DoorReadNumber(), 1);
    EXPECT_EQ(Echo(), std::string(254, '0') + "1\r\n");
}

}  // namespace
