// Line and number input from the caller's keys: what is stored and what is echoed.
#include "door/interact/line_input.h"

#include <gtest/gtest.h>

#include <string>

#include "interact_fixture.h"

namespace {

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

struct ReadLineCase {
    const char* name;
    std::string keys;
    int16_t maxLength;
    std::string text;
    std::string echo;
};

const std::string k85(85, 'w');
const std::string k80(80, 'w');

const ReadLineCase kReadLines[] = {
    {"keys past the maximum are neither stored nor echoed", "abcdefg\r", 5, "abcde", "abcde\r\n"},
    {"maximum 0 means 80", k85 + "\r", 0, k80, k80 + "\r\n"},
    {"negative maximum means 80", k85 + "\r", -5, k80, k80 + "\r\n"},
    {"backspace echoes the byte 8 alone", "ab\bc\r", 10, "ac", "ab\bc\r\n"},
    {"backspace on an empty text is silent", "\b\bx\r", 10, "x", "x\r\n"},
    {"backspace frees room at the maximum", "abc\bd\r", 3, "abd", "abc\bd\r\n"},
    {"control characters and 0 are stored", std::string("\0\x1b\t\n\x7f", 5) + "\r", 10,
     std::string("\0\x1b\t\n\x7f", 5), std::string("\0\x1b\t\n\x7f", 5) + "\r\n"},
    {"nothing is upper-cased or trimmed", " Mixed Case \r", 20, " Mixed Case ", " Mixed Case \r\n"},
    {"Enter alone gives an empty text", "\r", 10, "", "\r\n"},
    {"the maximum of a field", std::string(260, 'k') + "\r", 255, std::string(255, 'k'),
     std::string(255, 'k') + "\r\n"},
};

TEST_F(LineInputTest, ReadLineStoresAndEchoes) {
    for (const ReadLineCase& c : kReadLines) {
        SCOPED_TRACE(c.name);
        FakeClearLineOutput();
        FakeLineBytes(c.keys);
        EXPECT_EQ(DoorReadLine(c.maxLength), c.text);
        EXPECT_EQ(Echo(), c.echo);
    }
}

TEST_F(LineInputTest, ReadLineEchoesOnTheLocalScreenToo) {
    FakeLineBytes("ab\bc\r");
    DoorReadLine(10);
    EXPECT_EQ(FakeScreenRow(1).substr(0, 3), "ac ");
    EXPECT_EQ(ConsoleWhereY(), 2);
}

TEST_F(LineInputTest, ReadLineTakesTheSysopsKeysAsWell) {
    FakeKeys("lo");
    FakeLineBytes("re\r", 1000);
    EXPECT_EQ(DoorReadLine(10), "lore");
}

struct NumberCase {
    std::string text;
    bool converts;
    int16_t value;
};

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
        int16_t value = 12345;
        EXPECT_EQ(DoorConvertNumber(c.text, value), c.converts);
        if (c.converts) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST_F(LineInputTest, ReadNumberGivesZeroForAnythingElseAndEndsTheLine) {
    struct TypedCase {
        std::string keys;
        int16_t value;
        std::string echo;
    };
    const TypedCase kTyped[] = {
        {"  42\r", 42, "  42\r\n"},   {"-17\r", -17, "-17\r\n"}, {"$1F\r", 31, "$1F\r\n"},
        {"12x\b\r", 12, "12x\b\r\n"}, {"42 \r", 0, "42 \r\n"},   {"\r", 0, "\r\n"},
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
    FakeLineBytes(std::string(254, '0') + "12\r");
    EXPECT_EQ(DoorReadNumber(), 1);
    EXPECT_EQ(Echo(), std::string(254, '0') + "1\r\n");
}

}  // namespace
