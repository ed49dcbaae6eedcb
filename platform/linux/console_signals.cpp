// Signal handlers of the console; everything they do is async-signal-safe.
#include "platform/linux/console_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGTERM, SIGQUIT};

volatile sig_atomic_t gBreakSignals = 0;
volatile sig_atomic_t gResizeSignals = 0;
int gResizePipe[2] = {-1, -1};  // the handler writes a byte so that a waiting poll() wakes
volatile sig_atomic_t gGuardFd = -1;
termios gSaved;
char gReset[256];
volatile size_t gResetLength = 0;
struct sigaction gBefore[std::size(kCrashSignals) + 1];  // the crash signals, then SIGWINCH

void OnBreak(int) {
    gBreakSignals = 1;
}
void OnResize(int) {
    gResizeSignals = 1;
    const int saved = errno;
    const char byte = 1;
    if (gResizePipe[1] >= 0) (void)!write(gResizePipe[1], &byte, 1);  // a full pipe is enough
    errno = saved;
}

// Empties the wake-up pipe, however many signals filled it.
void DrainResizePipe() {
    if (gResizePipe[0] < 0) return;
    char bytes[256];
    while (read(gResizePipe[0], bytes, sizeof bytes) > 0) {
    }
}

// Gives the terminal back, then lets the signal end the program as it would have.
void OnCrash(int signal) {
    const int fd = gGuardFd;
    if (fd >= 0) {
        tcsetattr(fd, TCSANOW, &gSaved);
        (void)!write(fd, gReset, gResetLength);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void Handle(int signal, void (*handler)(int), int flags, struct sigaction* before = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, before);
}

}  // namespace

void ConsoleSignalsCatchBreak() {
    Handle(SIGINT, OnBreak, 0);
}

bool ConsoleSignalsTakeBreak() {
    if (gBreakSignals == 0) return false;
    gBreakSignals = 0;
    return true;
}

bool ConsoleSignalsTakeResize() {
    // The flag first: a signal that comes while the pipe is emptied is taken next time.
    if (gResizeSignals == 0) return false;
    gResizeSignals = 0;
    DrainResizePipe();
    return true;
}

int ConsoleSignalsResizeFd() {
    if (gResizePipe[0] < 0 && pipe2(gResizePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        gResizePipe[0] = gResizePipe[1] = -1;
    }
    return gResizePipe[0];
}

void ConsoleSignalsSetReset(std::string_view reset) {
    gResetLength = 0;  // a crash meanwhile writes nothing rather than half a sequence
    const size_t length = std::min(reset.size(), sizeof gReset);
    std::memcpy(gReset, reset.data(), length);
    gResetLength = length;
}

void ConsoleSignalsGuardTerminal(int fd, const termios& saved) {
    const bool guarding = gGuardFd >= 0;
    gGuardFd = -1;
    gSaved = saved;
    gGuardFd = fd;
    if (guarding) return;
    (void)ConsoleSignalsResizeFd();
    size_t i = 0;
    for (const int s : kCrashSignals) Handle(s, OnCrash, SA_NODEFER | SA_RESETHAND, &gBefore[i++]);
    Handle(SIGWINCH, OnResize, SA_RESTART, &gBefore[i]);
}

void ConsoleSignalsReleaseTerminal() {
    if (gGuardFd < 0) return;
    gGuardFd = -1;
    size_t i = 0;
    for (const int s : kCrashSignals) sigaction(s, &gBefore[i++], nullptr);
    sigaction(SIGWINCH, &gBefore[i], nullptr);
}
