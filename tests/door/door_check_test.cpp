// dalk --check, --help and --version.
#include "door/door_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/line/serial_port.h"
#include "platform/line_device.h"
#include "session_test_env.h"

namespace {

class DoorCheckTest : public SessionTest {
  protected:
    // Runs the extras on "dalk" and the words; the exit code (returned or ended with) and
    // what was printed.
    int Run(const std::vector<std::string>& args, std::string& out) {
        std::vector<std::string> words = {"dalk"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        int code = -2;
        testing::internal::CaptureStdout();
        const int ended = FakeRunUntilExit(
            [&] { code = DoorCommandLineExtras(static_cast<int>(words.size()), argv.data()); });
        out = testing::internal::GetCapturedStdout();
        return ended == -1 ? code : ended;
    }
};

TEST_F(DoorCheckTest, VersionAndHelp) {
    std::string out;
    EXPECT_EQ(Run({"--version"}, out), 0);
    EXPECT_EQ(out, "dalk 1.0.0\n");
    EXPECT_EQ(Run({"--help"}, out), 0);
    for (const char* word : {"CONFIG", "/L", "--check", "DALK_COM", "DALK_LINE", "DALK_TELNET",
                             "DALK_CONSOLE", "DALK_CHARSET", "stdio", "fd:N", "tcp:HOST:PORT"}) {
        EXPECT_NE(out.find(word), std::string::npos) << word;
    }
}

TEST_F(DoorCheckTest, AnOrdinaryCommandLineIsLeftToTheDoor) {
    std::string out;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"DALK.CFG"}, {"DALK.CFG", "/L"}, {"x", "--help"}}) {
        EXPECT_EQ(Run(args, out), -1);
        EXPECT_EQ(out, "");
    }
}

TEST_F(DoorCheckTest, ReportsWhatWasReadWithoutOpeningTheLine) {
    Write("door.sys", Lines({"COM2:", "14400", "8", "1", "Y",  "Y", "Y", "Y", "Y",  "JOHN DOE",
                             "x",     "x",     "x", "x", "30", "x", "x", "x", "45", "GR"}));
    FakeLineEnabled(true);
    std::string out;
    EXPECT_EQ(Run({"--check", Config("gap", "", "38400")}, out), 0);
    EXPECT_FALSE(gPort.portOpen);
    EXPECT_EQ(gLineDevice, nullptr);
    for (const std::string& line : {
             std::string("BBS kind GAP, drop file DOOR.SYS"),
             "Found \"" + dir_ + "/door.sys\"",
             std::string("callerName       \"JOHN DOE\""),
             std::string("securityLevel    30"),
             std::string("minutesAllowed   45"),
             std::string("baudRate         14400"),
             std::string("lockedRate       38400"),
             std::string("comPort          2"),
             std::string("ansiGraphics     true"),
             std::string("videoSegment     B800h"),
             std::string("Line: /dev/ttyS1 (port 2, the default device)"),
             std::string("The door would start."),
         }) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
    EXPECT_EQ(out.find("Note:"), std::string::npos) << out;
}

TEST_F(DoorCheckTest, NamesTheLineAndWhyItWasChosen) {
    Write("DOOR.SYS", Lines({"COM0:", "0"}));
    setenv("DALK_LINE", "stdio", 1);
    std::string out;
    EXPECT_EQ(Run({"--check", Config("GAP")}, out), 0);
    EXPECT_NE(out.find("Line: stdio (DALK_LINE is set)"), std::string::npos) << out;

    unsetenv("DALK_LINE");
    FakeInstall();
    EXPECT_EQ(Run({"--check", Config("GAP")}, out), 0);
    EXPECT_NE(out.find("Line: none, a local session (port 0)"), std::string::npos) << out;
    EXPECT_NE(out.find("Note: the caller has no minutes left"), std::string::npos) << out;

    FakeInstall();
    Write("DOOR.SYS", Lines({"COM3:", "2400"}));
    setenv("DALK_COM3", "/dev/ttyUSB0", 1);
    EXPECT_EQ(Run({"--check", Config("GAP")}, out), 0);
    unsetenv("DALK_COM3");
    EXPECT_NE(out.find("Line: /dev/ttyUSB0 (port 3, DALK_COM3 is set)"), std::string::npos) << out;
}

TEST_F(DoorCheckTest, ALocalLogonAsksNoName) {
    FakeKeyboardAttached(false);
    std::string out;
    EXPECT_EQ(Run({"--check", Config("GAP"), "/l"}, out), 0);
    EXPECT_NE(out.find("Local logon"), std::string::npos) << out;
    EXPECT_NE(out.find("The door would start."), std::string::npos) << out;
}

TEST_F(DoorCheckTest, AFailurePrintsItsMessageAndEndsWith1) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--check"}, "ERROR: Config file name not specified on command line!"},
        {{"--check", "NOPE.CFG"}, "ERROR: Unable to open file 'NOPE.CFG'!"},
        {{"--check", Config("RBBS")}, "ERROR: " + Shown() + "DORINFO1.DEF not found!"},
        {{"--check", Config("RBBS"), "16"}, "ERROR: " + Shown() + "DORINFO1.DEF not found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        FakeInstall();
        std::string out;
        EXPECT_EQ(Run(c.args, out), 1);
        EXPECT_EQ(out, "The door would not start: " + c.message + "\n");
        EXPECT_EQ(ConsoleAfterEndNotes(), "");
    }
    FakeInstall();
    Write("DOOR.SYS", Lines({"COM0:", "0"}));
    std::string out;
    EXPECT_EQ(Run({"--check", Config("GAP"), "16"}, out), 1);
    EXPECT_EQ(out, "The door would not start: ERROR: Invalid Nonstandard IRQ!\n");
}

}  // namespace
