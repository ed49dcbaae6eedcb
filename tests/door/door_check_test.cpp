// dalk --check, --help and --version.
#include "door/door_check.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/line/serial_port.h"
#include "platform/line_device.h"
#include "session_test_env.h"

namespace {

// Runs DoorCommandLineExtras inside the test process and judges it by its exit code and its
// printed text. Each test writes a configuration and often a drop file into its own directory, may
// pick a line through the environment, and passes the words to Run. A result of -1 with no output
// means the words are left for the door to start with. Fakes and environment variables outlast a
// single Run, so tests that run several cases call FakeInstall between them and unset a variable
// before a case that must not see it.
class DoorCheckTest : public SessionTest {
  protected:
    // Runs the extras on "dalk" and the words; the exit code (returned or ended with) and
    // what was printed.
    int Run(const std::vector<std::string>& args, std::string& out) {
        // The list of words is complete before any pointer into it is taken, since adding a word
        // later could move the strings and leave argv dangling. The closing null follows main's
        // convention and is not counted: {"--version"} gives a count of 2 and three pointers.
        std::vector<std::string> words = {"dalk"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        int code = -2;
        // The capture is collected only after FakeRunUntilExit has come back, so text printed
        // before an exit is kept as well as text printed before a plain return.
        testing::internal::CaptureStdout();
        const int ended = FakeRunUntilExit(
            [&] { code = DoorCommandLineExtras(static_cast<int>(words.size()), argv.data()); });
        out = testing::internal::GetCapturedStdout();
        // FakeRunUntilExit gives -1 when the lambda returned, and then the extras' own result
        // counts; otherwise the exit code does. An exit with 1 therefore gives 1, while a return
        // of 0 gives 0.
        return ended == -1 ? code : ended;
    }
};

TEST_F(DoorCheckTest, VersionAndHelp) {
    std::string out;
    EXPECT_EQ(Run({"--version"}, out), 0);
    // The whole output is compared, so one extra line fails the test; DALK_VERSION is a string
    // literal joined to its neighbours.
    EXPECT_EQ(out, "dalk " DALK_VERSION "\n");
    EXPECT_EQ(Run({"--help"}, out), 0);
    for (const char* word : {"CONFIG", "/L", "--check", "DALK_COM", "DALK_LINE", "DALK_TELNET",
                             "DALK_CONSOLE", "DALK_CHARSET", "stdio", "fd:N", "tcp:HOST:PORT"}) {
        EXPECT_NE(out.find(word), std::string::npos) << word;
    }
}

TEST_F(DoorCheckTest, AnOrdinaryCommandLineIsLeftToTheDoor) {
    std::string out;
    // The row {"x", "--help"} shows that --help counts only as the first word: after a
    // configuration name it is passed on silently, unlike an unknown option in that place, which
    // is refused.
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
    // Whether /dev/ttyS1 may be opened here is the machine's business: the verdict is tested
    // below on lines this test makes.
    (void)Run({"--check", Config("gap", "", "38400")}, out);
    EXPECT_FALSE(gPort.portOpen);
    EXPECT_EQ(gLineDevice, nullptr);
    for (const std::string& line : {
             std::string("  BBS kind         GAP, drop file DOOR.SYS"),
             "  found            \"" + dir_ + "/door.sys\"",
             std::string("  name             \"JOHN DOE\""),
             std::string("  security level   30"),
             std::string("  terminal         ANSI colour"),
             std::string("  minutes left     45"),
             std::string("  port             COM2, caller at 14400 bit/s, port locked at 38400"),
             std::string("  opened as        /dev/ttyS1 (port 2, the default device)"),
         }) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
    // What has no meaning for a door on Linux stays out of the report.
    for (const char* word : {"videoSegment", "B800", "multitasker", "IRQ", "Irq", "chatActive",
                             "statusHelp", "doorName", "changed"}) {
        EXPECT_EQ(out.find(word), std::string::npos) << word << "\n" << out;
    }
    // With 45 minutes left there is nothing to remark on; a drop file without that line does bring
    // a note, as the next test shows.
    EXPECT_EQ(out.find("Note:"), std::string::npos) << out;
}

TEST_F(DoorCheckTest, NamesTheLineAndWhyItWasChosen) {
    // Port 0 and speed 0 mean a local session by themselves. DALK_LINE turns them into COM1 and
    // 38400, and the report must own up to both changes.
    Write("DOOR.SYS", Lines({"COM0:", "0"}));
    setenv("DALK_LINE", "stdio", 1);
    std::string out;
    EXPECT_EQ(Run({"--check", Config("GAP")}, out), 0);
    for (const char* line : {
             "  port             COM1, caller at 38400 bit/s",
             "  opened as        stdio (DALK_LINE is set)",
             "  changed          port 0 of the drop file taken as COM1: DALK_LINE is set",
             "  changed          speed 0 (local) of the drop file taken as 38400 (the speed of a "
             "remote line without one): DALK_LINE is set",
         }) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }

    // With a locked speed, the missing speed is filled from it: 0 becomes 19200 here instead of
    // 38400.
    FakeInstall();
    EXPECT_EQ(Run({"--check", Config("GAP", "", "19200")}, out), 0);
    EXPECT_NE(out.find("taken as 19200 (the locked speed): DALK_LINE is set"), std::string::npos)
        << out;

    // The same drop file without DALK_LINE is a local session again and nothing is changed. The
    // two-line file gives no minutes, which is only a note, so the exit code stays 0.
    unsetenv("DALK_LINE");
    FakeInstall();
    EXPECT_EQ(Run({"--check", Config("GAP")}, out), 0);
    EXPECT_NE(out.find("  port             none: a local session"), std::string::npos) << out;
    EXPECT_NE(out.find("  opened as        none, a local session (port 0)"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("changed"), std::string::npos) << out;
    EXPECT_NE(out.find("Note: the caller has no minutes left"), std::string::npos) << out;

    FakeInstall();
    Write("DOOR.SYS", Lines({"COM3:", "2400"}));
    // Nothing creates ttyUSB0 in the test's directory, so the report names the device and its
    // source but the verdict is 1.
    setenv("DALK_COM3", Path("ttyUSB0").c_str(), 1);
    EXPECT_EQ(Run({"--check", Config("GAP")}, out), 1) << "no such device";
    unsetenv("DALK_COM3");
    EXPECT_NE(out.find("  opened as        " + Path("ttyUSB0") + " (port 3, DALK_COM3 is set)"),
              std::string::npos)
        << out;
}

// The line is looked at, never opened: opening a serial port raises DTR and closing it
// drops DTR, which hangs up a modem. Every problem is printed with the system's reason,
// and the verdict is the door would start only when there is none.
TEST_F(DoorCheckTest, TheLineIsLookedAtNotOpenedAndEachProblemHasItsReason) {
    Write("DOOR.SYS", Lines({"COM2:", "2400"}));
    Write("line", "");
    std::filesystem::create_directory(Path("directory"));
    struct Case {
        std::string device;
        int code;
        std::string says;
    };
    // An empty plain file is enough for the good case, since nothing is opened. The three others
    // fail for different reasons, and the descriptor case relies on 97 not being open in the test
    // process.
    const std::vector<Case> cases = {
        {Path("line"), 0, "The door would start."},
        {Path("missing"), 1, "cannot be opened: No such file or directory"},
        {Path("directory"), 1, "cannot be opened: Is a directory"},
        {"fd:97", 1, "cannot be opened: descriptor 97 is not open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        FakeInstall();
        // The watch has to be in place before Run, because inotify reports only what happens after
        // it was added. It is non-blocking so that the read below returns at once when nothing was
        // queued.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, Path("line").c_str(), IN_OPEN), 0);
        setenv("DALK_COM2", c.device.c_str(), 1);
        std::string out;
        EXPECT_EQ(Run({"--check", Config("GAP")}, out), c.code) << out;
        unsetenv("DALK_COM2");
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        if (c.code != 0) {
            EXPECT_NE(out.find("Problem: the caller's line"), std::string::npos) << out;
            EXPECT_NE(out.find("The door would not start: 1 problem above."), std::string::npos)
                << out;
        }
        char events[4096];
        // Without an event the read fails with -1; a single open of the file would have queued one
        // and made the result positive.
        EXPECT_LT(read(watch, events, sizeof events), 0) << "the line was opened";
        close(watch);
    }
}

TEST_F(DoorCheckTest, AnOptionOfTwoDashesThatIsNoneOfOursIsAUsageError) {
    // The offending word is the last in each row, which is why args.back() is looked for in the
    // message. Letter case matters, so --Help is refused, and an unknown word after --check stops
    // the check from reporting.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--"}, {"--Help"}, {"DALK.CFG", "--bogus"}, {"--check", "C", "--x"}}) {
        SCOPED_TRACE(args.back());
        std::string out;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Run(args, out), 2);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find("unknown option '" + args.back() + "'"), std::string::npos) << err;
        EXPECT_NE(err.find("Usage: dalk CONFIG [/L | IRQ]"), std::string::npos) << err;
    }
}

TEST_F(DoorCheckTest, ALocalLogonAsksNoName) {
    // The door itself ends on a local logon without a keyboard, but the check does not ask for the
    // name and so still gives 0.
    FakeKeyboardAttached(false);
    std::string out;
    EXPECT_EQ(Run({"--check", Config("GAP"), "/l"}, out), 0);
    EXPECT_NE(out.find("local logon      no drop file is read"), std::string::npos) << out;
    EXPECT_NE(out.find("The door would start."), std::string::npos) << out;
}

TEST_F(DoorCheckTest, AFailurePrintsItsMessageAndEndsWith1) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The last row has two faults, a missing drop file and an interrupt number out of range; the
    // drop file is the one reported.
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
    // Once the drop file exists, the same 16 gets as far as the range check and is refused, being
    // above 15.
    FakeInstall();
    Write("DOOR.SYS", Lines({"COM0:", "0"}));
    std::string out;
    EXPECT_EQ(Run({"--check", Config("GAP"), "16"}, out), 1);
    EXPECT_EQ(out, "The door would not start: ERROR: Invalid Nonstandard IRQ!\n");
}

}  // namespace
