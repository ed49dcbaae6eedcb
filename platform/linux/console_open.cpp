// The choice of the sysop's console.
#include "platform/console_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/console.h"
#include "platform/line_open.h"
#include "platform/linux/console_headless.h"
#include "platform/linux/console_open.h"
#include "platform/linux/console_signals.h"
#include "platform/linux/console_tty.h"

namespace {

// Picks the sysop's console: the named device first, then the terminal on standard input and
// output, and otherwise the headless console. The result is kept in gTerminalFd, which is -1 while
// no terminal is in use, and in gDescription, which gathers the reasons for the choice. The other
// functions answer from this state, and LinuxConsoleInstall publishes them through gConsoleChoice.
std::string gDescription = "headless: no console chosen yet";
int gTerminalFd = -1;
bool gChosen = false;

// Character devices are compared by device number, so two nodes for one terminal match; anything
// else must share file system and inode.
bool SameFile(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsStdio(const struct stat& s) {
    struct stat fd {};
    for (int i = 0; i < 2; ++i) {
        if (fstat(i, &fd) == 0 && SameFile(s, fd)) return true;
    }
    return false;
}

// Standard error counts as the caller's line only when it is open on the same file as descriptor 0
// or 1; redirected to a log, it can still take the sysop's notes.
bool StderrIsCallerLine(bool stdioIsCallerLine) {
    struct stat err {};
    return stdioIsCallerLine && fstat(2, &err) == 0 && IsStdio(err);
}

void LinuxConsoleWriteTerminal(std::string_view bytes) {
    if (gTerminalFd >= 0) (void)!write(gTerminalFd, bytes.data(), bytes.size());
}

ConsoleKind LinuxConsoleOpen(const std::string& device, bool stdioIsCallerLine) {
    gChosen = true;
    ConsoleReset();
    ConsoleSignalsCatchBreak();
    if (!device.empty()) {
        // O_NOCTTY keeps the opened device from becoming the door's controlling terminal, and
        // O_CLOEXEC keeps it out of programs the door starts.
        const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 && isatty(fd) && ConsoleTtyOpen(fd, fd)) {
            gTerminalFd = fd;
            gDescription = std::string("terminal ") + device + " (DALK_CONSOLE)";
            return ConsoleKind::kTerminal;
        }
        if (fd >= 0) close(fd);
        // No return here: the text stays as the start of the description while standard input and
        // output are tried next.
        gDescription = std::string("DALK_CONSOLE ") + device + " is not a terminal; ";
    } else {
        gDescription.clear();
    }
    // Tested before isatty, because the caller's line may itself be a terminal and must not become
    // the sysop's console.
    if (stdioIsCallerLine) {
        gDescription += "headless: standard input and output are the caller's line";
    } else if (isatty(0) == 0 || isatty(1) == 0) {
        gDescription += "headless: standard input and output are not both terminals";
    } else if (ConsoleTtyOpen(0, 1)) {
        gTerminalFd = 0;
        const char* name = ttyname(0);
        gDescription += std::string("terminal ") + (name != nullptr ? name : "on standard input");
        return ConsoleKind::kTerminal;
    } else {
        gDescription += "headless: the terminal could not be set up (TERM?)";
    }
    ConsoleHeadlessInstall(StderrIsCallerLine(stdioIsCallerLine));
    return ConsoleKind::kHeadless;
}

const std::string& LinuxConsoleDescription() {
    return gDescription;
}

int LinuxConsoleTerminalFd() {
    return gTerminalFd;
}

bool LinuxConsoleChosen() {
    return gChosen;
}

bool LinuxConsoleIsOwnStdio() {
    return gTerminalFd == 0;
}

// Judges by the descriptors alone, without opening anything, so it can be asked before a console
// is chosen.
bool LinuxConsoleWouldBeOwnStdio(const std::string& device) {
    return device.empty() && isatty(0) != 0 && isatty(1) != 0;
}

bool LinuxConsoleIsLine(const LineSetting& line) {
    return LineIsTerminal(line, gTerminalFd);
}

// Gives the terminal up to the caller's line and goes headless; without a terminal it does
// nothing, so a second call is harmless.
void LinuxConsoleStepAside() {
    if (gTerminalFd < 0) return;
    ConsoleTtyRelease();
    // Descriptors 0 to 2 stay open because the caller's line runs over them; only a separately
    // opened device is closed.
    if (gTerminalFd > 2) close(gTerminalFd);
    gTerminalFd = -1;
    gDescription = "headless: the caller's line is the terminal the door was started on";
    ConsoleHeadlessInstall(StderrIsCallerLine(true));
}

}  // namespace

void LinuxConsoleInstall() {
    LinuxConsoleHeadlessDefault();
    gConsoleChoice = ConsoleChoice{LinuxConsoleOpen,
                                   LinuxConsoleDescription,
                                   LinuxConsoleTerminalFd,
                                   LinuxConsoleChosen,
                                   LinuxConsoleIsOwnStdio,
                                   LinuxConsoleWouldBeOwnStdio,
                                   LinuxConsoleHeadlessInstall,
                                   LinuxConsoleIsLine,
                                   LinuxConsoleStepAside,
                                   LinuxConsoleTellSysop,
                                   LinuxConsoleWriteTerminal};
}
