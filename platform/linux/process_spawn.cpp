// Starting, waiting for and ending child programs on Linux.
#include "platform/linux/process_spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// Milliseconds a child has between SIGHUP and SIGKILL to finish by itself.
constexpr int kHangUpGraceMs = 2000;

int64_t NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

// Folds a wait status into one number: an exit with 3 gives 3, death by SIGKILL (signal 9) gives
// 128 + 9 = 137.
int StatusOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

pid_t ProcessSpawn(const std::string& path, const std::vector<std::string>& args, int stdinFd,
                   int stdoutFd) {
    // Built before the fork, so the child allocates nothing; the pointers borrow from path and
    // args.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int errPipe[2];
    // Close-on-exec makes this pipe report the exec: success closes the write end and the parent
    // reads end of file, failure sends errno.
    if (pipe2(errPipe, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(errPipe[0]);
        close(errPipe[1]);
        return -1;
    }
    if (pid == 0) {
        // Ignored signals would stay ignored across exec, so the defaults are put back first.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        if (stdinFd >= 0) dup2(stdinFd, 0);
        if (stdoutFd >= 0) dup2(stdoutFd, 1);
        if (stdinFd >= 0) fcntl(0, F_SETFL, fcntl(0, F_GETFL) & ~O_NONBLOCK);
        if (stdoutFd >= 0) fcntl(1, F_SETFL, fcntl(1, F_GETFL) & ~O_NONBLOCK);
        // Nothing of the door's but the three standard descriptors reaches the child.
        if (errPipe[1] > 3) close_range(3, static_cast<unsigned>(errPipe[1] - 1), 0);
        // Spares only the error pipe: with its write end at 7, descriptors 3 to 6 and 8 upwards
        // close.
        close_range(static_cast<unsigned>(errPipe[1] + 1), ~0U, 0);
        execv(path.c_str(), argv.data());
        const int err = errno;
        (void)!write(errPipe[1], &err, sizeof err);
        _exit(127);
    }
    // Must come before the read, which would otherwise never see end of file.
    close(errPipe[1]);
    int err = 0;
    const bool failed = read(errPipe[0], &err, sizeof err) == static_cast<ssize_t>(sizeof err);
    close(errPipe[0]);
    if (!failed) return pid;
    (void)ProcessWaitChild(pid);
    return -1;
}

int ProcessWaitChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return StatusOf(status);
}

int ProcessChildFd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Success also reaps the child, so true comes once per child; a later call returns false and
// leaves status alone.
bool ProcessChildEnded(pid_t pid, int& status) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) != pid) return false;
    status = StatusOf(raw);
    return true;
}

// Call it only for a child not yet reaped, since a reaped pid may belong to another process.
int ProcessEndChild(pid_t pid, int childFd) {
    int status = 0;
    if (ProcessChildEnded(pid, status)) return status;
    kill(pid, SIGHUP);
    const int64_t end = NowMs() + kHangUpGraceMs;
    for (;;) {
        if (ProcessChildEnded(pid, status)) return status;
        const int64_t left = end - NowMs();
        if (left <= 0) break;
        // Without a child descriptor the wait looks again every 50 ms.
        pollfd p{childFd, POLLIN, 0};
        poll(&p, childFd >= 0 ? 1 : 0, static_cast<int>(childFd >= 0 ? left : 50));
    }
    // SIGKILL cannot be caught or ignored, so the wait without a limit can follow.
    kill(pid, SIGKILL);
    return ProcessWaitChild(pid);
}
