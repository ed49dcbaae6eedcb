// The bytes the caller receives from the dual output operations.
#include "door/screen/door_console.h"
#include "door_test_env.h"

#include <gtest/gtest.h>

#include <string>

#include "door/line/serial_port.h"
#include "door/session/door_session.h"
#include "fake_platform.h"
#include "platform/console.h"

namespace {

const std::string kEsc = "\x1b";

// Text goes through the door's output operations, and each test then looks at two places: the
// bytes on the fake line through Sent, and the cursor and attributes of the local console.
class DoorConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeInstall();
        FakeLineEnabled(true);
        // The window leaves out the rows below 23, as the tests of cursor moves outside it need.
        ConsoleSetWindow(1, 1, kScreenColumns, 23);
        // The rate must not be 0, since that marks a local session, for which nothing is sent.
        gSession.baudRate = 2400;
        gSession.ansiGraphics = true;
        TestComOpen(1);
    }
    // Flushes first so that bytes still waiting in the port are counted, then empties the fake
    // line. Each call therefore returns just what was sent since the one before.
    std::string Sent() {
        ComFlush();
        const std::string out = FakeLineOutput();
        FakeClearLineOutput();
        return out;
    }
};

// Colour 14 on background 0 is attribute 0x0E. It must be in force again after the line end, and
// the text itself must have been drawn in it.
TEST_F(DoorConsoleTest, TheLocalLineEndIsGreyAndTheColourComesBack) {
    DoorSetColor(14, 0);
    DoorWriteLn("Hi");
    EXPECT_EQ(ConsoleAttribute(), 0x0E);
    EXPECT_EQ(FakeScreenAttr(1, 1), 0x0E);
}
TEST_F(DoorConsoleTest, WithoutAnsiColourAndCursorAreSkippedAndClearingIsAFormFeed) {
    gSession.ansiGraphics = false;
    // Starts away from the target of DoorGotoXY, so that a move carried out on the local screen
    // alone would show in the column check.
    ConsoleGotoXY(5, 5);
    DoorSetColor(14, 1);
    DoorGotoXY(1, 23);
    EXPECT_EQ(Sent(), "");
    // Without ANSI the colour is skipped on the local console too: 14 on 1 would give 0x1E, but
    // the attribute stays 0x07.
    EXPECT_EQ(ConsoleAttribute(), 0x07);
    EXPECT_EQ(ConsoleWhereX(), 5);
    DoorWriteLn("Hi");
    EXPECT_EQ(Sent(), "Hi\r\n");
    DoorClearScreen();
    EXPECT_EQ(Sent(), "\x0c");
    EXPECT_EQ(ConsoleWhereX(), 1);
    EXPECT_EQ(ConsoleWhereY(), 1);
}

// Each case starts with a caller's terminal whose colour and screen the door does not know.
TEST_F(DoorConsoleTest, TheCallerGetsTheColourWithTheTextAndOnlyWhatChanges) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below can capture nothing and act through the
        // door's shared state only.
        void (*call)();
        std::string sent;
    };
    // Clearing is two sequences, erase the screen and then home the cursor.
    const std::string clear = kEsc + "[2J" + kEsc + "[H";
    const Case kCases[] = {
        {"a colour goes out with the next text, in full while the terminal's is unknown",
         [] {
             DoorSetColor(14, 0);
             DoorWrite("Hi");
         },
         kEsc + "[0;1;33;40mHi"},
        {"blinking light red",
         [] {
             // Background 8 has no colour bits, only the blinking bit. The code therefore carries
             // 5 for blinking and still 40 for black.
             DoorSetColor(12, 8);
             DoorWrite("X");
         },
         kEsc + "[0;5;1;31;40mX"},
        {"from a known colour only the change",
         [] {
             DoorSetColor(14, 0);
             DoorWrite("A");
             // 14 and 12 are both bright, so bold stays as it is and only the red foreground 31
             // and the blue background 44 go out.
             DoorSetColor(12, 1);
             DoorWrite("B");
         },
         kEsc + "[0;1;33;40mA" + kEsc + "[31;44mB"},
        {"switching bold or blinking off takes the complete code",
         [] {
             DoorSetColor(14, 0);
             DoorWrite("A");
             // 6 is the dark form of 14. Bold has to go off, which is done with a reset, and the
             // reset loses the rest, so foreground and background follow again.
             DoorSetColor(6, 0);
             DoorWrite("B");
         },
         kEsc + "[0;1;33;40mA" + kEsc + "[0;33;40mB"},
        {"colours set again before any text cost one code, the same colour none",
         [] {
             DoorSetColor(1, 0);
             // Replaces 1 on 0 before any text has used it, so that colour never reaches the line.
             DoorSetColor(14, 1);
             DoorWrite("X");
             DoorSetColor(14, 1);
             DoorWrite("Y");
         },
         kEsc + "[0;1;33;44mXY"},
        {"blanks need only their background",
         [] {
             DoorSetColor(14, 0);
             DoorWrite("A");
             // A blank shows no foreground. The background is still black, so the change to 12 is
             // left unsent.
             DoorSetColor(12, 0);
             DoorWrite("  ");
         },
         kEsc + "[0;1;33;40mA  "},
        {"a line end in black needs no colour; an empty line none at all",
         [] {
             DoorSetColor(14, 0);
             // The colour is still unknown to the terminal at this point, yet the bare line end
             // goes out without one. The code waits for the \"Hi\" that follows.
             DoorWriteLn("");
             DoorWriteLn("Hi");
             DoorWrite("x");
         },
         "\r\n" + kEsc + "[0;1;33;40mHi\r\nx"},
        {"a line end in a coloured background goes out in black",
         [] {
             // The background is switched to black for the line end alone and back to 44 with the
             // next text. The foreground needs no code in either step.
             DoorSetColor(14, 1);
             DoorWriteLn("Hi");
             DoorWrite("x");
         },
         kEsc + "[0;1;33;44mHi" + kEsc + "[40m\r\n" + kEsc + "[44mx"},
        {"a text's own colours pass and leave the colour unknown",
         [] {
             DoorSetColor(14, 0);
             DoorWrite("A");
             // After a text with its own sequence the tracked colour no longer holds. \"Y\" goes
             // out with no code before it, and setting the same 14 on 0 again sends the full code
             // instead of nothing.
             DoorWrite("\x1b[1mX");
             DoorWriteLn("Y");
             DoorSetColor(14, 0);
             DoorWrite("B");
         },
         kEsc + "[0;1;33;40mA" + kEsc + "[1mXY\r\n" + kEsc + "[0;1;33;40mB"},
        {"trailing blanks on a cleared screen stay out, inner ones go",
         [] {
             DoorSetColor(7, 0);
             DoorClearScreen();
             // The two blanks dropped here would change nothing on a black, freshly cleared row,
             // while the blank between a and b is needed to place the b.
             DoorWriteLn("a b   ");
             DoorWriteLn("   ");
         },
         kEsc + "[0;37;40m" + clear + "a b\r\n\r\n"},
        {"trailing blanks in a coloured background are kept",
         [] {
             DoorSetColor(7, 1);
             DoorClearScreen();
             DoorWriteLn("ab  ");
         },
         kEsc + "[0;37;44m" + clear + "ab  " + kEsc + "[40m\r\n"},
        {"a line that would wrap keeps its blanks, and the row after it is not known",
         [] {
             DoorSetColor(7, 0);
             DoorClearScreen();
             // 70 letters and the ten b's fill 80 columns, so the c is the character that wraps.
             // From there on the row's content is not known to be blank, and \"d  \" keeps its
             // blanks as well.
             DoorWrite(std::string(70, 'a'));
             DoorWriteLn("bbbbbbbbbbc  ");
             DoorWriteLn("d  ");
         },
         kEsc + "[0;37;40m" + clear + std::string(70, 'a') + "bbbbbbbbbbc  \r\nd  \r\n"},
        {"trailing blanks where the screen was not cleared are kept",
         [] {
             DoorSetColor(7, 0);
             DoorWriteLn("ab  ");
         },
         kEsc + "[0;37;40mab  \r\n"},
        {"erasing at the end of a blank row: cursor back and erase to the end",
         [] {
             DoorSetColor(7, 0);
             DoorClearScreen();
             DoorWrite("More (Y/n):");
             // The prompt is 11 characters long, so the erasure goes back to column 1. One cursor
             // move replaces eleven single steps.
             DoorEraseBack(11);
             DoorWrite("x");
         },
         kEsc + "[0;37;40m" + clear + "More (Y/n):" + kEsc + "[11D" + kEsc + "[Kx"},
        {"a short erasure backs up with BS",
         [] {
             DoorSetColor(7, 0);
             DoorClearScreen();
             DoorWrite("ab");
             // Two BS bytes are shorter than the four bytes of a cursor move by 2.
             DoorEraseBack(2);
         },
         kEsc + "[0;37;40m" + clear + "ab\b\b" + kEsc + "[K"},
        {"erasing where the row may hold more: BS-SP-BS",
         [] {
             DoorSetColor(7, 0);
             // The screen was not cleared, so text may stand to the right of the cursor. Erasing
             // to the end of the row could remove it, and each cell is blanked singly instead.
             DoorGotoXY(5, 5);
             DoorWrite("ab");
             DoorEraseBack(2);
         },
         kEsc + "[0;37;40m" + kEsc + "[5;5Hab\b \b\b \b"},
        {"cursor outside the window", [] { DoorGotoXY(80, 30); }, kEsc + "[30;80H"},
        {"negative", [] { DoorGotoXY(-1, 2); }, kEsc + "[2;-1H"},
        {"clear", [] { DoorClearScreen(); }, clear},
        {"the colour for a terminal handed back goes out without text",
         [] {
             DoorSetColor(7, 0);
             DoorSendColour();
         },
         kEsc + "[0;37;40m"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Colour and screen state would otherwise carry over from the case before. Forgetting them
        // comes first, and anything sent up to here is then thrown away so that it is not counted
        // in the case.
        DoorForgetCallerScreen();
        (void)Sent();
        c.call();
        EXPECT_EQ(Sent(), c.sent);
    }
    DoorSetColor(12, 8);
    EXPECT_EQ(ConsoleAttribute(), 0x8C);
    // The background comes back with its blinking bit. A caller can thus save both colours and set
    // them again without losing the blinking, as the next two lines check.
    EXPECT_GE(DoorGetBackground(), 8);
    DoorSetColor(DoorGetForeground(), DoorGetBackground());
    EXPECT_EQ(ConsoleAttribute(), 0x8C);
}

TEST_F(DoorConsoleTest, ALocalSessionSendsNothingButStillColoursTheScreen) {
    gSession.baudRate = 0;
    DoorSetColor(14, 1);
    DoorGotoXY(3, 4);
    DoorWriteLn("local");
    DoorClearScreen();
    EXPECT_EQ(Sent(), "");
    // 14 on 1 gives 0x1E. The line end and the clearing after it must both leave that attribute in
    // place.
    EXPECT_EQ(ConsoleAttribute(), 0x1E);
}

TEST_F(DoorConsoleTest, EscapeSequencesInATextReachTheCallerEvenWithoutAnsi) {
    gSession.ansiGraphics = false;
    DoorWrite("\x1b[31mred");
    EXPECT_EQ(Sent(), "\x1b[31mred");
    // Without ANSI neither a cursor move nor an erase sequence may be used, so two characters cost
    // two BS-SP-BS groups.
    DoorEraseBack(2);
    EXPECT_EQ(Sent(), "\b \b\b \b");
}

// The colour is only noted when set and would go out with the next text. ANSI is switched off in
// between, so the noted colour must be dropped at sending time, even when DoorSendColour asks for
// it outright.
TEST_F(DoorConsoleTest, AColourSetBeforeTheProbeFoundNoAnsiIsNeverSent) {
    DoorSetColor(14, 0);
    gSession.ansiGraphics = false;
    DoorWrite("x");
    DoorWriteLn("y");
    DoorSendColour();
    EXPECT_EQ(Sent(), "xy\r\n");
}

}  // namespace
