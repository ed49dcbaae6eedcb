// The door's start-up: the command line, the configuration file, the local logon, the
// line and the screens it prepares, and the shutdown.
#include "door/door_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/line/serial_port.h"
#include "door/screen/door_console.h"
#include "door/session/door_config.h"
#include "door/session/line_choice.h"
#include "platform/line_device.h"
#include "platform/process.h"
#include "session_test_env.h"

namespace {

// A DOOR.SYS of the port line and speed; the rest as a BBS writes it.
std::string DoorSys(const std::string& port = "COM0:", const std::string& speed = "0") {
    return Lines({port,    speed, "8",   "1",  "Y",  "Y",  "Y",        "Y",   "Y",  "JOHN DOE",
                  "There", "555", "555", "pw", "30", "12", "01/01/99", "300", "45", "GR"});
}

// Fixture for running the start-up against fakes. A test writes its files, calls Start and then
// looks at gSession, gPort, gScreen and the fake screen and line. Start gives -1 when the start-up
// came through and the exit code when the door ended; a refused start ends with 0, so the message
// from Aborted, not the code, tells what went wrong.
class DoorStartTest : public SessionTest {
  protected:
    // This replaces the base class's set-up, so that has to be called explicitly. The local drop
    // file written here is what tests get unless they overwrite or remove it.
    void SetUp() override {
        SessionTest::SetUp();
        Write("DOOR.SYS", DoorSys());
        FakeKeyboardAttached(false);
    }
    // Fresh fakes with no keyboard: a name prompt that should not be there ends the door
    // instead of waiting for keys.
    void Reset() {
        // Only the fakes start afresh: files already written and environment variables stay, and
        // the loops below depend on that.
        FakeInstall();
        FakeKeyboardAttached(false);
    }
};

TEST_F(DoorStartTest, ConfigurationFailuresEndTheDoorWithTheirMessage) {
    std::filesystem::create_directory(Path("ADIR.CFG"));
    Write("LETTERS.CFG", Lines({"GAP", dir_, "", "", "fast"}));
    Write("GAPBLANK.CFG", Lines({"GAP ", dir_, "", "", "0"}));
    Write("NOKIND.CFG", Lines({"Maximus", dir_, "", "", "0"}));
    // The explicit length keeps the bytes after the embedded NUL, which would otherwise end the
    // string. The kind stops at the carriage return, so the message holds the 10 bytes before it,
    // with gap turned into GAP and the rest untouched.
    Write("BINARY.CFG", std::string("\x01\xFF\0gap\x1B[2J\rrest", 14));
    // Three megabytes without a line end: the kind is cut at 255 characters, as the expected
    // message shows, so a huge file cannot produce a huge message.
    Write("HUGE.CFG", std::string(3 << 20, 'x'));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each failure has its own wording: a file that cannot be read, a locked speed that is no
    // number, and an unknown kind. The trailing blank in 'GAP ' is not trimmed. In the last row
    // the kind is wrong and so is the interrupt number, and the kind is reported because it is
    // checked first.
    const std::vector<Case> cases = {
        {{},
         "ERROR: Config file name not specified on command line!\r\n"
         "\xFE Run \"dalk --help\" for the command line."},
        {{"NOPE.CFG"}, "ERROR: Unable to open file 'NOPE.CFG'!"},
        {{Path("ADIR.CFG")}, "ERROR: Unable to open file '" + Path("ADIR.CFG") + "'!"},
        {{Path("LETTERS.CFG")}, "Error in configuration file '" + Path("LETTERS.CFG") + "'!"},
        {{Path("GAPBLANK.CFG")}, "Error in configuration--invalid BBS type 'GAP '!"},
        {{Path("NOKIND.CFG")}, "Error in configuration--invalid BBS type 'MAXIMUS'!"},
        {{Path("BINARY.CFG")},
         "Error in configuration--invalid BBS type '" + std::string("\x01\xFF\0GAP\x1B[2J", 10) +
             "'!"},
        {{Path("HUGE.CFG")},
         "Error in configuration--invalid BBS type '" + std::string(255, 'X') + "'!"},
        {{Path("GAPBLANK.CFG"), "16"}, "Error in configuration--invalid BBS type 'GAP '!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Reset();
        // The fake line is made available so that an early open would succeed and be noticed by
        // the checks below.
        FakeLineEnabled(true);
        EXPECT_EQ(Start(c.args), 0);
        EXPECT_EQ(Aborted(), c.message);
        // Only the marker, the blank and the first letter are compared on the screen; the full
        // text, which can be longer than a row, is checked through Aborted.
        EXPECT_EQ(FakeScreenRow(1).substr(0, 3), "\xFE " + c.message.substr(0, 1));
        EXPECT_EQ(gLineDevice, nullptr);  // no line is touched before the port opens
        EXPECT_TRUE(FakeDtrLog().empty());
    }
}

TEST_F(DoorStartTest, TheKindIsMatchedInAnyLetterCase) {
    for (const char* kind : {"GAP", "gap", "Gap"}) {
        SCOPED_TRACE(kind);
        Reset();
        EXPECT_EQ(Start({Config(kind)}), -1) << ConsoleAfterEndNotes();
        EXPECT_EQ(gSession.callerName, "JOHN DOE");
    }
}

TEST_F(DoorStartTest, AShortConfigurationIsNoFailure) {
    // The file stops after its second line, which has no line end either. A missing locked speed
    // counts as 0, whereas the text "fast" in that place is an error.
    Write("SHORT.CFG", "GAP\r\n" + dir_);
    EXPECT_EQ(Start({Path("SHORT.CFG")}), -1) << ConsoleAfterEndNotes();
    EXPECT_EQ(gSession.lockedRate, 0);
    EXPECT_EQ(gSession.callerName, "JOHN DOE");
}

TEST_F(DoorStartTest, TheConfigurationNameMayUseBackslashes) {
    std::filesystem::create_directory(Path("sub"));
    Write("sub/DALK.CFG", Lines({"GAP", dir_, "", "", "0"}));
    // The name differs from the file on disk in two ways, backslashes for slashes and dalk.cfg for
    // DALK.CFG, and must still be found.
    std::string dos = dir_ + "\\sub\\dalk.cfg";
    EXPECT_EQ(Start({dos}), -1) << ConsoleAfterEndNotes();
    EXPECT_EQ(gSession.callerName, "JOHN DOE");
}

TEST_F(DoorStartTest, TheDropFileDirectoryGetsItsSeparator) {
    std::string dos = dir_;
    for (char& c : dos) {
        if (c == '/') c = '\\';
    }
    struct Case {
        std::string line2;
        std::string stored;
    };
    // The added separator follows the style of the path: /a/b becomes /a/b/ and \a\b becomes
    // \a\b\. One that is already there is not doubled. The stored text keeps its backslashes, yet
    // the drop file is found through it, as the caller's name proves.
    const std::vector<Case> cases = {
        {dir_ + "/", dir_ + "/"},
        {dir_, dir_ + "/"},
        {dos, dos + "\\"},
        {dos + "\\", dos + "\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line2);
        Reset();
        EXPECT_EQ(Start({Config("GAP", c.line2)}), -1) << ConsoleAfterEndNotes();
        EXPECT_EQ(gSession.dropFilePath, c.stored);
        EXPECT_EQ(gSession.callerName, "JOHN DOE");
    }
}

TEST_F(DoorStartTest, MessagesShowTheDirectoryUpperCasedAsWritten) {
    // A DOS path written with backslashes, inside this test's own directory: the machine's
    // own \bbs\node1 (a node set up as the guides show) must not decide the outcome.
    std::string dos = dir_ + "/bbs/node1";
    std::string shown = "ERROR: ";
    // One pass builds both strings: dos gets its backslashes in place, and shown receives the same
    // characters with a to z raised. The message must show the path as configured, not as it was
    // looked up on Linux.
    for (char& c : dos) {
        if (c == '/') c = '\\';
        shown.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    }
    shown += "\\DOOR32.SYS not found!";
    struct Case {
        std::string line2;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", "ERROR: /DOOR32.SYS not found!"},
        {"\\", "ERROR: \\DOOR32.SYS not found!"},
        {dos, shown},
        {"/no/such/node1", "ERROR: /NO/SUCH/NODE1/DOOR32.SYS not found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line2);
        Reset();
        // The file is written directly because Config takes an empty directory to mean the test's
        // own, and the first case needs that line to be really empty. An empty line becomes "/",
        // which is where the slash in its message comes from.
        Write("DALK.CFG", Lines({"DOOR32", c.line2, "", "", "0"}));
        EXPECT_EQ(Start({Path("DALK.CFG")}), 0);
        EXPECT_EQ(Aborted(), c.message);
    }
}

TEST_F(DoorStartTest, ParameterTwoIsTheInterruptLineFrom0To15) {
    struct Case {
        const char* param;
        int16_t irq;  // -1: the IRQ message
    };
    // Text that is not a number as a whole counts as 0, so "5x" gives 0 and not 5, and "/LOCAL" is
    // no local logon. A number outside 0 to 15 is refused before it is narrowed: 65541 is 65536 +
    // 5 and would pass as 5 in 16 bits.
    const Case cases[] = {{"5", 5},      {"0", 0},   {"15", 15},
                          {"16", -1},    {"-1", -1}, {"word", 0},
                          {"/LOCAL", 0}, {"5x", 0},  {"70000", -1},
                          {"65541", -1}, {"+7", 7},  {"99999999999999999999999", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        Reset();
        const int code = Start({Config("GAP"), c.param});
        if (c.irq < 0) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(Aborted(), "ERROR: Invalid Nonstandard IRQ!");
        } else {
            EXPECT_EQ(code, -1) << ConsoleAfterEndNotes();
            EXPECT_EQ(gSession.nonstandardIrq, c.irq);
            EXPECT_EQ(gSession.callerName, "JOHN DOE");  // the drop file was read
        }
    }
}

TEST_F(DoorStartTest, LocalLogonAsksForANameUntilOneIsTyped) {
    for (const char* param : {"/L", "/l"}) {
        SCOPED_TRACE(param);
        Reset();
        FakeKeyboardAttached(true);
        std::filesystem::remove(Path("DOOR.SYS"));
        Write("DALK.CFG", Lines({"not a kind", "", "", "", "38400"}));
        // The first Enter gives an empty name and brings the question again. The second answer
        // keeps its leading blanks.
        FakeKeys("\r");
        FakeKeys("  Sysop Sam\r", 5000);
        EXPECT_EQ(Start({Path("DALK.CFG"), param}), -1) << ConsoleAfterEndNotes();
        ExpectCaller({"  Sysop Sam", 0, 60, 0, 0, true});
        EXPECT_EQ(gSession.nonstandardIrq, 0);
        // The directory stays empty here; with a drop file to read, an empty line would have
        // become "/".
        EXPECT_EQ(gSession.dropFilePath, "");
        EXPECT_EQ(gSession.lockedRate, 38400);
        EXPECT_EQ(gLineDevice, nullptr);
    }
}

TEST_F(DoorStartTest, LocalLogonShowsItsPromptsAndNoLockedSpeed) {
    FakeKeyboardAttached(true);
    Write("DALK.CFG", Lines({"GAP", dir_, "", "", "38400"}));
    FakeKeys("\rX\r");
    // DoorReadConfig is called directly because a complete start clears the screen afterwards and
    // would wipe out the prompts. A result of -1 means the lambda ran to its end.
    ASSERT_EQ(FakeRunUntilExit([&] {
                  std::string cfg = Path("DALK.CFG");
                  char* argv[] = {const_cast<char*>("dalk"), cfg.data(), const_cast<char*>("/L")};
                  SessionStart start;
                  ASSERT_TRUE(DoorReadConfig(3, argv, gSession, start).ok());
              }),
              -1);
    EXPECT_EQ(FakeScreenRow(1).substr(0, 13), "\xFE Local Logon");
    EXPECT_EQ(FakeScreenRow(2).substr(0, 26), "\xFE Please enter your name: ");
    // The empty answer left the first prompt on row 2 and the repeated one is on row 3. The blank
    // row 4 shows that the 38400 in the file is not announced, since no port is used.
    EXPECT_EQ(FakeScreenRow(3).substr(0, 27), "\xFE Please enter your name: X");
    EXPECT_EQ(FakeScreenRow(4), std::string(80, ' '));
}

TEST_F(DoorStartTest, LocalLogonWithoutAKeyboardEndsTheDoor) {
    FakeKeyboardAttached(false);
    EXPECT_EQ(Start({Config("GAP"), "/L"}), 0);
    EXPECT_EQ(Aborted(), "ERROR: No local keyboard to enter the name on!");
}

TEST_F(DoorStartTest, ALockedSpeedIsShownAndSetsThePort) {
    Write("DOOR.SYS", DoorSys("COM2:", "14400"));
    Config("GAP", "", "38400");
    // Again only the configuration is read, so that the announcement is still on the screen to be
    // compared.
    ASSERT_EQ(FakeRunUntilExit([&] {
                  std::string cfg = Path("DALK.CFG");
                  char* argv[] = {const_cast<char*>("dalk"), cfg.data()};
                  SessionStart start;
                  ASSERT_TRUE(DoorReadConfig(2, argv, gSession, start).ok());
              }),
              -1);
    EXPECT_EQ(FakeScreenRow(1).substr(0, 30), "\xFE Serial port locked at: 38400");

    Reset();
    FakeLineEnabled(true);
    EXPECT_EQ(Start({Config("GAP", "", "38400")}), -1) << ConsoleAfterEndNotes();
    // The two speeds are kept apart: the session remembers the caller's 14400 while the port runs
    // at the locked 38400. With a locked speed of 0, in the next run, the port takes the caller's
    // 14400.
    EXPECT_EQ(gSession.baudRate, 14400);
    EXPECT_EQ(FakeLineSpeed(), 38400);
    EXPECT_EQ(FakeLineControl(), 0x03);  // 8 data bits, no parity, 1 stop bit

    Reset();
    FakeLineEnabled(true);
    EXPECT_EQ(Start({Config("GAP", "", "0")}), -1) << ConsoleAfterEndNotes();
    EXPECT_EQ(FakeLineSpeed(), 14400);
    EXPECT_EQ(FakeScreenRow(1), std::string(80, ' '));
}

TEST_F(DoorStartTest, ALocalDropFileOpensNoLine) {
    // An open would succeed here, so the closed port below shows that none was tried.
    FakeLineEnabled(true);
    EXPECT_EQ(Start({Config("GAP")}), -1);
    EXPECT_EQ(gSession.comPort, 0);
    EXPECT_EQ(gSession.baudRate, 0);
    EXPECT_FALSE(gPort.portOpen);
    EXPECT_EQ(gLineDevice, nullptr);
}

TEST_F(DoorStartTest, ALineThatCannotBeOpenedEndsTheDoorWithTheReason) {
    Write("DOOR.SYS", DoorSys("COM2:", "2400"));
    std::filesystem::create_directory(Path("directory"));
    struct Case {
        std::string device;
        std::string why;
    };
    // The first two reasons can be told by looking at the path. The last device is an existing
    // plain file, so looking at it finds no fault and the general wording is used once the open
    // has failed.
    const std::vector<Case> cases = {
        {Path("missing"), "No such file or directory"},
        {Path("directory"), "Is a directory"},
        {Path("DOOR.SYS"), "it could not be opened"},  // nothing to see beforehand
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Reset();
        FakeLineEnabled(false);
        setenv("DALK_COM2", c.device.c_str(), 1);
        EXPECT_EQ(Start({Config("GAP")}), 0);
        // The description is taken while DALK_COM2 is still set, so it is made under the same
        // setting the door started with.
        const std::string message =
            "ERROR: Unable to open the caller's line: " + DoorLineDescription(gSession) + ": " +
            c.why + "!";
        unsetenv("DALK_COM2");
        EXPECT_EQ(Aborted(), message);
    }
}

TEST_F(DoorStartTest, PreparesTheScreenAndTheSessionClock) {
    ConsoleWriteText(std::string(2000, 'x'));  // every row holds something
    // With 7 here the start-up must choose segment 0xB000 and switch the snow check off; the next
    // test leaves the mode alone and expects 0xB800.
    gScreen.textModeAtStart = 7;
    gScreen.snowCheck = true;
    FakeSetTime(12, 34, 56);
    EXPECT_EQ(Start({Config("GAP")}), -1);
    EXPECT_EQ(gSession.startTime.hour, 12);
    EXPECT_EQ(gSession.startTime.minute, 34);
    EXPECT_EQ(gSession.startTime.second, 56);
    EXPECT_EQ(gSession.videoSegment, 0xB000);
    EXPECT_FALSE(gScreen.snowCheck);
    EXPECT_EQ(gScreen.attribute, 7);
    EXPECT_EQ(gScreen.windowTop, 1);
    // The window ends at row 23 so that scrolling text cannot reach the status line in rows 24 and
    // 25.
    EXPECT_EQ(gScreen.windowBottom, 23);
    EXPECT_EQ(gScreen.windowLeft, 1);
    EXPECT_EQ(gScreen.windowRight, 80);
    // The whole screen was cleared, then the status line drawn in rows 24 and 25.
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(FakeScreenRow(row), std::string(80, ' '));
    EXPECT_EQ(FakeScreenRow(24).substr(0, 10), " JOHN DOE ");
    EXPECT_EQ(FakeScreenRow(25).substr(0, 18), " Security Level: 3");
    EXPECT_EQ(FakeScreenRow(25).find('x'), std::string::npos);
}

TEST_F(DoorStartTest, ColourDisplayKeepsTheColourSegment) {
    EXPECT_EQ(Start({Config("GAP")}), -1);
    EXPECT_EQ(gSession.videoSegment, 0xB800);
}

TEST_F(DoorStartTest, ShutdownRunsOnceReleasingTheLineAndClearingTheStatusRows) {
    Write("DOOR.SYS", DoorSys("COM1:", "2400"));
    FakeLineEnabled(true);
    ASSERT_EQ(Start({Config("GAP")}), -1) << ConsoleAfterEndNotes();
    ASSERT_TRUE(gPort.portOpen);
    // The start-up left the window ending at row 23, so it is widened first; otherwise the 160
    // characters, two rows of 80, could not fill the status rows. The attribute is changed too, so
    // that its return to 7 can be seen.
    ConsoleSetWindow(1, 1, 80, 25);
    ConsoleGotoXY(1, 24);
    ConsoleWriteText(std::string(160, 's'));
    ConsoleSetAttribute(0x1E);
    // Whatever the start-up sent is dropped here, so the comparison below sees only what the
    // shutdown sends: the string that sets the caller's colour back to 7.
    FakeClearLineOutput();

    EXPECT_EQ(FakeRunUntilExit([] { ProcessEnd(0); }), 0);
    EXPECT_EQ(FakeLineOutput(), AnsiColorString(7));
    EXPECT_TRUE(FakeLineClosed());
    EXPECT_TRUE(FakeDtrLog().empty());  // DTR stays raised for the BBS
    EXPECT_FALSE(gPort.portOpen);
    EXPECT_EQ(FakeScreenRow(24), std::string(80, ' '));
    EXPECT_EQ(FakeScreenRow(25), std::string(80, ' '));
    EXPECT_EQ(FakeScreenAttr(1, 25), 7);
    EXPECT_EQ(gScreen.cursorY, 24);
    EXPECT_EQ(gScreen.cursorX, 1);

    // The cursor was left at the start of row 24, so this text stands where a second shutdown
    // would clear it. It has to survive the direct call.
    ConsoleWriteText("again");
    DoorShutdown();
    EXPECT_EQ(FakeScreenRow(24).substr(0, 5), "again");
}

TEST_F(DoorStartTest, AnAbortRunsTheShutdownAfterItsMessage) {
    Write("DOOR.SYS", DoorSys("COM1:", "2400"));
    FakeLineEnabled(true);
    ASSERT_EQ(Start({Config("GAP")}), -1);
    // An abort also ends with 0. The line is closed and row 24 cleared just as by ProcessEnd, and
    // the message must still be readable afterwards.
    EXPECT_EQ(FakeRunUntilExit([] { DoorAbort("Something failed"); }), 0);
    EXPECT_TRUE(FakeLineClosed());
    EXPECT_EQ(ConsoleAfterEndNotes(), "\xFE Something failed\r\n");
    EXPECT_EQ(FakeScreenRow(24), std::string(80, ' '));
}

TEST_F(DoorStartTest, DalkLineMakesEveryDropFileSessionRemote) {
    struct Case {
        const char* what;
        std::string port, speed, locked;
        int16_t comPort;
        int32_t baud;
    };
    // Only a 0 is replaced: port 0 becomes 1, and speed 0 becomes the locked speed or, without
    // one, 38400. In the last row 14400 stays although 57600 is locked, because the drop file did
    // give a speed.
    const std::vector<Case> cases = {
        {"COM0 and speed 0", "COM0:", "0", "0", 1, 38400},
        {"COM0 with a locked speed", "COM0:", "0", "19200", 1, 19200},
        {"the drop file's port and speed", "COM3:", "14400", "0", 3, 14400},
        {"a drop file speed beside a locked one", "COM2:", "14400", "57600", 2, 14400},
    };
    // Set once for the whole loop, since Reset does not touch the environment. The session keeps
    // its port number, such as 3, even though the line opened is the TCP address.
    setenv("DALK_LINE", "tcp:127.0.0.1:2323", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        FakeLineEnabled(true);
        Write("DOOR.SYS", DoorSys(c.port, c.speed));
        EXPECT_EQ(Start({Config("GAP", "", c.locked)}), -1) << ConsoleAfterEndNotes();
        EXPECT_EQ(gSession.line.text, "tcp:127.0.0.1:2323");
        EXPECT_EQ(FakeOpenedLines().back(), "tcp:127.0.0.1:2323");
        EXPECT_EQ(gSession.comPort, c.comPort);
        EXPECT_EQ(gSession.baudRate, c.baud);
        EXPECT_TRUE(gPort.portOpen);
    }
}

TEST_F(DoorStartTest, DalkLineIsIgnoredByALocalLogon) {
    // The same setting would make a drop file session remote. Here a line is available and still
    // none is chosen or opened, and the speed stays 0.
    setenv("DALK_LINE", "stdio", 1);
    FakeKeyboardAttached(true);
    FakeLineEnabled(true);
    FakeKeys("Sysop\r");
    EXPECT_EQ(Start({Config("GAP"), "/L"}), -1);
    EXPECT_EQ(gSession.line.kind, LineSettingKind::None);
    EXPECT_EQ(gSession.baudRate, 0);
    EXPECT_FALSE(gPort.portOpen);
}

}  // namespace

namespace {

TEST_F(DoorStartTest, ControlBytesInTheCallersNameAreReplacedBeforeAnyUse) {
    // The NUL is added on its own because the literal would end there; the 18 counts the bytes
    // before it. Each control byte, DEL included, becomes one '?', so the name keeps its 24
    // characters and the printable parts of the escape sequences remain as plain text.
    const std::string hostile = std::string("EVIL\x1b]0;owned\x07\x1b[2J", 18) + '\0' + "NAME\x7f";
    const std::string shown = "EVIL?]0;owned??[2J?NAME?";
    Write("DOOR.SYS",
          Lines({"COM0:", "0",   "8",   "1",  "Y",  "Y",  "Y",        "Y",   "Y",  hostile,
                 "There", "555", "555", "pw", "30", "12", "01/01/99", "300", "45", "GR"}));
    EXPECT_EQ(StartKind("GAP"), -1) << ConsoleAfterEndNotes();
    EXPECT_EQ(gSession.callerName, shown);
    // The name starts in the second column of the status line, after a blank, hence the offset of
    // 1.
    EXPECT_EQ(FakeScreenRow(24).substr(1, shown.size()), shown);

    Reset();
    Write("DORINFO1.DEF",
          Lines({"BBS", "SYSOP", "", "COM0", "0", "", "A\x1b[31m", "B\x01", "", "1", "30", "45"}));
    EXPECT_EQ(StartKind("RBBS"), -1) << ConsoleAfterEndNotes();
    EXPECT_EQ(gSession.callerName, "A?[31m B?");
}

}  // namespace
