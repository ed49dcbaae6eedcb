// The caller's keys: every key of the terminals of terminfo and their replies decoded as
// one event, whole or split at any byte; Enter in all its forms is one key, on a line with
// telnet handling or without.
#include "door/interact/caller_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "chat_screens.h"
#include "door/interact/chat.h"
#include "door/interact/line_input.h"
#include "door/line/telnet.h"
#include "interact_fixture.h"
#include "terminal_keys.h"

namespace {

std::string What(const TerminalKey& k) {
    return std::string(k.terminal) + " " + k.name + " " + testing::PrintToString(k.bytes);
}

// Feeds the bytes in pieces at the cut points (each a few milliseconds after the last,
// well inside the pause), looking for an expired pause between pieces as a wait would;
// the keys decoded.
std::vector<CallerKey> Decode(CallerKeyDecoder& d, const std::string& bytes,
                              const std::vector<size_t>& cuts, int64_t& now) {
    std::vector<CallerKey> keys;
    CallerKey out[2];
    size_t piece = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (piece < cuts.size() && cuts[piece] == i) {
            ++piece;
            now += 10;
            for (int n = CallerKeyExpire(d, now, out), j = 0; j < n; ++j) keys.push_back(out[j]);
        }
        const int n = CallerKeyFeed(d, static_cast<uint8_t>(bytes[i]), now, out);
        for (int j = 0; j < n; ++j) keys.push_back(out[j]);
    }
    now += kCallerKeyGapMs;  // the pause after the last byte
    for (int n = CallerKeyExpire(d, now, out), j = 0; j < n; ++j) keys.push_back(out[j]);
    return keys;
}

// The scan codes the keys every terminal has must give, by capability.
const std::map<std::string, uint8_t> kNamed = {
    {"kcuu1", kScanUp},    {"kcud1", kScanDown}, {"kcub1", kScanLeft},
    {"kcuf1", kScanRight}, {"knp", kScanPgDn},   {"kpp", kScanPgUp},
};

// Whole, and cut at every byte: between two letters, a key is the letters and at most one
// named key (the keypad's Enter is Enter); a reply is the letters alone.
TEST(CallerKeyDecoderTest, EveryTerminalKeyAndReplyIsOneEventWholeOrSplit) {
    ASSERT_GT(std::size(kTerminalKeys), 300u);
    for (const TerminalKey& k : kTerminalKeys) {
        const std::string bytes = std::string("a") + k.bytes + "b";
        std::vector<std::vector<size_t>> cutsList = {{}};
        std::vector<size_t> every;
        for (size_t i = 1; i < bytes.size(); ++i) every.push_back(i);
        cutsList.push_back(every);
        for (size_t i = 2; i + 1 < bytes.size(); ++i) cutsList.push_back({i});
        for (const std::vector<size_t>& cuts : cutsList) {
            SCOPED_TRACE(What(k) + " in " + std::to_string(cuts.size() + 1) + " pieces");
            CallerKeyDecoder d;
            int64_t now = 1000;
            const std::vector<CallerKey> keys = Decode(d, bytes, cuts, now);
            ASSERT_GE(keys.size(), 2u);
            EXPECT_EQ(keys.front(), (CallerKey{'a', 0}));
            EXPECT_EQ(keys.back(), (CallerKey{'b', 0}));
            const std::vector<CallerKey> middle(keys.begin() + 1, keys.end() - 1);
            const bool reply = std::string(k.terminal) == "reply";
            if (std::string(k.name) == "kent") {
                EXPECT_EQ(middle, (std::vector<CallerKey>{{13, 0}}));
            } else if (reply) {
                EXPECT_TRUE(middle.empty());
            } else {
                ASSERT_LE(middle.size(), 1u);
                if (!middle.empty()) {
                    EXPECT_EQ(middle[0].byte, 0);
                }
                const auto named = kNamed.find(k.name);
                if (named != kNamed.end()) {
                    ASSERT_EQ(middle.size(), 1u);
                    EXPECT_EQ(middle[0].scanCode, named->second);
                }
            }
            EXPECT_FALSE(CallerKeyHolding(d));
        }
    }
}

TEST(CallerKeyDecoderTest, PlainBytesControlBytesAndTheEndsOfSequences) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<CallerKey> keys;
    };
    const Case kCases[] = {
        {"letters and the PC character set", "a\x82\xff", {{'a', 0}, {0x82, 0}, {0xff, 0}}},
        {"Backspace and Delete are Backspace", "\b\x7f", {{8, 0}, {8, 0}}},
        {"a control byte is itself", "\x01\x18\x1a", {{1, 0}, {0x18, 0}, {0x1a, 0}}},
        {"NUL is nothing", std::string("\0x\0", 3), {{'x', 0}}},
        {"ESC alone is Escape after its pause", "\x1b", {{27, 0}}},
        {"ESC ESC: the first stood alone", "\x1b\x1b", {{27, 0}, {27, 0}}},
        {"an Alt-key is nothing", "\x1bq", {}},
        {"ESC then a letter above 0x7F: both count", "\x1b\x82", {{27, 0}, {0x82, 0}}},
        {"Enter inside a sequence ends it", "\x1b[12\r", {{13, 0}}},
        {"Delete inside a sequence ends it", "\x1b[\x7f", {{8, 0}}},
        {"ESC inside a sequence starts the next", "\x1b[1\x1b[A", {{0, kScanUp}}},
        {"half a sequence at a pause is nothing", "\x1b[1;", {}},
        {"a CSI sequence past its bound ends there",
         "\x1b[" + std::string(kCallerKeyMaxSequence + 2, '1') + "x",
         {{'1', 0}, {'1', 0}, {'x', 0}}},
        {"a string past its bound ends there: typing again",
         "\x1b]" + std::string(kCallerKeyMaxString + 1, 's') + "xy",
         {{'s', 0}, {'x', 0}, {'y', 0}}},
        {"a string up to its bound is one event",
         "\x1b]" + std::string(kCallerKeyMaxString, 's') + "\x07z",
         {{'z', 0}}},
        {"a string's other ESC starts a sequence", "\x1b]0;t\x1b[B", {{0, kScanDown}}},
        {"Ctrl-Up (xterm) is Up", "\x1b[1;5A", {{0, kScanUp}}},
        {"F12 and Shift-Tab", "\x1b[24~\x1b[Z", {{0, 0x86}, {0, 0x0F}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        CallerKeyDecoder d;
        int64_t now = 0;
        EXPECT_EQ(Decode(d, c.bytes, {}, now), c.keys);
    }
}

// Enter ends a field once in every form a client sends it; the byte after the CR is never
// a second key, and a bare LF counts only from a client that has never sent CR.
TEST(CallerKeyDecoderTest, EnterIsOneKeyInEveryForm) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string keys;
    };
    const Case kCases[] = {
        {"CR", "a\rb\r", "a\rb\r"},
        {"CR LF", "a\r\nb\r\n", "a\rb\r"},
        {"CR NUL", std::string("a\r\0b\r\0", 6), "a\rb\r"},
        {"LF from a client that never sends CR", "a\nb\n", "a\rb\r"},
        {"LF CR", "a\n\rb\n\r", "a\rb\r"},
        {"a stray LF once the client sent CR", "a\rb\nc\r", "a\rbc\r"},
        {"two Enters", "\r\r\n\r", "\r\r\r"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        CallerKeyDecoder d;
        int64_t now = 0;
        std::string keys;
        for (const CallerKey& k : Decode(d, c.bytes, {}, now))
            keys.push_back(static_cast<char>(k.byte));
        EXPECT_EQ(keys, c.keys);
        // The same bytes one at a time, each long after the last.
        CallerKeyDecoder apart;
        std::vector<size_t> every;
        for (size_t i = 1; i < c.bytes.size(); ++i) every.push_back(i);
        keys.clear();
        for (const CallerKey& k : Decode(apart, c.bytes, every, now))
            keys.push_back(static_cast<char>(k.byte));
        EXPECT_EQ(keys, c.keys);
    }
}

class CallerLineTest : public InteractTest {};

// Two fields ended by each form of Enter, on a line with telnet handling and on one
// without: both fields come back whole and nothing is left to answer the next question.
TEST_F(CallerLineTest, EveryEnterEndsOneFieldWithTelnetOnOrOff) {
    const std::string kEnds[] = {"\r", "\r\n", std::string("\r\0", 2), "\n"};
    for (const bool telnet : {false, true}) {
        for (const std::string& end : kEnds) {
            SCOPED_TRACE(std::string(telnet ? "telnet " : "raw ") + testing::PrintToString(end));
            DoorTestStart();
            StartRemote(38400);
            if (telnet) {
                std::string offer;
                TelnetStart(offer);
            }
            FakeLineBytes("Board" + end + "Town" + end);
            EXPECT_EQ(DoorReadLine(20), "Board");
            EXPECT_EQ(DoorReadLine(20), "Town");
            FakeLineBytes("y", FakeNowMs() + 1000);
            EXPECT_EQ(DoorGetKey(), 'y') << "a second key came from the line end";
            TelnetResetState();
        }
    }
}

// The escape filter's bound: an unterminated string swallows no more than its bound, and
// what is typed after it is stored.
TEST_F(CallerLineTest, AnUnterminatedStringSwallowsNoMoreThanItsBound) {
    StartRemote(38400);
    FakeLineBytes("a\x1b]" + std::string(kCallerKeyMaxString, 'x') + "Board\r");
    EXPECT_EQ(DoorReadLine(40), "aBoard");
}

// Chat: none of them reaches either screen; the letter after them lands in the caller's
// area on both.
TEST_F(CallerLineTest, InChatNoTerminalKeyOrReplyReachesEitherScreen) {
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split at every byte" : "whole");
        DoorTestStart();
        StartRemote(38400, true);
        const std::string bytes = TerminalKeysWithoutMeaning() + "z";
        for (size_t i = 0; i < bytes.size(); i += split ? 1 : bytes.size()) {
            FakeLineBytes(bytes.substr(i, split ? 1 : bytes.size()), static_cast<int64_t>(i));
        }
        FakeExtendedKey(kScanF9, static_cast<int64_t>(bytes.size()) + 1000);
        EXPECT_EQ(FakeRunUntilExit(RunChat), 0);
        ComFlush();
        EXPECT_EQ(Trimmed(12), "z");
        for (int y = 1; y <= 23; ++y) {
            if (y != 11 && y != 12) {
                EXPECT_EQ(Trimmed(y), "") << "row " << y;
            }
        }
        PaintCallerScreen();
        EXPECT_EQ(Trimmed(12), "z");
        for (int y = 1; y <= 23; ++y) {
            if (y != 11 && y != 12) {
                EXPECT_EQ(Trimmed(y), "") << "the caller's row " << y;
            }
        }
    }
}

}  // namespace
