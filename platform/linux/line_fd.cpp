// The caller's line on a descriptor. The carrier is DCD on a serial device; on anything
// else it lasts until the peer hangs up (end of file, EIO, POLLHUP, ECONNRESET, EPIPE).
// SIGHUP is carrier loss on every kind.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/line_fd.h"

namespace {

struct LineFd {
    LineKind kind = LineKind::kStream;
    int in = -1;
    int out = -1;
    bool ownsFd = false;
    bool isStdio = false;
    bool gone = false;  // the peer hung up or the descriptor failed
    bool restoreTerminal = false;
    termios saved{};
    int savedInFlags = -1;
    int savedOutFlags = -1;
};
LineFd gLine;

volatile sig_atomic_t gHangUpSignal = 0;

void OnHangUp(int) {
    gHangUpSignal = 1;
}

void CatchSignals() {
    struct sigaction action {};
    action.sa_handler = OnHangUp;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);  // no SA_RESTART: a waiting poll() wakes up
    signal(SIGPIPE, SIG_IGN);
}

// Small writes go out at once on a TCP line: a key's echo and a transfer's handshakes
// would otherwise wait for the peer's delayed acknowledgement (Nagle's algorithm). The
// option belongs to the socket, so a transfer program handed the descriptor has it too.
// Other sockets (Unix) refuse it, which is fine.
void NoDelay(int fd) {
    const int on = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool Gone() {
    return gLine.gone || gHangUpSignal != 0;
}

// A descriptor opened elsewhere may have lost O_NONBLOCK to a child program that shared it.
void KeepNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

bool HangUpErrno(int err) {
    return err == EIO || err == ECONNRESET || err == EPIPE || err == ENOTCONN || err == EBADF ||
           err == ENXIO;
}

int FdRead(uint8_t* buffer, int capacity) {
    if (Gone()) return -1;
    ssize_t n;
    if (gLine.kind == LineKind::kSocket) {
        n = recv(gLine.in, buffer, static_cast<size_t>(capacity), MSG_DONTWAIT);
    } else {
        KeepNonBlocking(gLine.in);
        n = read(gLine.in, buffer, static_cast<size_t>(capacity));
    }
    if (n > 0) return static_cast<int>(n);
    if (n == 0 || HangUpErrno(errno)) {
        gLine.gone = true;
        return -1;
    }
    return 0;
}

int FdWrite(const uint8_t* data, int length) {
    if (Gone()) return -1;
    ssize_t n;
    if (gLine.kind == LineKind::kSocket) {
        n = send(gLine.out, data, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
        KeepNonBlocking(gLine.out);
        n = write(gLine.out, data, static_cast<size_t>(length));
    }
    if (n >= 0) return static_cast<int>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    gLine.gone = true;
    return -1;
}

bool FdWaitWritable(int timeoutMs) {
    pollfd p{gLine.out, POLLOUT, 0};
    return poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs) > 0 && (p.revents & POLLOUT);
}

// A hang-up that poll() reports on either descriptor.
bool PollSaysHungUp() {
    pollfd p[2] = {{gLine.in, POLLRDHUP, 0}, {gLine.out, 0, 0}};
    const int count = gLine.out != gLine.in ? 2 : 1;
    if (poll(p, count, 0) <= 0) return false;
    for (int i = 0; i < count; ++i) {
        if (p[i].revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) return true;
    }
    return false;
}

int ModemBits() {
    int bits = 0;
    return ioctl(gLine.in, TIOCMGET, &bits) == 0 ? bits : -1;
}

void SetModemBits(int bits, bool on) {
    ioctl(gLine.in, on ? TIOCMBIS : TIOCMBIC, &bits);
}

bool FdCarrier() {
    if (Gone()) return false;
    if (gLine.kind == LineKind::kSerial) {
        const int bits = ModemBits();
        return bits >= 0 && (bits & TIOCM_CAR);
    }
    if (PollSaysHungUp()) gLine.gone = true;
    return !gLine.gone;
}

bool FdCts() {
    if (gLine.kind != LineKind::kSerial) return true;
    const int bits = ModemBits();
    return bits < 0 || (bits & TIOCM_CTS);
}

void FdSetDtr(bool on) {
    if (gLine.kind == LineKind::kSerial) {
        SetModemBits(TIOCM_DTR, on);
    } else if (gLine.kind == LineKind::kSocket && !on) {
        shutdown(gLine.in, SHUT_RDWR);  // dropping DTR hangs up
        gLine.gone = true;
    }
}

// Applies a change to the terminal's settings; nothing on sockets, pipes and stdio.
template <typename Change>
void ChangeTerminal(Change change) {
    if (gLine.isStdio) return;
    if (gLine.kind != LineKind::kSerial && gLine.kind != LineKind::kTerminal) return;
    termios t{};
    if (tcgetattr(gLine.in, &t) != 0) return;
    change(t);
    tcsetattr(gLine.in, TCSANOW, &t);
}

void FdSetSpeed(long bitsPerSecond) {
    const speed_t code = LineTermiosSpeed(bitsPerSecond);
    ChangeTerminal([code](termios& t) {
        cfsetispeed(&t, code);
        cfsetospeed(&t, code);
    });
}

void FdSetLineControl(uint8_t lineControl) {
    ChangeTerminal([lineControl](termios& t) { LineTermiosFormat(t, lineControl); });
}

int FdInput() {
    return gLine.in;
}
int FdOutput() {
    return gLine.out;
}

// Gives the descriptors back as they were; DTR stays raised and a socket stays connected.
// A serial device the door opened itself ends with RTS low, as the driver leaves a UART.
void FdClose() {
    if (gLine.kind == LineKind::kSerial && gLine.ownsFd) SetModemBits(TIOCM_RTS, false);
    if (gLine.restoreTerminal) tcsetattr(gLine.in, TCSADRAIN, &gLine.saved);
    if (gLine.savedInFlags >= 0) fcntl(gLine.in, F_SETFL, gLine.savedInFlags);
    if (gLine.savedOutFlags >= 0 && gLine.out != gLine.in) {
        fcntl(gLine.out, F_SETFL, gLine.savedOutFlags);
    }
    if (gLine.ownsFd) close(gLine.in);
    gLine = LineFd{};
}

bool FdHasModemLines() {
    return gLine.kind == LineKind::kSerial;
}

// Points a descriptor the door does not own at /dev/null: the door lets go of the line,
// and the number stays taken so that no later open can land on it.
void LetGo(int fd) {
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    dup2(null, fd);
    close(null);
}

// True when the descriptor is open on the same file as the line's input.
bool SameAsLine(int fd) {
    struct stat a {
    }, b{};
    if (fstat(fd, &a) != 0 || fstat(gLine.in, &b) != 0) return false;
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A socket is shut down both ways; a terminal or pipe is given back as it was and let go
// (standard error too when it is the same line, so the launcher sees the end at once).
void FdHangUp() {
    if (gLine.in < 0) return;
    if (gLine.kind == LineKind::kSocket) {
        shutdown(gLine.in, SHUT_RDWR);
        if (gLine.out != gLine.in) shutdown(gLine.out, SHUT_RDWR);
        gLine.gone = true;
        return;
    }
    if (gLine.restoreTerminal) tcsetattr(gLine.in, TCSANOW, &gLine.saved);
    if (gLine.savedInFlags >= 0) fcntl(gLine.in, F_SETFL, gLine.savedInFlags);
    if (gLine.savedOutFlags >= 0 && gLine.out != gLine.in) {
        fcntl(gLine.out, F_SETFL, gLine.savedOutFlags);
    }
    if (gLine.isStdio && SameAsLine(2)) LetGo(2);
    if (gLine.ownsFd) {
        close(gLine.in);
    } else {
        LetGo(gLine.in);
        if (gLine.out != gLine.in) LetGo(gLine.out);
    }
    gLine.restoreTerminal = false;
    gLine.savedInFlags = -1;
    gLine.savedOutFlags = -1;
    gLine.ownsFd = false;
    gLine.in = -1;
    gLine.out = -1;
    gLine.gone = true;
}

LineDevice gFdLine = {FdRead,   FdWrite,         FdWaitWritable,   FdCarrier, FdCts,
                      FdSetDtr, FdSetSpeed,      FdSetLineControl, FdInput,   FdOutput,
                      FdClose,  FdHasModemLines, FdHangUp};

LineKind KindOf(int fd) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) return LineKind::kSocket;
    if (!isatty(fd)) return LineKind::kStream;
    int bits = 0;
    return ioctl(fd, TIOCMGET, &bits) == 0 ? LineKind::kSerial : LineKind::kTerminal;
}

int MakeNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return flags;
}

}  // namespace

LineDevice* LineFdStart(int in, int out, bool ownsFd, bool isStdio) {
    if (gLine.in >= 0) FdClose();
    if (fcntl(in, F_GETFD) < 0 || fcntl(out, F_GETFD) < 0) return nullptr;
    gLine = LineFd{};
    gLine.kind = KindOf(in);
    gLine.in = in;
    gLine.out = out;
    gLine.ownsFd = ownsFd;
    gLine.isStdio = isStdio;
    if (gLine.kind == LineKind::kSerial || gLine.kind == LineKind::kTerminal) {
        if (tcgetattr(in, &gLine.saved) == 0) {
            termios raw = gLine.saved;
            LineTermiosRaw(raw, gLine.kind == LineKind::kSerial && !isStdio);
            // A device the door opened keeps its new settings when it closes (HUPCL off);
            // a terminal the BBS handed over gets its own back.
            gLine.restoreTerminal = tcsetattr(in, TCSANOW, &raw) == 0 && !ownsFd;
        }
    }
    if (gLine.kind == LineKind::kSerial) SetModemBits(TIOCM_DTR | TIOCM_RTS, true);
    if (gLine.kind == LineKind::kSocket) {
        NoDelay(in);
        if (out != in) NoDelay(out);
    }
    gLine.savedInFlags = MakeNonBlocking(in);
    if (out != in) gLine.savedOutFlags = MakeNonBlocking(out);
    gHangUpSignal = 0;
    CatchSignals();
    return &gFdLine;
}

LineKind LineFdKind() {
    return gLine.kind;
}

LineKind LineFdKindOf(int fd) {
    return KindOf(fd);
}
