// The status line's cells in both layouts, what it gives back after drawing, and the
// sysop's function keys.
#include "door/screen/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "door/screen/door_console.h"
#include "interact_fixture.h"
#include "platform/process.h"

namespace {

// Draws the two status rows on the fake screen and reads the cells back, first for the layouts and
// then for the sysop keys that change them. The drawing takes its names, times and speed from
// gSession, so a test sets those fields or moves the fake clock before it draws. Sysop keys are
// queued on the console and taken by ReadLocalKey, which acts on them itself and returns 0 unless
// the program ends. Expected columns count from 1 but string indexes from 0, so column 66 is index
// 65.
class StatusLineTest : public InteractTest {
  protected:
    void SetUp() override {
        InteractTest::SetUp();
        gSession.callerName = "JOHN DOE";
        gSession.doorName = "DALK DOOR";  // 9 characters: starts at column 36
        gSession.securityLevel = 20;
        gSession.minutesAllowed = 60;
    }
};

// Every cell of both status rows carries the status attribute.
void ExpectStatusAttribute() {
    for (int y = 24; y <= 25; ++y) {
        for (int x = 1; x <= kScreenColumns; ++x) {
            // The row texts say nothing about colour, so the attributes are checked cell by cell,
            // blanks included. The assertion leaves this helper at the first wrong cell, but the
            // calling test goes on.
            ASSERT_EQ(FakeScreenAttr(x, y), 0x70) << "column " << x << " row " << y;
        }
    }
}

TEST_F(StatusLineTest, CallerLayoutPutsEachFieldAtItsColumn) {
    FakeAdvanceMs(5 * 60 * 1000);  // 5 minutes used, 55 left
    DoorStatusLine();
    // The whole row is compared, so a stray character between two fields fails too. The count is
    // padded to three places, which makes the field end in column 79.
    EXPECT_EQ(FakeScreenRow(24),
              RowWith({{2, "JOHN DOE"}, {36, "DALK DOOR"}, {66, "Time On  :   5"}}));
    EXPECT_EQ(FakeScreenRow(25), RowWith({{2, "Security Level: 20"},
                                          {33, "[HOME] For Help"},
                                          {52, "(LOCAL)"},
                                          {66, "Time Left : 55"}}));
    ExpectStatusAttribute();
}

TEST_F(StatusLineTest, KeyLegendLayout) {
    gSession.statusHelp = true;
    // The legend says when the sysop has left the drop to the shell off.
    for (const bool shell : {true, false}) {
        SCOPED_TRACE(shell);
        gSession.shellAllowed = shell;
        DoorStatusLine();
        EXPECT_EQ(FakeScreenRow(24),
                  RowWith({{2, "[F6] Take 5 Minutes"},
                           {30, shell ? "[ALT]+[D] Drop To DOS" : "[ALT]+[D] Drop To DOS (off)"},
                           {65, "[F9] Quit Door"}}));
        EXPECT_EQ(FakeScreenRow(25),
                  RowWith({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}}));
        ExpectStatusAttribute();
    }
}

TEST_F(StatusLineTest, SpeedTextIsCentredOnColumn55) {
    struct SpeedCase {
        int32_t baudRate;
        const char* text;
        int column;
    };
    // The start is 55 minus half the length, rounded down: "(115200)" has 8 characters and starts
    // at 51, "(300)" has 5 and starts at 53. A rate of 0 is shown as a local session.
    const SpeedCase kSpeeds[] = {
        {0, "(LOCAL)", 52}, {2400, "(2400)", 52}, {115200, "(115200)", 51}, {300, "(300)", 53}};
    for (const SpeedCase& c : kSpeeds) {
        SCOPED_TRACE(c.text);
        gSession.baudRate = c.baudRate;
        DoorStatusLine();
        const std::string row = FakeScreenRow(25);
        EXPECT_EQ(row.substr(c.column - 1, std::string(c.text).size()), c.text);
        // The cell before the text must be blank. For "(300)" that is column 52, which the longer
        // "(115200)" of the previous case had filled.
        EXPECT_EQ(row[c.column - 2], ' ');
    }
}

TEST_F(StatusLineTest, DrawsOnTheLocalScreenOnlyAndAsPlainGlyphs) {
    StartRemote(2400, true);
    gSession.callerName = "A\x1b[2JB";  // shown as it is, never interpreted
    FakeClearLineOutput();
    DoorStatusLine();
    EXPECT_EQ(FakeLineOutput(), "");
    // Each byte of the name takes one cell, ESC included: a blank, six cells of name in columns 2
    // to 7, and a blank. Interpreted, the sequence would have cleared the screen.
    EXPECT_EQ(FakeScreenRow(24).substr(0, 8), " A\x1b[2JB ");
}

TEST_F(StatusLineTest, GivesBackWindowCursorShapeAndAttribute) {
    gScreen.cursorShape = 0x0607;
    ConsoleGotoXY(10, 5);
    // An attribute other than the status rows' 0x70, so one left behind by the drawing would show.
    ConsoleSetAttribute(0x1E);
    UpdateStatusLine(true);
    EXPECT_EQ(ConsoleWhereX(), 10);
    EXPECT_EQ(ConsoleWhereY(), 5);
    EXPECT_EQ(ConsoleAttribute(), 0x1E);
    EXPECT_EQ(gScreen.cursorShape, 0x0607);
    EXPECT_TRUE(gScreen.cursorVisible);
    // Without the window back on rows 1 to 23, the door's next output could run over the status
    // rows.
    EXPECT_EQ(gScreen.windowTop, 1);
    EXPECT_EQ(gScreen.windowBottom, 23);
}

TEST_F(StatusLineTest, ConfinesTheDoorToRows1To23AgainAfterAFullScreenReset) {
    ConsoleReset();  // as the table engine's own start-up leaves the screen
    DoorStatusLine();
    const std::string row24 = FakeScreenRow(24);
    // Forty lines are more than the window holds, so it has to scroll; a window still covering the
    // full screen would carry row 24 away.
    for (int i = 0; i < 40; ++i) ConsoleWriteText("scrolling text\r\n");
    EXPECT_EQ(FakeScreenRow(24), row24);
    EXPECT_EQ(FakeScreenAttr(1, 25), 0x70);
}

TEST_F(StatusLineTest, RedrawWithoutClearingUpdatesFieldsInPlace) {
    DoorStatusLine();
    ConsoleCell(60, 24)[0] = '#';  // a cell no field covers
    // Just over one whole minute, so the time on line goes from 0 to 1 and the time left from 60
    // to 59.
    FakeAdvanceMs(61 * 1000);
    UpdateStatusLine(false);
    EXPECT_EQ(FakeScreenRow(24)[59], '#');
    EXPECT_EQ(FakeScreenRow(24).substr(65, 14), "Time On  :   1");
    EXPECT_EQ(FakeScreenRow(25).substr(65, 14), "Time Left : 59");
    UpdateStatusLine(true);
    EXPECT_EQ(FakeScreenRow(24)[59], ' ');
}

// Counts wider than three columns move their field left so that it still ends in column 79;
// nothing reaches column 80, where a glyph on row 25 would scroll the two rows.
TEST_F(StatusLineTest, WideCountsAndLongTextsStayLeftOfColumn80) {
    struct WideCase {
        int16_t minutesAllowed;
        const char* field;
        int column;
    };
    // The label takes 11 characters and the field must end in column 79: 32767 makes 16
    // characters, so it starts at 64, and -32768 makes 17 and starts at 63. Up to three places it
    // stays at 66.
    const WideCase kWide[] = {
        {32767, "Time Left :32767", 64},
        {-1000, "Time Left :-1000", 64},
        {-32768, "Time Left :-32768", 63},
        {999, "Time Left :999", 66},
    };
    gSession.callerName = std::string(120, 'N');
    gSession.doorName = std::string(100, 'D');
    for (const WideCase& c : kWide) {
        SCOPED_TRACE(c.field);
        gSession.minutesAllowed = c.minutesAllowed;
        DoorStatusLine();
        const std::string row25 = FakeScreenRow(25);
        // This compares up to the end of the row, so the one blank after the field is column 80
        // itself.
        EXPECT_EQ(row25.substr(c.column - 1), std::string(c.field) + " ");
        EXPECT_EQ(row25.substr(0, 18), " Security Level: 2");  // not scrolled away
        EXPECT_EQ(FakeScreenRow(24)[79], ' ');
        // Centring 100 characters would start left of the screen, so the start is held at column
        // 1, over the caller's name.
        EXPECT_EQ(FakeScreenRow(24)[0], 'D');  // the title starts at column 1 at the latest
    }
}

TEST_F(StatusLineTest, NarrowerCountAfterAWideOneLeavesNoStaleCharacters) {
    gSession.minutesAllowed = 32767;
    DoorStatusLine();
    gSession.minutesAllowed = 60;
    UpdateStatusLine(false);
    // The wide field began in column 64 and the new one begins in 66. The rows are not cleared
    // here, so the drawing itself has to blank columns 64 and 65.
    EXPECT_EQ(FakeScreenRow(25).substr(60), RowWith({{66, "Time Left : 60"}}).substr(60));
}

// The keys are judged by what they do to the session and the rows, so the layout tests' fixture
// serves unchanged.
class SysopKeyTest : public StatusLineTest {};

TEST_F(SysopKeyTest, OrdinaryKeysPassUnchanged) {
    // 255 must come back as 255, not as a negative number. The braces give the list a single
    // element type, which the loop needs.
    for (uint8_t key : {uint8_t{'a'}, uint8_t{'Z'}, uint8_t{'7'}, uint8_t{13}, uint8_t{27},
                        uint8_t{8}, uint8_t{255}}) {
        ConsoleQueueKey(key);
        EXPECT_EQ(ReadLocalKey(), key);
    }
}

TEST_F(SysopKeyTest, F6AndF7TakeAndGiveFiveMinutesAndRedrawInPlace) {
    DoorStatusLine();
    ConsoleCell(60, 25)[0] = '#';
    ConsoleQueueExtendedKey(kScanF6);
    EXPECT_EQ(ReadLocalKey(), 0);
    EXPECT_EQ(gSession.minutesAllowed, 55);
    EXPECT_EQ(FakeScreenRow(25).substr(65, 14), "Time Left : 55");
    ConsoleQueueExtendedKey(kScanF7);
    ConsoleQueueExtendedKey(kScanF7);
    // One call takes one key, so two presses of F7 need two calls: 55 + 5 + 5 = 65.
    EXPECT_EQ(ReadLocalKey(), 0);
    EXPECT_EQ(ReadLocalKey(), 0);
    EXPECT_EQ(gSession.minutesAllowed, 65);
    EXPECT_EQ(FakeScreenRow(25).substr(65, 14), "Time Left : 65");
    EXPECT_EQ(FakeScreenRow(25)[59], '#');  // not cleared
}

TEST_F(SysopKeyTest, F7HoldsAnUnlimitedSessionAtTheLargestCount) {
    gSession.minutesAllowed = 32767;
    ConsoleQueueExtendedKey(kScanF7);
    ReadLocalKey();
    // Five more would be 32772, which does not fit in 16 bits; the count stays where it is instead
    // of turning negative.
    EXPECT_EQ(gSession.minutesAllowed, 32767);
}

TEST_F(SysopKeyTest, HomeTogglesTheLegendAndClearsBothRowsEachTime) {
    DoorStatusLine();
    const std::string row24 = FakeScreenRow(24);
    const std::string row25 = FakeScreenRow(25);
    ConsoleCell(79, 25)[0] = '#';
    ConsoleQueueExtendedKey(kScanHome);
    EXPECT_EQ(ReadLocalKey(), 0);
    EXPECT_TRUE(gSession.statusHelp);
    EXPECT_EQ(FakeScreenRow(24).substr(1, 19), "[F6] Take 5 Minutes");
    // No text of the legend reaches column 79 on this row, so only clearing can have removed the
    // mark.
    EXPECT_EQ(FakeScreenRow(25)[78], ' ');
    ConsoleCell(79, 25)[0] = '#';
    ConsoleQueueExtendedKey(kScanHome);
    EXPECT_EQ(ReadLocalKey(), 0);
    EXPECT_FALSE(gSession.statusHelp);
    // The clock has not moved since the first drawing, so the minutes are the same and the rows
    // can be compared whole.
    EXPECT_EQ(FakeScreenRow(24), row24);
    EXPECT_EQ(FakeScreenRow(25), row25);
}

TEST_F(SysopKeyTest, F9EndsWithExitCode0AndSaysNothingToTheCaller) {
    StartRemote(2400, true);
    FakeClearLineOutput();
    ConsoleQueueExtendedKey(kScanF9);
    // The result 0 shows that the key really ended the program and did not just return.
    EXPECT_EQ(FakeRunUntilExit([] { ReadLocalKey(); }), 0);
    EXPECT_EQ(FakeLineOutput(), "");
}

TEST_F(SysopKeyTest, OtherTwoByteKeysDoNothingAndGiveZero) {
    StartRemote(2400, true);
    // Outside a chat F10 has a job of its own, so the flag is set before it joins the keys that do
    // nothing.
    gSession.chatActive = true;  // F10 during chat is one of them
    DoorStatusLine();
    const std::string row24 = FakeScreenRow(24);
    const std::string row25 = FakeScreenRow(25);
    FakeClearLineOutput();
    for (uint8_t scan : {kScanUp, kScanDown, kScanLeft, kScanRight, kScanPgUp, kScanPgDn, kScanEnd,
                         kScanIns, kScanDel, kScanF1, kScanF10}) {
        SCOPED_TRACE(static_cast<int>(scan));
        ConsoleQueueExtendedKey(scan);
        EXPECT_EQ(ReadLocalKey(), 0);
        EXPECT_FALSE(ConsoleKeyPressed());  // the scan code was taken with it
    }
    EXPECT_EQ(gSession.minutesAllowed, 60);
    EXPECT_FALSE(gSession.statusHelp);
    EXPECT_EQ(FakeScreenRow(24), row24);
    EXPECT_EQ(FakeScreenRow(25), row25);
    EXPECT_EQ(FakeLineOutput(), "");
}

TEST_F(SysopKeyTest, ALoneZeroDoesNotWaitForAScanCode) {
    FakeKeys(std::string(1, '\0'));
    FakeKeys("a", 5000);
    ASSERT_TRUE(ConsoleKeyPressed());
    EXPECT_EQ(ReadLocalKey(), 0);
    // The next key comes only at 5000, so a clock still at 0 proves that the 0 was not held back
    // for a second byte. The a is then an ordinary key and not a scan code.
    EXPECT_EQ(FakeNowMs(), 0);
    EXPECT_EQ(DoorGetKey(), 'a');
}

TEST_F(SysopKeyTest, DoorClearScreenRedrawsTheStatusLineThroughTheHook) {
    DoorStatusLine();
    ConsoleCell(60, 24)[0] = '#';
    FakeAdvanceMs(2 * 60 * 1000);
    DoorClearScreen();
    EXPECT_EQ(FakeScreenRow(24).substr(65, 14), "Time On  :   2");
    // The mark outlives both steps: clearing the door's screen leaves row 24 alone, and the redraw
    // writes only its fields.
    EXPECT_EQ(FakeScreenRow(24)[59], '#');  // redrawn without clearing
}

}  // namespace
