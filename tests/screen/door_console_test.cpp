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

class DoorConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeInstall();
        FakeLineEnabled(true);
        ConsoleSetWindow(1, 1, kScreenColumns, 23);
        gSession.baudRate = 2400;
        gSession.ansiGraphics = true;
        TestComOpen(1);
    }
    std::string Sent() {
        ComFlush();
        const std::string out = FakeLineOutput();
        FakeClearLineOutput();
        return out;
    }
};

TEST_F(DoorConsoleTest, WriteLnPutsTheLineEndInGreyAndGivesTheColourBack) {
    DoorSetColor(14, 0);
    (void)Sent();
    DoorWriteLn("Hi");
    EXPECT_EQ(Sent(), "Hi" + kEsc + "[0;37;40m\r\n" + kEsc + "[0;1;33;40m");
    EXPECT_EQ(ConsoleAttribute(), 0x0E);
    DoorWriteLn("");
    EXPECT_EQ(Sent(), kEsc + "[0;37;40m\r\n" + kEsc + "[0;1;33;40m");
}

TEST_F(DoorConsoleTest, WithoutAnsiColourAndCursorAreSkippedAndClearingIsAFormFeed) {
    gSession.ansiGraphics = false;
    ConsoleGotoXY(5, 5);
    DoorSetColor(14, 1);
    DoorGotoXY(1, 23);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(ConsoleAttribute(), 0x07);
    EXPECT_EQ(ConsoleWhereX(), 5);
    DoorWriteLn("Hi");
    EXPECT_EQ(Sent(), "Hi\r\n");
    DoorClearScreen();
    EXPECT_EQ(Sent(), "\x0c");
    EXPECT_EQ(ConsoleWhereX(), 1);
    EXPECT_EQ(ConsoleWhereY(), 1);
}

TEST_F(DoorConsoleTest, ColourAndCursorSequences) {
    struct Case {
        const char* what;
        void (*call)();
        std::string sent;
    };
    const Case kCases[] = {
        {"blinking light red", [] { DoorSetColor(12, 8); }, kEsc + "[0;5;1;31;40m"},
        {"yellow on blue", [] { DoorSetColor(14, 1); }, kEsc + "[0;1;33;44m"},
        {"outside the window", [] { DoorGotoXY(80, 30); }, kEsc + "[30;80H"},
        {"negative", [] { DoorGotoXY(-1, 2); }, kEsc + "[2;-1H"},
        {"clear", [] { DoorClearScreen(); }, kEsc + "[2J" + kEsc + "[H"},
        {"own sequences pass", [] { DoorWrite("\x1b[1mX"); }, kEsc + "[1mX"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(Sent(), c.sent);
    }
    DoorSetColor(12, 8);
    EXPECT_EQ(ConsoleAttribute(), 0x8C);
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
    EXPECT_EQ(ConsoleAttribute(), 0x1E);
}

TEST_F(DoorConsoleTest, EscapeSequencesInATextReachTheCallerEvenWithoutAnsi) {
    gSession.ansiGraphics = false;
    DoorWrite("\x1b[31mred");
    EXPECT_EQ(Sent(), "\x1b[31mred");
}

}  // namespace
