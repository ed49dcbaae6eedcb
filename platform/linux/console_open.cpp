// The choice of the sysop's console.
#include "platform/console_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/console.h"
#include "platform/linux/console_signals.h"
#include "platform/linux/console_tty.h"

namespace {

std::string gDescription = "headless: no console chosen yet";
int gTerminalFd = -1;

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

// True when a line setting ("stdio", "fd:N", a path, each perhaps with ",telnet") is the
// door's standard input or output.
bool LineIsStdio(std::string_view line) {
    if (const size_t comma = line.find(','); comma != std::string_view::npos) {
        line = line.substr(0, comma);
    }
    if (line == "stdio") return true;
    if (line.starts_with("tcp:") || line.empty()) return false;
    struct stat s {};
    if (line.starts_with("fd:")) {
        const int fd = std::atoi(std::string(line.substr(3)).c_str());
        return fd == 0 || fd == 1 || (fstat(fd, &s) == 0 && IsStdio(s));
    }
    return stat(std::string(line).c_str(), &s) == 0 && IsStdio(s);
}

bool StderrIsCallerLine(bool stdioIsCallerLine) {
    struct stat err {};
    return stdioIsCallerLine && fstat(2, &err) == 0 && IsStdio(err);
}

}  // namespace

bool ConsoleStdioIsCallerLine(bool localLogon) {
    if (localLogon) return false;
    if (const char* line = std::getenv("DALK_LINE")) return LineIsStdio(line);
    for (int port = 1; port <= 4; ++port) {
        const std::string name = "DALK_COM" + std::to_string(port);
        const char* line = std::getenv(name.c_str());
        if (line != nullptr && LineIsStdio(line)) return true;
    }
    return false;
}

ConsoleKind ConsoleOpen(bool stdioIsCallerLine) {
    ConsoleReset();
    ConsoleSignalsCatchBreak();
    if (const char* device = std::getenv("DALK_CONSOLE"); device != nullptr && *device != 0) {
        const int fd = open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 && isatty(fd) && ConsoleTtyOpen(fd, fd)) {
            gTerminalFd = fd;
            gDescription = std::string("terminal ") + device + " (DALK_CONSOLE)";
            return ConsoleKind::kTerminal;
        }
        if (fd >= 0) close(fd);
        gDescription = std::string("DALK_CONSOLE ") + device + " is not a terminal; ";
    } else {
        gDescription.clear();
    }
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

const std::string& ConsoleDescription() {
    return gDescription;
}

int ConsoleTerminalFd() {
    return gTerminalFd;
}

bool ConsoleIsLine(std::string_view lineName) {
    if (gTerminalFd < 0) return false;
    if (gTerminalFd == 0) return LineIsStdio(lineName);
    struct stat console {};
    if (fstat(gTerminalFd, &console) != 0) return false;
    if (const size_t comma = lineName.find(','); comma != std::string_view::npos) {
        lineName = lineName.substr(0, comma);
    }
    struct stat line {};
    bool known = false;
    if (lineName == "stdio") {
        for (int fd = 0; fd < 2; ++fd) {
            if (fstat(fd, &line) == 0 && SameFile(line, console)) return true;
        }
        return false;
    } else if (lineName.starts_with("fd:")) {
        known = fstat(std::atoi(std::string(lineName.substr(3)).c_str()), &line) == 0;
    } else if (!lineName.starts_with("tcp:") && !lineName.empty()) {
        known = stat(std::string(lineName).c_str(), &line) == 0;
    }
    return known && SameFile(line, console);
}

void ConsoleStepAside() {
    if (gTerminalFd < 0) return;
    ConsoleTtyRelease();
    if (gTerminalFd > 2) close(gTerminalFd);
    gTerminalFd = -1;
    gDescription = "headless: the caller's line is the terminal the door was started on";
    ConsoleHeadlessInstall(StderrIsCallerLine(true));
}
