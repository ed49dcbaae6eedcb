// The console on the sysop's terminal: the cell buffer drawn by the renderer (only the cells
// that changed since the last drawing, gathered into one write), the keyboard read raw and
// decoded here.
#include "platform/linux/console_tty.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/console_last_screen.h"
#include "platform/console_render.h"
#include "platform/key_decoder.h"
#include "platform/linux/console_signals.h"
#include "platform/linux/console_terminfo.h"
#include "platform/linux/fd_write.h"

namespace {

struct TtyConsole {
    int inFd = -1, outFd = -1;
    int wakeFd = -1;          // epoll set of the keyboard, the resize signal and a terminal behind
    bool outWatched = false;  // the set wakes when the terminal takes output again
    termios saved{};
    bool open = false, suspended = false, keyboardGone = false;
    bool stalled = false;  // the terminal has not taken all of the last drawing
    size_t sent = 0;       // how much of the last drawing (frame) it has taken
    bool utf8 = false;
    bool tellsResize = false;  // the controlling terminal: SIGWINCH tells of a new size
    int rows = kScreenRows, columns = kScreenColumns;
    uint32_t bellsSeen = 0;
    ConsoleTermCaps caps;
    TerminfoExtras extras;
    ConsoleRenderState render;
    std::string frame;
    KeyDecoder decoder{};
    std::vector<PcKey> keys;
    bool closesAtExit = false;  // the restore at exit is registered (once for the process)
};
TtyConsole gTty;

constexpr int kTerminalWaitMs = 2000;  // the longest a drawing waits for the terminal

bool Utf8Locale() {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Glyphs need a UTF-8 character type; a plain C locale is taken to mean C.UTF-8.
bool ChooseLocale() {
    std::setlocale(LC_CTYPE, "");
    if (Utf8Locale()) return true;
    if (std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        if (Utf8Locale()) return true;
        std::setlocale(LC_CTYPE, "C");
    }
    return false;
}

// The terminal's size. A size that cannot be read leaves the last one.
void FollowResize() {
    winsize size{};
    if ((ioctl(gTty.outFd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) &&
        (ioctl(gTty.inFd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)) {
        return;
    }
    gTty.rows = size.ws_row;
    gTty.columns = size.ws_col;
}

// Sends what the terminal has not taken of the last drawing, waiting up to waitMs for it to
// take more; true when all of it is out.
bool SendRest(int waitMs) {
    if (gTty.sent < gTty.frame.size()) {
        gTty.sent +=
            FdWritePart(gTty.outFd, std::string_view(gTty.frame).substr(gTty.sent), waitMs);
    }
    return gTty.sent >= gTty.frame.size();
}

// Whether the terminal is behind with the last drawing. While it is (and the door has it),
// the console's wake set also wakes when it takes output again, so that the rest goes out
// at the next wait's drawing, not only after the next key or minute.
void SetStalled(bool stalled) {
    gTty.stalled = stalled;
    const bool watch = stalled && !gTty.suspended && gTty.wakeFd >= 0;
    if (watch == gTty.outWatched) return;
    epoll_event ev{};
    ev.data.fd = gTty.outFd;
    if (gTty.outFd == gTty.inFd) {
        ev.events = watch ? EPOLLIN | EPOLLOUT : EPOLLIN;
        if (epoll_ctl(gTty.wakeFd, EPOLL_CTL_MOD, gTty.outFd, &ev) != 0) return;
    } else {
        ev.events = EPOLLOUT;
        if (epoll_ctl(gTty.wakeFd, watch ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, gTty.outFd, &ev) != 0) {
            return;
        }
    }
    gTty.outWatched = watch;
}

// How long a write waits for the terminal: kTerminalWaitMs, or not at all once it fell
// behind (a dead terminal costs the door at most one wait).
int TtyWaitMs() {
    return gTty.stalled ? 0 : kTerminalWaitMs;
}

// Writes text to the terminal within TtyWaitMs; a terminal that does not take it all is
// behind from then on.
void TtyWrite(std::string_view text) {
    if (!FdWriteWithin(gTty.outFd, text, TtyWaitMs())) SetStalled(true);
}

// Draws the cells that changed since the last drawing, the cursor and any new bell, in
// one write.
void TtyPresent() {
    if (!gTty.open || gTty.suspended) return;
    // A terminal that stopped reading (scrolled back, XOFF, a dead pty) never holds the
    // door: a drawing waits for it at most kTerminalWaitMs, and while it is behind the door
    // does not wait at all. The rest of the last drawing goes out as the terminal takes it,
    // and the next drawing (the changes since that one) only after it: nothing is cut.
    if (!SendRest(TtyWaitMs())) {
        SetStalled(true);
        return;
    }
    // The controlling terminal tells of a new size by SIGWINCH; a tty named by DALK_CONSOLE
    // sends none, so its size is asked for at every drawing.
    if (ConsoleSignalsTakeResize() || !gTty.tellsResize) FollowResize();
    const bool bell = gScreen.bells != gTty.bellsSeen;
    gTty.bellsSeen = gScreen.bells;
    gTty.frame.clear();
    gTty.sent = 0;
    ConsoleRender(gTty.caps, gScreen, gTty.rows, gTty.columns, bell, gTty.render, gTty.frame);
    SetStalled(!SendRest(TtyWaitMs()));
}

// The terminal's modes while the door draws: bytes pass unchanged both ways, no echo.
termios RawMode(const termios& saved) {
    termios t = saved;
    t.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

void TakeTerminal() {
    const termios raw = RawMode(gTty.saved);
    tcsetattr(gTty.inFd, TCSADRAIN, &raw);
    // The screen is drawn whole now: what a terminal that fell behind missed is dropped, and
    // it gets its wait again.
    gTty.frame.clear();
    gTty.sent = 0;
    SetStalled(false);
    TtyWrite(gTty.extras.enter);
    ConsoleRenderInvalidate(gTty.render);
}

// Plain attributes, the cursor shown, the normal screen, the terminal's own modes.
void GiveTerminalBack() {
    // The rest of the last drawing first; what the terminal does not take in time is
    // dropped, and the screen is drawn whole when the door has the terminal again.
    if (!SendRest(TtyWaitMs())) {
        gTty.sent = gTty.frame.size();
        SetStalled(true);
        ConsoleRenderInvalidate(gTty.render);
    }
    std::string out = gTty.extras.reset;
    if (gTty.extras.leave.empty()) out += ConsoleTerminfoMove(std::max(gTty.rows, 1) - 1, 0);
    TtyWrite(out);
    tcsetattr(gTty.inFd, TCSADRAIN, &gTty.saved);
}

void QueueKeys() {
    for (const PcKey& k : gTty.keys) {
        if (k.byte == 3) {
            ConsoleRaiseBreak();
        } else if (k.byte == 0) {
            ConsoleQueueExtendedKey(k.scanCode);
        } else {
            ConsoleQueueKey(k.byte);
        }
    }
    gTty.keys.clear();
}

// Reads what the keyboard has sent, without waiting; false when nothing came.
bool ReadKeyboard() {
    pollfd p{gTty.inFd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if ((p.revents & POLLIN) == 0) {
        gTty.keyboardGone = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        return false;
    }
    uint8_t bytes[256];
    const ssize_t n = read(gTty.inFd, bytes, sizeof bytes);
    if (n <= 0) {
        gTty.keyboardGone = n == 0 || (errno != EAGAIN && errno != EINTR);
        return false;
    }
    const int64_t now = gClock.monotonicMs();
    for (ssize_t i = 0; i < n; ++i) KeyDecoderFeed(gTty.decoder, bytes[i], now, gTty.keys);
    return true;
}

// Decodes the keys typed so far; the rest of a started sequence gets its short while.
void TtyPumpKeys() {
    if (ConsoleSignalsTakeBreak()) ConsoleRaiseBreak();
    if (!gTty.open || gTty.suspended) return;
    if (ConsoleSignalsTakeResize()) {  // a resize is drawn at once
        FollowResize();
        TtyPresent();
    }
    if (gTty.keyboardGone) return;
    for (int reads = 0; reads < 64 && ReadKeyboard(); ++reads) {
    }
    for (int waits = 0; waits < 4 && KeyDecoderHolding(gTty.decoder); ++waits) {
        const int64_t left = KeyDecoderDeadline(gTty.decoder) - gClock.monotonicMs();
        if (left <= 0 || !gClock.waitReadable(&gTty.inFd, 1, static_cast<int>(left)) ||
            !ReadKeyboard()) {
            break;
        }
    }
    KeyDecoderExpire(gTty.decoder, gClock.monotonicMs(), gTty.keys);
    QueueKeys();
}

int TtyInputFd() {
    if (!gTty.open || gTty.keyboardGone) return -1;
    return gTty.wakeFd >= 0 ? gTty.wakeFd : gTty.inFd;
}

// Gives the terminal to a child program.
void TtySuspend() {
    if (!gTty.open || gTty.suspended) return;
    GiveTerminalBack();
    gTty.suspended = true;
    SetStalled(gTty.stalled);  // the child has the terminal: its output is no event
}

void TtyResume() {
    if (!gTty.open || !gTty.suspended) return;
    gTty.suspended = false;
    (void)ConsoleSignalsTakeBreak();  // a Ctrl-C typed meanwhile was the child's
    FollowResize();                   // the child may have had the terminal resized
    TakeTerminal();
    TtyPresent();
}

// Gives the terminal back in the mode it was found in, printing nothing of the door's.
void TtyRelease() {
    if (!gTty.open) return;
    if (!gTty.suspended) GiveTerminalBack();
    if (gTty.wakeFd >= 0) close(gTty.wakeFd);
    gTty.wakeFd = -1;
    gTty.outWatched = false;
    ConsoleTerminfoRelease();
    gTty.open = false;
    ConsoleSignalsReleaseTerminal();
}

// Leaves the terminal as it was found and writes what must stay readable: the last screen
// again on the normal screen (when the door drew on the alternate one), and the notes.
void TtyClose() {
    if (!gTty.open) return;
    if (gTty.suspended) TtyResume();
    TtyPresent();
    TtyRelease();
    // The terminal is back in its own mode; it turns LF into CR LF itself when set so.
    const bool onlcr = (gTty.saved.c_oflag & OPOST) != 0 && (gTty.saved.c_oflag & ONLCR) != 0;
    const char* lineEnd = onlcr ? "\n" : "\r\n";
    const std::string all =
        ConsoleLastScreenText(gScreen.cells, ConsoleAfterEndNotes(), gTty.utf8, lineEnd);
    if (!gTty.extras.leave.empty()) {
        TtyWrite(all);
    } else {
        const std::string screen = ConsoleLastScreenText(gScreen.cells, "", gTty.utf8, lineEnd);
        TtyWrite(std::string_view(all).substr(screen.size()));
    }
}

// A program that returns from main instead of ending through ProcessEnd still leaves the
// terminal as it found it.
void TtyCloseAtExit() {
    TtyClose();
}

// One descriptor that polls readable for a key or for a change of the terminal's size.
int WakeSet(int inFd) {
    const int set = epoll_create1(EPOLL_CLOEXEC);
    if (set < 0) return -1;
    epoll_event key{};
    key.events = EPOLLIN;
    key.data.fd = inFd;
    epoll_event resize{};
    resize.events = EPOLLIN;
    resize.data.fd = ConsoleSignalsResizeFd();
    if (epoll_ctl(set, EPOLL_CTL_ADD, inFd, &key) != 0 ||
        (resize.data.fd >= 0 && epoll_ctl(set, EPOLL_CTL_ADD, resize.data.fd, &resize) != 0)) {
        close(set);
        return -1;
    }
    return set;
}

}  // namespace

bool ConsoleTtyOpen(int inFd, int outFd) {
    if (gTty.open) return true;
    termios saved{};
    if (tcgetattr(inFd, &saved) != 0) return false;
    gTty.inFd = inFd;
    gTty.outFd = outFd;
    gTty.saved = saved;
    gTty.utf8 = ChooseLocale();
    gTty.tellsResize = tcgetsid(inFd) == getsid(0);
    ConsoleSignalsGuardTerminal(outFd, saved);
    if (!ConsoleTerminfoLoad(std::getenv("TERM"), outFd, gTty.utf8, gTty.caps, gTty.extras)) {
        ConsoleSignalsReleaseTerminal();
        return false;
    }
    ConsoleSignalsSetReset(gTty.extras.reset);
    gTty.wakeFd = WakeSet(inFd);
    gTty.open = true;
    gTty.suspended = false;
    gTty.keyboardGone = false;
    gTty.bellsSeen = gScreen.bells;
    gTty.rows = kScreenRows;
    gTty.columns = kScreenColumns;
    FollowResize();  // the size it has now; SIGWINCH or each drawing tell of later ones
    KeyDecoderReset(gTty.decoder);
    gConsole = ConsoleDevice{TtyPumpKeys, TtyInputFd, TtyPresent, TtySuspend, TtyResume, TtyClose};
    if (!gTty.closesAtExit) gTty.closesAtExit = std::atexit(TtyCloseAtExit) == 0;
    TakeTerminal();
    TtyPresent();
    return true;
}

void ConsoleTtyRelease() {
    TtyRelease();
}
