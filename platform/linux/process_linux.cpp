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
#include "platform/process.h"

namespace {

void (*gShutdown)() = nullptr;
bool gEnding = false;

void LinuxExit(int code) {
    std::exit(code);
}

// Waits for a child, retrying when a signal interrupts the wait.
int WaitChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

int LinuxRun(const std::string& path, const std::vector<std::string>& args, int stdinFd,
             int stdoutFd) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(errPipe[0]);
        close(errPipe[1]);
        return -1;
    }
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        if (stdinFd >= 0) dup2(stdinFd, 0);
        if (stdoutFd >= 0) dup2(stdoutFd, 1);
        if (stdinFd >= 0) fcntl(0, F_SETFL, fcntl(0, F_GETFL) & ~O_NONBLOCK);
        if (stdoutFd >= 0) fcntl(1, F_SETFL, fcntl(1, F_GETFL) & ~O_NONBLOCK);
        // Nothing of the door's but the three standard descriptors reaches the child.
        if (errPipe[1] > 3) close_range(3, errPipe[1] - 1, 0);
        close_range(errPipe[1] + 1, ~0U, 0);
        execv(path.c_str(), argv.data());
        const int err = errno;
        (void)!write(errPipe[1], &err, sizeof err);
        _exit(127);
    }
    close(errPipe[1]);
    int err = 0;
    const bool failed = read(errPipe[0], &err, sizeof err) == static_cast<ssize_t>(sizeof err);
    close(errPipe[0]);
    const int status = WaitChild(pid);
    return failed ? -1 : status;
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
    return WaitChild(pid);
}

}  // namespace

Process gProcess = {LinuxExit, LinuxRun, LinuxRunShell};

void ProcessSetShutdown(void (*shutdown)()) {
    gShutdown = shutdown;
}

bool ProcessEnding() {
    return gEnding;
}

void ProcessEnd(int code) {
    if (!gEnding) {
        gEnding = true;
        if (gShutdown != nullptr) gShutdown();
        if (gConsole.close != nullptr) gConsole.close();
    }
    gProcess.exit(code);
    std::_Exit(code);
}

void ProcessReset() {
    gEnding = false;
}
