// The drop to the shell with a scripted interpreter: what both sides see meanwhile, the
// screens, directory and time afterwards, the caller's bytes typed meanwhile, the choice of
// interpreter, and the Linux process layer refusing a shell with no sysop's terminal.
#include "door/interact/drop_to_shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chat_screens.h"
#include "door/interact/chat.h"
#include "door/screen/door_console.h"
#include "door/screen/status_line.h"
#include "interact_fixture.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

// The Linux process layer, taken before any test puts the fake in its place.
const Process kLinuxProcess = gProcess;

constexpr const char* kCallerNotice = "Your sysop has dropped to DOS.....";
constexpr const char* kSysopNotice = "Type EXIT to return to the door.....";

// An environment variable set for one test and put back afterwards.
class EnvVar {
  public:
    explicit EnvVar(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvVar() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    void Set(const char* value) {
        if (value != nullptr) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// What the scripted interpreter saw while it ran.
struct ShellSight {
    std::string shell;
    fs::path dir;
    std::string row1, row2;
    uint8_t attribute = 0;
    std::string statusRows;
    std::string callerOutput;
};

class DropToShellTest : public InteractTest {
  protected:
    void SetUp() override {
        InteractTest::SetUp();
        gSession.callerName = "JOHN DOE";
        gSession.doorName = "DALK";
        gSession.shellAllowed = true;  // DALK_SHELL=1
        home_ = fs::current_path();
        char pattern[] = "/tmp/dalk-shell-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
        comspec_.Set("/bin/dalk-test-comspec");
    }
    void TearDown() override {
        fs::current_path(home_);
        fs::remove_all(dir_);
    }

    // A caller with ANSI on line, the status line drawn, and a coloured menu on screen.
    void MenuWithCaller() {
        StartRemote(2400, true);
        DoorStatusLine();
        PaintMenuScreen();
        FakeClearLineOutput();
    }

    // Plays the interpreter: notes what it sees, then runs the body as the sysop's session.
    void OnShell(std::function<int()> body = [] { return 0; }) {
        FakeOnShell([this, body](const std::string& shell) {
            sight_.shell = shell;
            sight_.dir = fs::current_path();
            sight_.row1 = Trimmed(1);
            sight_.row2 = Trimmed(2);
            sight_.attribute = FakeScreenAttr(1, 1);
            sight_.statusRows = FakeScreenRow(24) + FakeScreenRow(25);
            sight_.callerOutput = FakeLineOutput();
            return body();
        });
    }

    fs::path home_, dir_;
    EnvVar comspec_{"COMSPEC"};
    EnvVar shell_{"SHELL"};
    ShellSight sight_;
};

TEST_F(DropToShellTest, TheCallerIsToldAndTheLocalScreenInvitesExit) {
    MenuWithCaller();
    const std::string status = FakeScreenRow(24) + FakeScreenRow(25);
    OnShell();
    DropToDos();
    EXPECT_EQ(sight_.row1, kSysopNotice);
    EXPECT_EQ(sight_.row2, "");
    EXPECT_EQ(sight_.attribute, 0x07);
    EXPECT_EQ(sight_.statusRows, status);
    // Handed to the line before the shell ran, in yellow after a blank line.
    const size_t blank = sight_.callerOutput.find("\r\n");
    const size_t notice = sight_.callerOutput.find(kCallerNotice);
    ASSERT_NE(notice, std::string::npos);
    EXPECT_LT(blank, notice);
    const std::string yellow = AnsiColorString(0x0E);
    EXPECT_EQ(sight_.callerOutput.substr(notice - yellow.size(), yellow.size()), yellow);
    EXPECT_EQ(FakeLineOutput().find(kSysopNotice), std::string::npos);
}

// The order of events around the interpreter, as the console and the shell saw them.
std::vector<std::string> gEvents;
void RecordSuspend() {
    gEvents.push_back("suspend");
}
void RecordResume() {
    gEvents.push_back("resume");
}

TEST_F(DropToShellTest, TheConsoleGivesTheTerminalUpForTheShell) {
    gEvents.clear();
    gConsole.suspend = RecordSuspend;
    gConsole.resume = RecordResume;
    FakeOnShell([](const std::string&) {
        gEvents.push_back("shell");
        return 0;
    });
    DropToDos();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"suspend", "shell", "resume"}));
}

TEST_F(DropToShellTest, BothScreensCursorColourAndDirectoryComeBack) {
    MenuWithCaller();
    const std::vector<uint8_t> before = RepaintedCells();
    OnShell([] {
        EXPECT_EQ(chdir("/"), 0);
        ConsoleClearWindow();  // whatever the console showed meanwhile
        return 0;
    });
    DropToDos();
    EXPECT_EQ(sight_.dir, dir_);
    EXPECT_EQ(fs::current_path(), dir_);
    EXPECT_EQ(RepaintedCells(), before);
    ExpectCursor(5, 7);
    EXPECT_EQ(ConsoleAttribute(), 0x1C);

    ComFlush();
    PaintCallerScreen();
    const std::vector<uint8_t> caller = RepaintedCells();
    EXPECT_TRUE(std::equal(caller.begin(), caller.begin() + 23 * 160, before.begin()));
    ExpectCursor(5, 7);
}

TEST_F(DropToShellTest, NothingIsReportedWhateverTheShellReturns) {
    const int kStatuses[] = {0, 1, 127, -1};  // -1: it could not be started
    std::optional<std::string> firstOutput;
    for (int status : kStatuses) {
        SCOPED_TRACE(status);
        TearDown();
        SetUp();
        MenuWithCaller();
        const std::vector<uint8_t> before = RepaintedCells();
        OnShell([status] { return status; });
        EXPECT_EQ(FakeRunUntilExit(DropToDos), -1);
        EXPECT_EQ(RepaintedCells(), before);
        ComFlush();
        if (!firstOutput) firstOutput = FakeLineOutput();
        EXPECT_EQ(FakeLineOutput(), *firstOutput);
    }
}

TEST_F(DropToShellTest, TheInterpreterIsComspecElseShellElseBinSh) {
    struct ShellCase {
        const char* comspec;
        const char* shell;
        const char* runs;
    };
    const ShellCase kCases[] = {
        {"/opt/dos/command.sh", "/bin/bash", "/opt/dos/command.sh"},
        {nullptr, "/bin/bash", "/bin/bash"},
        {"", "/bin/bash", "/bin/bash"},
        {nullptr, nullptr, "/bin/sh"},
    };
    for (const ShellCase& c : kCases) {
        SCOPED_TRACE(c.runs);
        comspec_.Set(c.comspec);
        shell_.Set(c.shell);
        DropToDos();
        ASSERT_FALSE(FakeRuns().empty());
        EXPECT_EQ(FakeRuns().back().path, c.runs);
        EXPECT_TRUE(FakeRuns().back().args.empty());
    }
}

// Without the sysop's setting Alt-D runs nothing: the caller is not told, the screens stay.
TEST_F(DropToShellTest, AltDDoesNothingWhileTheShellIsOff) {
    MenuWithCaller();
    gSession.shellAllowed = false;
    bool ran = false;
    FakeOnShell([&ran](const std::string&) {
        ran = true;
        return 0;
    });
    const std::string before = FakeScreenRow(1);
    FakeExtendedKey(kScanAltD);
    FakeLineBytes("x", 100);
    EXPECT_EQ(DoorGetKey(), 'x');
    EXPECT_FALSE(ran);
    EXPECT_EQ(FakeLineOutput().find("Your sysop has dropped to DOS"), std::string::npos);
    EXPECT_EQ(FakeScreenRow(1), before);
}

TEST_F(DropToShellTest, CallersBytesTypedMeanwhileArriveAfterInOrder) {
    MenuWithCaller();
    // More than the receive ring holds: the rest waits in the line, nothing is lost.
    std::string typed;
    for (int i = 0; i < 1500; ++i) typed += static_cast<char>('a' + i % 26);
    OnShell([&typed] {
        FakeLineBytes(typed.substr(0, 700));
        FakeAdvanceMs(2000);
        FakeLineBytes(typed.substr(700));
        return 0;
    });
    FakeExtendedKey(kScanAltD);
    std::string received;
    for (size_t i = 0; i < typed.size(); ++i) received += static_cast<char>(DoorGetKey());
    EXPECT_EQ(sight_.shell, "/bin/dalk-test-comspec");
    EXPECT_EQ(received, typed);
}

TEST_F(DropToShellTest, TimeInTheShellIsChargedToTheCaller) {
    MenuWithCaller();
    OnShell([] {
        FakeAdvanceMs(5 * 60 * 1000 + 500);
        return 0;
    });
    DropToDos();
    EXPECT_EQ(DoorMinutesOn(), 5);
    EXPECT_EQ(gSession.minutesAllowed, 60);
    // The repaint's screen clear redrew the status line with the new minutes.
    EXPECT_EQ(FakeScreenRow(24).substr(65, 14), "Time On  :   5");
    EXPECT_EQ(FakeScreenRow(25).substr(65, 14), "Time Left : 55");
}

TEST_F(DropToShellTest, AGoneDirectoryEndsWithPathNotFound) {
    OnShell([this] {
        EXPECT_EQ(chdir("/"), 0);
        fs::remove_all(dir_);
        return 0;
    });
    EXPECT_EQ(FakeRunUntilExit(DropToDos), 3);
    EXPECT_NE(ConsoleAfterEndNotes().find("Runtime error 3 (" + dir_.string() + ")"),
              std::string::npos);
}

TEST_F(DropToShellTest, AltDDuringChatComesBackToTheChatScreen) {
    StartRemote(2400, true);
    FakeExtendedKey(kScanF10, 0);
    FakeLineBytes("hi", 10);
    FakeKeys("hello", 100);
    FakeExtendedKey(kScanAltD, 200);
    FakeKeys("!", 300);
    FakeLineBytes("?", 400);
    FakeExtendedKey(kScanF9, 500);
    OnShell([] {
        ConsoleClearWindow();
        return 0;
    });
    EXPECT_EQ(FakeRunUntilExit([] { (void)DoorGetKey(); }), 0);
    EXPECT_EQ(sight_.row1, kSysopNotice);
    EXPECT_TRUE(gSession.chatActive);
    EXPECT_EQ(Trimmed(1), "hello!");
    EXPECT_EQ(Trimmed(12), "hi?");
    EXPECT_EQ(FakeScreenRow(11).substr(32, 13), "[ Chat Mode ]");
    ExpectCursor(4, 12);
}

// With no terminal of the sysop's (a headless console, as when the caller is on standard
// input and output), the real process layer starts no shell at all, and the door goes on
// as after any shell.
TEST_F(DropToShellTest, WithoutTheSysopsTerminalTheRealLayerStartsNoShell) {
    MenuWithCaller();
    const std::vector<uint8_t> before = RepaintedCells();
    const fs::path script = dir_ / "comspec.sh";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\necho ran > " << dir_ / "ran"
            << "\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    comspec_.Set(script.c_str());
    gProcess.runShell = kLinuxProcess.runShell;
    EXPECT_EQ(FakeRunUntilExit(DropToDos), -1);
    EXPECT_FALSE(fs::exists(dir_ / "ran"));
    EXPECT_EQ(RepaintedCells(), before);
    EXPECT_EQ(ConsoleAfterEndNotes(), "");
    EXPECT_EQ(fs::current_path(), dir_);
}

}  // namespace
