// Chat on scripted keys from both sides: the split screen's areas, word wrap and scrolling,
// line chat, the screens given back after Escape, and sysop keys that never come from the line.
#include "door/interact/chat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chat_screens.h"
#include "door/screen/door_console.h"
#include "door/screen/local_ansi.h"
#include "door/screen/status_line.h"
#include "interact_fixture.h"
#include "platform/process.h"

namespace {

constexpr const char* kCarrierMessage = "Loss of Carrier Detected!  Returning to BBS!";
const std::string kBlankRow(80, ' ');

// What the caller had been sent when the door paused.
std::string gLineAtPause;
int gPauseMs = 0;
void (*gFakeSleep)(int) = nullptr;
void RecordingSleep(int ms) {
    gLineAtPause = FakeLineOutput();
    gPauseMs += ms;
    gFakeSleep(ms);
}

class ChatTest : public InteractTest {
  protected:
    void SetUp() override {
        InteractTest::SetUp();
        gSession.callerName = "JOHN DOE";
        gSession.doorName = "DALK";
        gLineAtPause.clear();
        gPauseMs = 0;
        gFakeSleep = gClock.sleepMs;
        gClock.sleepMs = RecordingSleep;
        DoorStatusLine();
    }

    // Runs chat on the keys scripted so far and stops the program with F9 at the time, so
    // that the chat screen stays to be looked at.
    static void ChatUntilF9(int64_t atMs = -1) {
        FakeExtendedKey(kScanF9, atMs);
        EXPECT_EQ(FakeRunUntilExit(RunChat), 0);
        ComFlush();
    }
};

TEST_F(ChatTest, SplitScreenDrawsTheFrameAndStartsInTheSysopsArea) {
    gScreen.cells[0] = 'M';  // a menu that chat clears away
    ChatUntilF9();
    const std::string line32(32, '\xCD');
    EXPECT_EQ(FakeScreenRow(11), line32 + "[ Chat Mode ]" + std::string(35, '\xCD'));
    for (int x = 1; x <= 80; ++x) {
        const bool words = x >= 34 && x <= 44;
        ASSERT_EQ(FakeScreenAttr(x, 11), words ? 0x0A : 0x0E) << "column " << x;
    }
    for (int y = 1; y <= 23; ++y) {
        if (y != 11) {
            EXPECT_EQ(FakeScreenRow(y), kBlankRow) << "row " << y;
        }
    }
    ExpectCursor(1, 1);
    EXPECT_EQ(ConsoleAttribute(), 0x0F);
    EXPECT_TRUE(gSession.chatActive);  // F9 ended the program in the middle of chat
}

TEST_F(ChatTest, SplitScreenUnlessARemoteCallerWithoutAnsiLeavesTheProbeUnanswered) {
    struct FormCase {
        const char* name;
        int32_t baudRate;
        bool ansiGraphics;
        const char* answer;  // the caller terminal's reply to the probe
        bool split;
    };
    const FormCase kCases[] = {
        {"local session, ansi off", 0, false, nullptr, true},
        {"caller with ansi", 2400, true, nullptr, true},
        {"caller without ansi whose terminal answers", 2400, false, "\x1b[12;40R", true},
        {"caller without ansi, no answer", 2400, false, nullptr, false},
    };
    for (const FormCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.baudRate != 0) StartRemote(c.baudRate, c.ansiGraphics);
        gSession.ansiGraphics = c.ansiGraphics;
        if (c.answer != nullptr) FakeLineBytes(c.answer, 10);
        ChatUntilF9(5000);
        std::string screen;
        for (int y = 1; y <= 23; ++y) screen += FakeScreenRow(y);
        // Without ansi the cursor moves are off, so the frame lands wherever the text runs.
        EXPECT_EQ(screen.find("[ Chat Mode ]") != std::string::npos, c.split);
        EXPECT_EQ(screen.find("Chat mode entered") != std::string::npos, !c.split);
    }
}

TEST_F(ChatTest, EachSideTypesInItsOwnAreaAndColourAndKeepsItsCursor) {
    StartRemote(2400, true);
    FakeLineBytes("hi", 0);  // the caller's key comes first
    FakeKeys("yo", 100);
    FakeLineBytes("!", 200);
    ChatUntilF9(300);
    EXPECT_EQ(Trimmed(1), "yo");
    EXPECT_EQ(Trimmed(12), "hi!");
    for (int x = 1; x <= 2; ++x) EXPECT_EQ(FakeScreenAttr(x, 1), 0x0F);
    for (int x = 1; x <= 3; ++x) EXPECT_EQ(FakeScreenAttr(x, 12), 0x0B);
    ExpectCursor(4, 12);
    // The caller's terminal gets the same: colour and position change at each change of side
    // (the colour as the change from the side before).
    const std::string out = FakeLineOutput();
    const std::string caller = "\x1b[12;1Hhi";
    const std::string sysop = CallerColourChange(0x0B, 0x0F) + "\x1b[1;1Hyo";
    const std::string back = CallerColourChange(0x0F, 0x0B) + "\x1b[12;3H!";
    EXPECT_NE(out.find(caller + sysop + back), std::string::npos) << out;
}

struct RowEndCase {
    const char* name;
    std::string keys;
    std::vector<std::string> rows;  // rows 1 to 3, trailing blanks dropped
    int x, y;
};

TEST_F(ChatTest, RowEndsWrapBlanksEnterAndBackspace) {
    const std::string a79(79, 'a');
    const std::string a70(70, 'a');
    const RowEndCase kCases[] = {
        {"79 letters and one more", a79 + "b", {a79, "b", ""}, 2, 2},
        {"second word straddles column 80", a70 + " bcdefghi" + "j", {a70, "bcdefghij", ""}, 10, 2},
        {"blank typed in column 79",
         std::string(78, 'a') + " b",
         {std::string(78, 'a'), "b", ""},
         2,
         2},
        {"blank typed after 79 characters", a79 + " b", {a79, "b", ""}, 2, 2},
        {"carried word fills the next row",
         " " + std::string(78, 'a') + "bc",
         {"", std::string(78, 'a') + "b", "c"},
         2,
         3},
        {"Enter in the middle of a row", "ab\rcd", {"ab", "cd", ""}, 3, 2},
        {"backspace at column 1 does nothing", "\b\bab\b\b\bc", {"c", "", ""}, 2, 1},
        {"backspace never joins rows", "ab\r\bc", {"ab", "c", ""}, 2, 2},
    };
    for (const RowEndCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FakeKeys(c.keys);
        ChatUntilF9();
        for (int y = 1; y <= 3; ++y) EXPECT_EQ(Trimmed(y), c.rows[y - 1]) << "row " << y;
        ExpectCursor(c.x, c.y);
    }
}

// Lines "L1" to "L<n>" separated by Enter.
std::string Lines(int first, int last) {
    std::string keys;
    for (int i = first; i <= last; ++i) keys += "L" + std::to_string(i) + (i < last ? "\r" : "");
    return keys;
}

struct ScrollCase {
    const char* name;
    bool caller;
    std::string keys;
    std::vector<std::string> rows;  // the area's first six rows afterwards
    int x;
};

TEST_F(ChatTest, TheEleventhLineScrollsOnlyItsOwnArea) {
    const std::string a70(70, 'a');
    const ScrollCase kCases[] = {
        {"sysop", false, Lines(1, 11), {"L7", "L8", "L9", "L10", "L11", ""}, 4},
        {"caller", true, Lines(1, 11), {"L7", "L8", "L9", "L10", "L11", ""}, 4},
        {"sysop's word wrap on the last row",
         false,
         Lines(1, 9) + "\r" + a70 + " bcdefghij",
         {"L7", "L8", "L9", a70, "bcdefghij", ""},
         10},
    };
    for (const ScrollCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        StartRemote(2400, true);
        const int top = c.caller ? 12 : 1;
        const int other = c.caller ? 1 : 12;
        if (c.caller) {
            FakeKeys("X", 0);
            FakeLineBytes(c.keys, 100);
        } else {
            FakeLineBytes("X", 0);
            FakeKeys(c.keys, 100);
        }
        ChatUntilF9(1000);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(Trimmed(top + i), c.rows[i]) << "row " << top + i;
        for (int y = top + 6; y < top + 10; ++y) EXPECT_EQ(FakeScreenRow(y), kBlankRow);
        const uint8_t colour = c.caller ? 0x0B : 0x0F;
        for (int y = top; y < top + 4; ++y) {
            for (int x = 1; x <= 80; ++x) ASSERT_EQ(FakeScreenAttr(x, y), colour) << x << "," << y;
        }
        ExpectCursor(c.x, top + 4);
        EXPECT_EQ(Trimmed(other), "X");
        EXPECT_EQ(FakeScreenRow(11).substr(32, 13), "[ Chat Mode ]");
    }
}

// Neither side's control bytes and sequences reach the screens: the caller's Escape,
// form feed, cursor and editing keys and a terminal string, the sysop's control keys.
// Backspace and the caller's Delete erase on both screens.
TEST_F(ChatTest, ControlBytesAndSequencesNeverReachTheScreens) {
    StartRemote(2400, true);
    FakeLineBytes(
        "ab\x0c"
        "c\x1b[D\x1b[3~\x1bOA"
        "d\x7f"
        "e\x1b]0;title\x07"
        "f\x1b",
        0);
    FakeKeys("x\x01\x0c\x1a\by", 100);  // chat goes on: the sysop's keys land in his area
    ChatUntilF9(500);
    EXPECT_EQ(Trimmed(12), "abcef");
    EXPECT_EQ(Trimmed(1), "y");
    const std::string out = FakeLineOutput();
    EXPECT_NE(out.find("abcd\b \bef"), std::string::npos);  // the erase on the caller's screen
    EXPECT_EQ(out.find('\x0c'), out.rfind('\x0c'));         // only the frame's own
    for (const char* never : {"\x1b[D", "\x1b[3~", "\x1bOA", "title", "\x7f", "\x01", "\x1a"}) {
        EXPECT_EQ(out.find(never), std::string::npos) << testing::PrintToString(never);
    }
}

TEST_F(ChatTest, F10DuringChatDoesNothing) {
    FakeKeys("a");
    FakeExtendedKey(kScanF10);
    FakeKeys("b");
    ChatUntilF9();
    EXPECT_EQ(Trimmed(1), "ab");  // a second chat would have cleared the "a"
    EXPECT_EQ(FakeScreenRow(11).substr(32, 13), "[ Chat Mode ]");
}

// A sysop key that chat does not use (F6, Home, Alt-D) is acted on, and the key after it
// goes to the side that typed it, even when the caller types first.
TEST_F(ChatTest, TheKeyAfterAConsumedSysopKeyGoesToTheSideThatTypedIt) {
    const uint8_t kScans[] = {kScanF6, kScanHome, kScanAltD};
    for (uint8_t scan : kScans) {
        SCOPED_TRACE(static_cast<int>(scan));
        SetUp();
        gSession.shellAllowed = true;
        StartRemote(2400, true);
        FakeKeys("s", 0);
        FakeExtendedKey(scan, 100);
        FakeOnShell([](const std::string&) {
            FakeLineBytes("c");  // typed while the sysop is in the shell
            return 0;
        });
        FakeLineBytes("c", 200);
        FakeKeys("s", 300);
        ChatUntilF9(400);
        EXPECT_EQ(Trimmed(1), "ss");
        EXPECT_EQ(Trimmed(12), scan == kScanAltD ? "cc" : "c");
    }
}

TEST_F(ChatTest, SplitScreenRedrawsTheStatusLineAtEachKey) {
    FakeKeys("a", 59000);
    ChatUntilF9(61000);  // F9 too is a key: the minute shows before it acts
    EXPECT_EQ(FakeScreenRow(24).substr(65, 14), "Time On  :   1");
    EXPECT_EQ(Trimmed(1), "a");
}

TEST_F(ChatTest, CarrierLossInTheSplitScreenEndsWithTheCarrierMessage) {
    StartRemote(2400, true);
    FakeCarrierLossAt(500);
    EXPECT_EQ(FakeRunUntilExit(RunChat), 0);
    ComFlush();
    EXPECT_NE(FakeLineOutput().find(kCarrierMessage), std::string::npos);
    EXPECT_LT(FakeNowMs(), 1000);  // noticed at once, not at the next key
}

TEST_F(ChatTest, EscapeGivesBothScreensBackAsTheyWere) {
    StartRemote(2400, true);
    DoorStatusLine();
    PaintMenuScreen();
    const std::vector<uint8_t> before = RepaintedCells();
    FakeExtendedKey(kScanF10, 0);
    FakeKeys("hello\rthere", 0);
    FakeLineBytes("hi sysop", 100);
    FakeKeys("\x1b", 200);
    FakeKeys("z", 300);
    EXPECT_EQ(DoorGetKey(), 'z');
    EXPECT_FALSE(gSession.chatActive);
    EXPECT_EQ(RepaintedCells(), before);
    EXPECT_EQ(FakeScreenRow(23).substr(78), "  ");
    ExpectCursor(5, 7);
    EXPECT_EQ(ConsoleAttribute(), 0x1C);

    // A colour goes out only where the attribute changes, plus the final colour.
    int changes = 1;
    for (int i = 1; i < 22 * 80 + 78; ++i) changes += before[i * 2 + 1] != before[i * 2 - 1];
    const std::string out = FakeLineOutput();
    const std::string repaint = out.substr(out.rfind("\x1b[2J"));
    int sent = 0;
    for (size_t at = repaint.find("\x1b["); at != std::string::npos;
         at = repaint.find("\x1b[", at + 1)) {
        const size_t end = repaint.find_first_not_of("0123456789;", at + 2);
        sent += end != std::string::npos && repaint[end] == 'm';
    }
    EXPECT_LE(sent, changes + 1);

    PaintCallerScreen();
    const std::vector<uint8_t> caller = RepaintedCells();
    EXPECT_TRUE(std::equal(caller.begin(), caller.begin() + 23 * 160, before.begin()));
    ExpectCursor(5, 7);
    EXPECT_EQ(ConsoleAttribute(), 0x1C);
}

// The sysop's keys in the forms a terminal or the PC keyboard sends them: from the caller
// they are his own keys (F10 a named key, Alt-D nothing, a 0 byte nothing), never the sysop's.
TEST_F(ChatTest, SysopKeysArrivingFromTheLineAreTheCallersKeys) {
    const struct {
        std::string bytes;
        std::string keys;
    } kSequences[] = {{"\x1b[21~", ""},
                      {"\x1b"
                       "d",
                       ""},
                      {std::string("\0\x44", 2), "D"},
                      {std::string("\0\x20", 2), " "}};
    StartRemote(2400, true);
    FakeKeyboardAttached(false);
    const std::string screen = FakeScreenRow(1) + FakeScreenRow(11);
    for (const auto& sequence : kSequences) {
        SCOPED_TRACE(testing::PrintToString(sequence.bytes));
        FakeLineBytes(sequence.bytes + "z");
        for (char c : sequence.keys) EXPECT_EQ(DoorGetKey(), static_cast<uint8_t>(c));
        EXPECT_EQ(DoorGetKey(), 'z');
        EXPECT_FALSE(gSession.chatActive);
    }
    EXPECT_TRUE(FakeRuns().empty());  // no shell was started
    EXPECT_EQ(FakeScreenRow(1) + FakeScreenRow(11), screen);
    ComFlush();
    EXPECT_EQ(FakeLineOutput().find('\x0c'), std::string::npos);
}

// The ANSI probe that chat sends first to a caller without ANSI, and a time after its
// three-second wait for an answer has passed.
const std::string kProbe = "\x1b[6n\b \b\b \b\b \b\b \b";
constexpr int64_t kAfterProbe = 4000;

class LineChatTest : public ChatTest {
  protected:
    void SetUp() override {
        ChatTest::SetUp();
        StartRemote(2400, false);
        ConsoleClearWindow();
        FakeClearLineOutput();
    }
};

TEST_F(LineChatTest, EnterGivesAnEmptyLineAndTheEndIsShownForASecond) {
    FakeLineBytes("hi\rthere", kAfterProbe);
    FakeKeys("\x1b", kAfterProbe + 100);
    EXPECT_EQ(FakeRunUntilExit(RunChat), -1);
    ComFlush();
    const std::string text = "\r\nChat mode entered..........\r\n\r\nhi\r\n\r\nthere";
    const std::string ended = "\r\nChat mode ended..........\r\n";
    EXPECT_EQ(gLineAtPause, kProbe + text + ended);
    EXPECT_EQ(gPauseMs, 1000);
    const std::string out = FakeLineOutput();
    EXPECT_EQ(out.substr(0, kProbe.size() + text.size() + ended.size() + 1),
              kProbe + text + ended + "\x0c");
    EXPECT_EQ(out.find('\x1b', kProbe.size()), std::string::npos);  // no colour for a plain caller
    EXPECT_FALSE(gSession.chatActive);
}

struct WrapCase {
    const char* name;
    std::string bytes;
    std::string row4, row5, row6;
};

TEST_F(LineChatTest, WordWrapAtColumn80) {
    const std::string a70(70, 'a');
    const WrapCase kCases[] = {
        {"a word moves to the next line", a70 + " bbbbbbbb" + "c", a70, "bbbbbbbbc", ""},
        {"no blank: the line runs on", std::string(80, 'a') + "b", std::string(80, 'a'), "b", ""},
        {"a blank in column 1 does not count", " " + std::string(78, 'a') + "b",
         " " + std::string(78, 'a') + "b", "", ""},
        {"Enter, then an empty line", "ab\rcd", "ab", "", "cd"},
        {"the caller's Escape and sequences show nothing",
         "a\x1b[D\x1b"
         "Ob\x1b",
         "a", "", ""},
        {"Backspace and Delete erase",
         "abc\b\x7f"
         "d",
         "ad", "", ""},
    };
    for (const WrapCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FakeLineBytes(c.bytes, kAfterProbe);
        ChatUntilF9(kAfterProbe + 100);
        EXPECT_EQ(Trimmed(2), "Chat mode entered..........");
        EXPECT_EQ(Trimmed(4), c.row4);
        EXPECT_EQ(Trimmed(5), c.row5);
        EXPECT_EQ(Trimmed(6), c.row6);
    }
}

TEST_F(LineChatTest, TheSysopsKeysAndEscape) {
    FakeKeys("ok\r", kAfterProbe);
    FakeExtendedKey(kScanF10, kAfterProbe);  // nothing while chat runs
    FakeKeys("go\x1b", kAfterProbe);
    EXPECT_EQ(FakeRunUntilExit(RunChat), -1);
    EXPECT_EQ(gLineAtPause, kProbe +
                                "\r\nChat mode entered..........\r\n\r\nok\r\n\r\ngo\r\nChat "
                                "mode ended..........\r\n");
}

TEST_F(LineChatTest, CarrierLossEndsSilently) {
    FakeLineBytes("bye", kAfterProbe);
    FakeCarrierLossAt(kAfterProbe + 500);
    EXPECT_EQ(FakeRunUntilExit(RunChat), 0);
    ComFlush();
    EXPECT_EQ(FakeLineOutput().find("Carrier"), std::string::npos);
    EXPECT_EQ(Trimmed(4), "bye");
    EXPECT_LE(FakeNowMs(), kAfterProbe + 500 + 250);
}

TEST_F(LineChatTest, StatusLineMinutesAreRedrawnOnceAMinuteHasPassed) {
    struct MinuteCase {
        int64_t stopAtMs;
        const char* timeOn;
    };
    const MinuteCase kCases[] = {{60500, "Time On  :   0"}, {61500, "Time On  :   1"}};
    for (const MinuteCase& c : kCases) {
        SCOPED_TRACE(c.stopAtMs);
        SetUp();
        ChatUntilF9(c.stopAtMs);
        EXPECT_EQ(FakeScreenRow(24).substr(65, 14), c.timeOn);
    }
}

// Counts the status-line redraws between waits: each wait marks a cell of the "Time On"
// field, and a redraw since the last wait has overwritten the mark.
int gRedraws = 0;
bool (*gInnerWait)(const int*, int, int) = nullptr;
bool MarkingWait(const int* fds, int count, int timeoutMs) {
    uint8_t* cell = ConsoleCell(66, 24);
    if (cell[0] != '#') ++gRedraws;
    cell[0] = '#';
    return gInnerWait(fds, count, timeoutMs);
}

TEST_F(LineChatTest, TheStatusLineIsRedrawnOnlyOnceAMinute) {
    gInnerWait = gClock.waitReadable;
    gClock.waitReadable = MarkingWait;
    gRedraws = -1;  // the first wait finds no mark yet
    ChatUntilF9(150 * 1000);
    EXPECT_EQ(gRedraws, 2);  // at 61 and at 122 seconds
}

}  // namespace
