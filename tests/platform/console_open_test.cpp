// The choice of the sysop's console: named tty, the door's own terminal, or headless.
#include "platform/console_open.h"
#include "door/session/door_settings.h"
#include "door/session/line_choice.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fake_platform.h"
#include "platform/console.h"

namespace {

// Opens the console under different settings and descriptors and checks which kind results and
// why. The line variables decide whether standard input and output belong to the caller; if they
// do, the console has to be headless unless DALK_CONSOLE names a terminal. Pseudo-terminals stand
// for real ones, and descriptors 0, 1 and 2 are swapped for a moment and put back. The
// environment, gConsole and the stored notes are shared by the whole process, so the fixture and
// the helpers clear them around their use.
const char* const kLineVariables[] = {"DALK_LINE", "DALK_COM1", "DALK_COM2",
                                      "DALK_COM3", "DALK_COM4", "DALK_CONSOLE"};

class ConsoleChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeInstall();
        for (const char* v : kLineVariables) unsetenv(v);
        // Keeps the opening of a terminal from depending on the TERM of whoever runs the tests.
        setenv("TERM", "xterm-256color", 1);
    }
    void TearDown() override {
        // The console goes before the descriptors below it, since it may still be using one of
        // these terminals. The pointer is null when no console was installed.
        if (gConsole.close != nullptr) gConsole.close();
        for (const char* v : kLineVariables) unsetenv(v);
        for (const int fd : fds_) close(fd);
        FakeInstall();
    }
    // A pty slave kept open for the test, and its path.
    std::string Pty() {
        // O_NOCTTY keeps the new terminal from becoming the controlling one of the test process.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        grantpt(master);
        // The slave cannot be opened before it is unlocked.
        unlockpt(master);
        winsize size{25, 80, 0, 0};
        ioctl(master, TIOCSWINSZ, &size);
        // The master stays open until TearDown, because the slave's path is of use only as long as
        // it does.
        fds_.push_back(master);
        return ptsname(master);
    }
    // Runs the body with descriptor target replaced by a fresh open of path.
    template <typename Body>
    void WithDescriptor(int target, const std::string& path, Body body) {
        // This copy is the only way back to the original descriptor once dup2 has replaced it.
        const int saved = dup(target);
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0) << path;
        dup2(fd, target);
        // The target is now a duplicate of its own, so closing this one does not end it.
        close(fd);
        body();
        dup2(saved, target);
        close(saved);
    }
    std::vector<int> fds_;
};

TEST_F(ConsoleChoice, StdioIsTheCallersLineWhenALineSettingNamesIt) {
    const std::string otherTty = Pty();
    // Another number for the same open file: the choice must see that it is standard output
    // although it is not 1.
    const int copyOfStdout = dup(1);
    fds_.push_back(copyOfStdout);
    const struct {
        const char* variable;
        std::string value;
        bool localLogon, stdio;
    } kSettings[] = {
        {"DALK_LINE", "stdio", false, true},
        {"DALK_LINE", "stdio,telnet", false, true},
        {"DALK_LINE", "fd:0", false, true},
        {"DALK_LINE", "fd:1", false, true},
        {"DALK_LINE", "fd:" + std::to_string(copyOfStdout), false, true},
        {"DALK_LINE", "/proc/self/fd/1", false, true},
        {"DALK_LINE", otherTty, false, false},
        {"DALK_LINE", "tcp:127.0.0.1:2323", false, false},
        {"DALK_LINE", "stdio", true, false},  // a local logon has no line
        {"DALK_COM3", "stdio", false, true},
        {"DALK_COM1", otherTty, false, false},
        {nullptr, "", false, false},
    };
    for (const auto& s : kSettings) {
        SCOPED_TRACE(std::string(s.variable ? s.variable : "nothing") + "=" + s.value);
        if (s.variable != nullptr) setenv(s.variable, s.value.c_str(), 1);
        EXPECT_EQ(DoorStdioIsCallerLine(s.localLogon), s.stdio);
        // Removed before the next row, so each setting is judged alone.
        if (s.variable != nullptr) unsetenv(s.variable);
    }
    // DALK_LINE is the line whatever the ports say.
    setenv("DALK_LINE", "tcp:127.0.0.1:2323", 1);
    setenv("DALK_COM1", "stdio", 1);
    EXPECT_FALSE(DoorStdioIsCallerLine(false));
}

TEST_F(ConsoleChoice, AKeyboardIsReadOnlyFromATerminal) {
    const std::string tty = Pty();
    char file[] = "/tmp/dalk-console-XXXXXX";
    const int fileFd = mkstemp(file);
    ASSERT_GE(fileFd, 0);
    // Only the path is needed; WithDescriptor opens the file again.
    close(fileFd);
    const struct {
        const char* name;
        std::string stdinPath;
        ConsoleKind kind;
    } kInputs[] = {
        {"a terminal", tty, ConsoleKind::kTerminal},
        {"/dev/null", "/dev/null", ConsoleKind::kHeadless},
        {"a file", file, ConsoleKind::kHeadless},
    };
    for (const auto& in : kInputs) {
        SCOPED_TRACE(in.name);
        ConsoleKind kind = ConsoleKind::kHeadless;
        // Starts at 0, which would pass for a keyboard, so a headless row succeeds only if inputFd
        // reports a negative number.
        int keyboard = 0;
        // Standard output is the terminal throughout: only standard input decides.
        WithDescriptor(1, tty, [&] {
            WithDescriptor(0, in.stdinPath, [&] {
                // The results are kept in variables and checked after both descriptors are back,
                // so that failure messages do not end up in the pseudo-terminal.
                kind = ConsoleOpen(DoorSettingsRead().console, false);
                keyboard = gConsole.inputFd();
                gConsole.close();
            });
        });
        EXPECT_EQ(kind, in.kind) << ConsoleDescription();
        EXPECT_EQ(keyboard >= 0, in.kind == ConsoleKind::kTerminal);
    }
    unlink(file);
}

TEST_F(ConsoleChoice, CallersLineOnStdioMeansHeadlessUnlessDalkConsoleNamesATty) {
    EXPECT_EQ(ConsoleOpen(DoorSettingsRead().console, true), ConsoleKind::kHeadless);
    EXPECT_EQ(gConsole.inputFd(), -1);
    EXPECT_NE(ConsoleDescription().find("caller's line"), std::string::npos);
    gConsole.close();

    setenv("DALK_CONSOLE", "/dev/null", 1);
    // A named device that is no terminal does not stop the opening: the console becomes headless
    // and the description gives the reason.
    EXPECT_EQ(ConsoleOpen(DoorSettingsRead().console, true), ConsoleKind::kHeadless);
    EXPECT_NE(ConsoleDescription().find("not a terminal"), std::string::npos);
    gConsole.close();

    setenv("DALK_CONSOLE", Pty().c_str(), 1);
    EXPECT_EQ(ConsoleOpen(DoorSettingsRead().console, true), ConsoleKind::kTerminal)
        << ConsoleDescription();
    EXPECT_GE(gConsole.inputFd(), 0);
    EXPECT_GE(ConsoleTerminalFd(), 0);
}

// What the headless console's close writes to standard error.
std::string HeadlessNotes(bool stderrIsCallerLine, const std::string& notes) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "pipe failed";
    const int saved = dup(2);
    dup2(pipeFds[1], 2);
    // Descriptor 2 is now the only write end. Once it is restored below, the pipe has no writer
    // left, and the read returns 0 instead of waiting when nothing was written.
    close(pipeFds[1]);
    // Notes outlive a console, so they are cleared before and after; otherwise one call's text
    // would show up in the next.
    ConsoleClearAfterEndNotes();
    ConsoleNoteForAfterEnd(notes);
    ConsoleHeadlessInstall(stderrIsCallerLine);
    gConsole.close();
    dup2(saved, 2);
    close(saved);
    ConsoleClearAfterEndNotes();
    char buffer[256];
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    close(pipeFds[0]);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

TEST_F(ConsoleChoice, HeadlessNotesGoToStandardErrorUnlessThatIsTheCallersLine) {
    // The CR LF comes out as a single LF, and the note below, which has no line end, gets one.
    EXPECT_EQ(HeadlessNotes(false, "\xFE ERROR: no drop file\r\n"),
              "\xE2\x96\xA0 ERROR: no drop file\n");
    EXPECT_EQ(HeadlessNotes(false, "Runtime error 2"), "Runtime error 2\n");
    EXPECT_EQ(HeadlessNotes(true, "\xFE ERROR: no drop file\r\n"), "");
    EXPECT_EQ(HeadlessNotes(false, ""), "");
}

}  // namespace
