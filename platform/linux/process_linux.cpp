// Ending the program and running child programs on Linux.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/console.h"
#include "platform/console_open.h"
#include "platform/console_share.h"
#include "platform/line_device.h"
#include "platform/linux/process_linux.h"
#include "platform/linux/process_spawn.h"
#include "platform/process.h"

namespace {

void LinuxExit(int code) {
    std::exit(code);
}

int LinuxRun(const std::string& path, const std::vector<std::string>& args, int stdinFd,
             int stdoutFd) {
    const pid_t pid = ProcessSpawn(path, args, stdinFd, stdoutFd);
    return pid < 0 ? -1 : ProcessWaitChild(pid);
}

// True when the open caller's line is the same device as the terminal.
bool TerminalIsTheLine(int terminal) {
    if (gLineDevice == nullptr) return false;
    struct stat t {
    }, in{}, out{};
    if (fstat(terminal, &t) != 0) return true;
    const auto same = [&t](const struct stat& s) {
        return S_ISCHR(t.st_mode) ? S_ISCHR(s.st_mode) && s.st_rdev == t.st_rdev
                                  : s.st_dev == t.st_dev && s.st_ino == t.st_ino;
    };
    return (fstat(gLineDevice->inputFd(), &in) == 0 && same(in)) ||
           (fstat(gLineDevice->outputFd(), &out) == 0 && same(out));
}

// The shell runs on the sysop's terminal only, never on the caller's line: the terminal
// becomes its standard input, output and error, and no other descriptor of the door
// (the caller's socket, the table) is left open in it. Asked for from a watcher's keyboard,
// it runs in that watcher's terminal.
int LinuxRunShell(const std::string& shell) {
    if (ConsoleLastKeyOrigin() == KeyOrigin::kWatcher) return ConsoleShareRunShell();
    const int terminal = ConsoleTerminalFd();
    if (terminal < 0 || TerminalIsTheLine(terminal)) return -1;
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        for (int fd = 0; fd < 3; ++fd) {
            if (terminal != fd) dup2(terminal, fd);
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
        close_range(3, ~0U, 0);
        char* argv[] = {const_cast<char*>(shell.c_str()), nullptr};
        execv(shell.c_str(), argv);
        _exit(127);
    }
    return ProcessWaitChild(pid);
}

}  // namespace

void LinuxProcessInstall() {
    gProcess = Process{LinuxExit, LinuxRun, LinuxRunOnLine, LinuxRunShell};
}
