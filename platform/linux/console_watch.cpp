// The watcher's side of the console share (`dalk --watch`): attaches to a door's socket,
// shows the door's screen on this terminal, and sends the keys typed here as the door's
// local keyboard would give them. The detach key, or the end of this terminal, leaves the
// door and its caller as they were. It trusts a socket only as share_trust.h says, and what
// the door sends reaches this terminal only as cells drawn by the renderer (share_view.h).
#include <dirent.h>
#include <langinfo.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#include "platform/console_share.h"
#include "platform/files.h"
#include "platform/key_decoder.h"
#include "platform/linux/console_watch.h"
#include "platform/linux/fd_write.h"
#include "platform/linux/share_socket.h"
#include "platform/share_trust.h"
#include "platform/share_view.h"
#include "platform/share_wire.h"

namespace {

// The directory above the socket is resolved and judged before a connection is made; ReachDoor
// then checks who listens and reads the greeting, Attach sends the hello and takes the role, and
// WatchLoop runs until something gives it a WatchEnd. Bytes read beyond one record stay in
// Door::buffer and move on to Watch::buffer, so records the door sent early are not lost between
// these stages. Signal handlers only set two flags, which the loop reads at the top of a pass. The
// terminal is raw only between EnterRaw and LeaveRaw, and messages are written outside that span.
constexpr int kAnswerMs = 10000;     // how long the door may take to answer
constexpr int kListAnswerMs = 3000;  // the same for each door of a listing
// Switches to the alternate screen, then homes and clears it; the sysop's earlier screen comes
// back with kLeaveScreen.
constexpr const char* kEnterScreen = "\x1b[?1049h\x1b[H\x1b[2J";
// Colours are reset and the cursor shown before the switch back, so the state of the last drawing
// does not carry over to the shell prompt.
constexpr const char* kLeaveScreen = "\x1b[0m\x1b[?25h\x1b[?1049l";

// A handler may portably write only a volatile sig_atomic_t, so the redraw and the detach
// themselves are left to WatchLoop.
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gStop = 0;

void OnResize(int) {
    gResized = 1;
}
void OnStop(int) {
    gStop = 1;
}

// Blocks until the whole record has gone. After false the connection is of no more use, since part
// of a record may already be on its way. MSG_NOSIGNAL matters for the hello, which Attach sends
// before CatchSignals ignores SIGPIPE: a closed door then gives an error instead of ending the
// process.
bool SendRecord(int fd, ShareRecord type, std::string_view payload) {
    std::string out;
    ShareAppendRecord(out, type, payload);
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A path as messages show it: no byte of a file name reaches the terminal as a control.
std::string Shown(const std::string& path) {
    return ShareShownText(path, PATH_MAX);
}

// The directory's real path and the facts of it and of each directory above it.
bool GatherDirectories(const std::string& given, ShareTrustFacts& facts, std::string& real,
                       std::string& message) {
    char resolved[PATH_MAX];
    if (realpath(given.c_str(), resolved) == nullptr) {
        message = Shown(given) + ": " + std::strerror(errno);
        return false;
    }
    // Links are resolved first, so the walk upwards meets the directories that really hold the
    // socket.
    real = resolved;
    std::string at = real;
    // Goes from the directory itself up to the root: /srv/door gives three entries, /srv/door,
    // /srv and /.
    for (;;) {
        struct stat st {};
        if (stat(at.c_str(), &st) != 0) {
            message = Shown(at) + ": " + std::strerror(errno);
            return false;
        }
        // The mask drops the file type but keeps the sticky, setuid and setgid bits along with the
        // permissions.
        facts.dirs.push_back({Shown(at), static_cast<uint32_t>(st.st_uid),
                              static_cast<uint32_t>(st.st_mode & 07777)});
        if (at == "/") break;
        std::string up, name;
        FilesSplitPath(at, up, name);
        at = up;
    }
    // The walk pushes the given directory first, so front() is that one and not the root.
    facts.dirOwnerName = LinuxUserNameOf(facts.dirs.front().owner);
    facts.watcherUid = geteuid();
    facts.watcherName = LinuxUserNameOf(facts.watcherUid);
    return true;
}

// Reads records from the door into buffer until one is whole or the time is up.
bool ReadRecord(int fd, std::string& buffer, ShareRecord& type, std::string& payload,
                int timeoutMs) {
    // The deadline is fixed once for the whole record, so a door that sends a few bytes at a time
    // cannot stretch the wait. With 3000 ms and a first piece after 1200, the next poll waits at
    // most 1800.
    const int64_t deadline = gClock.monotonicMs() + timeoutMs;
    for (;;) {
        // The buffer is tried before the socket, because an earlier recv may have brought this
        // record along with the one before it.
        switch (ShareTakeRecord(buffer, ShareFrom::kDoor, type, payload)) {
            case ShareTake::kRecord: return true;
            case ShareTake::kBad: return false;
            case ShareTake::kNeedMore: break;
        }
        const int64_t left = deadline - gClock.monotonicMs();
        pollfd p{fd, POLLIN, 0};
        // The time left is tested before poll, which would take a negative timeout as waiting for
        // ever.
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char chunk[65536];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

// A door reached on its socket and trusted, greeted but not yet watched.
struct Door {
    std::string path;  // as shown
    // The path as the system knows it, kept for connecting again; path above has been through
    // Shown and may differ from it.
    std::string socket;
    // Set only when ReachDoor returns kTrusted. Nothing closes it automatically: Attach or
    // WatchDirectory must.
    int fd = -1;
    int64_t reachedAtMs = 0;
    ShareAbout about;
    // Bytes that came after the greeting records; they belong to the next ReadRecord or to the
    // watch.
    std::string buffer;
};

// kGone means the socket file is there but nobody listens; the message is then left untouched and
// the caller decides about removal. With kFailed the message is set.
enum class Reach { kTrusted, kGone, kFailed };

// Connects to the socket path (in the checked directory of facts), checks who listens and
// reads the door's hello and who is on.
Reach ReachDoor(const std::string& path, ShareTrustFacts facts, int timeoutMs, Door& door,
                std::string& message) {
    door.path = Shown(path);
    door.socket = path;
    struct stat st {};
    // lstat does not follow a link, so a symbolic link with a socket's name is turned down below
    // as not being a socket.
    if (lstat(path.c_str(), &st) != 0) {
        message = errno == EACCES
                      ? door.path +
                            ": permission denied: only the door's user or root "
                            "may watch it"
                      : door.path + ": " + std::strerror(errno) + " (is the door running?)";
        return Reach::kFailed;
    }
    if (!S_ISSOCK(st.st_mode)) {
        message = door.path + ": not a door's socket";
        return Reach::kFailed;
    }
    // facts is this call's own copy, so the owner and peer of one door do not reach the check of
    // the next one in a listing.
    facts.socketOwner = st.st_uid;
    const int fd = LinuxShareConnect(path);
    if (fd < 0) {
        // Saved at once, since building the message and looking up the user name may change errno.
        const int err = errno;
        if (err == ECONNREFUSED) return Reach::kGone;
        message = err == EACCES || err == EPERM
                      ? door.path + ": permission denied: the door belongs to " +
                            LinuxUserNameOf(st.st_uid) + "; only that user or root may watch it"
                  : err == ENAMETOOLONG ? door.path + ": the path is too long for a socket"
                  : err == EAGAIN ? door.path + ": the door is busy (a shell or a transfer runs " +
                                        "there); try again when it has ended"
                                  : door.path + ": " + std::strerror(err);
        return Reach::kFailed;
    }
    std::string refusal;
    // The listener is judged before a byte from it is read. The socket file's owner alone does not
    // tell which process answers.
    if (!SharePeerOf(fd, facts.peer)) {
        refusal = "the system does not say who listens there; not attached";
    } else {
        facts.peerName = LinuxUserNameOf(facts.peer.uid);
        refusal = SharePeerRefusal(facts);
    }
    if (!refusal.empty()) {
        close(fd);
        message = door.path + ": " + refusal;
        return Reach::kFailed;
    }
    ShareRecord type{};
    std::string payload;
    // The time applies to this read and to the one below separately, so a silent door in a listing
    // costs 3 seconds and one that stalls after its hello up to 6.
    if (!ReadRecord(fd, door.buffer, type, payload, timeoutMs)) {
        close(fd);
        message = door.path + ": the door did not answer";
        return Reach::kFailed;
    }
    if (type != ShareRecord::kHello || payload != kShareProtocol) {
        close(fd);
        message = door.path + ": not a door of this version (it does not speak " +
                  std::string(kShareProtocol) + ")";
        return Reach::kFailed;
    }
    // The payload is parsed as an about record only when its type says so; a refusal also passes
    // here and is reported below.
    if (!ReadRecord(fd, door.buffer, type, payload, timeoutMs) ||
        (type != ShareRecord::kAbout && type != ShareRecord::kRefused) ||
        (type == ShareRecord::kAbout && !ShareReadAbout(payload, door.about))) {
        close(fd);
        message = door.path + ": the door did not answer";
        return Reach::kFailed;
    }
    if (type == ShareRecord::kRefused) {
        close(fd);
        message = door.path + ": refused: " + ShareShownText(payload);
        return Reach::kFailed;
    }
    // Handed over last: each failure above closes fd itself and leaves door.fd at -1.
    door.fd = fd;
    door.reachedAtMs = gClock.monotonicMs();
    return Reach::kTrusted;
}

// Removes the socket of a door that has gone, when it is a socket of this user's.
std::string RemoveGone(const std::string& path) {
    struct stat st {};
    // Looked at afresh, since the file may have gone or been replaced after the connection was
    // refused.
    if (lstat(path.c_str(), &st) != 0) return Shown(path) + ": no door is listening there";
    // The owner must equal the effective user, so even root leaves another user's socket in place.
    if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) {
        return Shown(path) + ": no door is listening there (a door that ended left it; it " +
               "belongs to " + LinuxUserNameOf(st.st_uid) + " and stays)";
    }
    if (unlink(path.c_str()) != 0) {
        return Shown(path) +
               ": no door is listening there; it cannot be removed: " + std::strerror(errno);
    }
    return Shown(path) + ": no door is listening there (a door that ended left it); removed";
}

// Hours and minutes with the seconds dropped: 7384 gives 2:03. Hours do not wrap at a day, so
// 90000 gives 25:00.
std::string TimeOn(int64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60));
    return text;
}

// The doors of a node directory, one line each.
std::string DoorList(const std::string& dir, const std::vector<Door>& doors) {
    // Starts at the length of the heading SOCKET, so the column is never narrower than its title.
    size_t width = 6;
    for (const Door& d : doors) width = std::max(width, d.path.size());
    std::string out = std::to_string(doors.size()) + " doors in " + Shown(dir) +
                      "; watch one with dalk --watch SOCKET:\n";
    // Text longer than n is not cut; a long caller name pushes the rest of its own row to the
    // right.
    const auto pad = [](std::string text, size_t n) {
        if (text.size() < n) text.append(n - text.size(), ' ');
        return text;
    };
    out += "  " + pad("SOCKET", width) + "  " + pad("CALLER", 30) + "  NODE  TIME ON\n";
    for (const Door& d : doors) {
        out += "  " + pad(d.path, width) + "  " + pad(ShareShownText(d.about.caller, 64), 30) +
               "  " + pad(d.about.node > 0 ? std::to_string(d.about.node) : "-", 4) + "  " +
               TimeOn(d.about.secondsOn) + "\n";
    }
    return out;
}

// saved must hold the terminal's settings before the first EnterRaw. raw tells LeaveRaw whether
// there is something to undo.
struct Terminal {
    termios saved{};
    bool raw = false;
};

// Starts from the saved settings and not the current ones, so modes a shell left behind do not
// matter when RunShell comes back here. Raw mode also turns off signal keys: Ctrl-C arrives as a
// byte for the key decoder and does not interrupt the watcher.
void EnterRaw(Terminal& t) {
    termios raw = t.saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSADRAIN, &raw);
    FdWriteAll(1, kEnterScreen);
    t.raw = true;
}

void LeaveRaw(Terminal& t) {
    if (!t.raw) return;
    FdWriteAll(1, kLeaveScreen);
    // TCSADRAIN waits until the leaving sequence has been sent before the settings change.
    tcsetattr(0, TCSADRAIN, &t.saved);
    t.raw = false;
}

// This terminal's size and whether it shows UTF-8.
void TerminalSize(int& rows, int& columns) {
    winsize size{};
    // Some terminals, serial lines among them, report zero rows or columns; these and a failed
    // call count as 80 by 25.
    if (ioctl(1, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        size.ws_row = 25;
        size.ws_col = 80;
    }
    rows = size.ws_row;
    columns = size.ws_col;
}

bool TerminalUtf8() {
    // Without this call the program stays in the C locale and nl_langinfo would not report the
    // user's character set. Only LC_CTYPE is taken, so number formats and message language stay as
    // they were.
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// The path must be in its shown form: a control byte inside it could end the title sequence early
// and put the rest on the screen.
void ShowTitle(const std::string& path, bool keyboard) {
    FdWriteAll(1, "\x1b]2;dalk --watch " + path +
                      (keyboard ? " (your keys reach the door)" : " (watching only)") + "\a");
}

// The command interpreter in this terminal, in this watcher's own working directory, as the
// sysop's own shell ($COMSPEC, else $SHELL, else /bin/sh).
void RunShell(Terminal& t) {
    // The shell needs the terminal's ordinary line mode and the normal screen; EnterRaw at the end
    // takes both back.
    LeaveRaw(t);
    FdWriteAll(1, "Type EXIT to return to the door.....\r\n");
    std::string shell = "/bin/sh";
    for (const char* name : {"COMSPEC", "SHELL"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            shell = value;
            break;
        }
    }
    struct sigaction ignore {
    }, oldInt{}, oldQuit{};
    // Ctrl-C typed in the shell goes to the whole foreground process group, which includes this
    // watcher; ignoring it here keeps the watch alive.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    const pid_t pid = fork();
    if (pid == 0) {
        // Ignored signals stay ignored across execv, so the child puts back the defaults, also for
        // SIGPIPE, which CatchSignals had set to be ignored.
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        // Closes the door's socket and whatever else is open above standard error, so the shell
        // and programs left running from it do not hold the connection.
        close_range(3, ~0U, 0);
        char* argv[] = {shell.data(), nullptr};
        execv(shell.c_str(), argv);
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent; 127 is the shells' usual status for a command that cannot be run.
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        // A resize or stop signal interrupts the wait without ending it; its flag is acted on once
        // the shell has ended. If fork failed there is no child to wait for and the terminal is
        // simply taken back.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    EnterRaw(t);
}

// kGoingOn is TakeDoorRecords' word for no end yet; WatchLoop passes on only the others.
enum class WatchEnd { kDetached, kDoorEnded, kRefused, kBad, kGoingOn };

// terminal and path are references, so the objects behind them must outlive the watch; Attach
// holds the terminal and gets the door from its caller.
struct Watch {
    int sock;
    Terminal& terminal;
    const std::string& path;
    std::string buffer;
    ShareView view;
};

// Draws the whole picture again from the view, for when the size has changed or a shell has used
// the screen.
void Redraw(Watch& w) {
    int rows = 0, columns = 0;
    TerminalSize(rows, columns);
    std::string draw;
    ShareViewRedraw(w.view, rows, columns, draw);
    FdWriteAll(1, draw);
}

// Acts on the whole records the door has sent so far.
WatchEnd TakeDoorRecords(Watch& w) {
    ShareRecord type{};
    std::string payload;
    std::string draw;
    // One recv may bring several records and the start of another; the loop takes the whole ones
    // and leaves the rest in the buffer.
    for (;;) {
        switch (ShareTakeRecord(w.buffer, ShareFrom::kDoor, type, payload)) {
            case ShareTake::kNeedMore: return WatchEnd::kGoingOn;
            case ShareTake::kBad: return WatchEnd::kBad;
            case ShareTake::kRecord: break;
        }
        // Remembered so that the title is written only when the door gives or takes away the
        // keyboard, not with each record.
        const bool keyboard = w.view.keyboard;
        draw.clear();
        const ShareViewStep step = ShareViewTake(w.view, type, payload, draw);
        FdWriteAll(1, draw);
        if (w.view.keyboard != keyboard) ShowTitle(w.path, w.view.keyboard);
        switch (step) {
            case ShareViewStep::kGoingOn: break;
            case ShareViewStep::kRunShell:
                RunShell(w.terminal);
                // EnterRaw has just cleared the screen, so the door's picture must be drawn again.
                Redraw(w);
                [[fallthrough]];
            case ShareViewStep::kDeclineShell:
                // The door gets this answer in both cases: after the shell has ended, or at once
                // when it is declined.
                if (!SendRecord(w.sock, ShareRecord::kShellEnded, "")) return WatchEnd::kDoorEnded;
                break;
            case ShareViewStep::kRefused: return WatchEnd::kRefused;
            case ShareViewStep::kEnded: return WatchEnd::kDoorEnded;
            case ShareViewStep::kBad: return WatchEnd::kBad;
        }
    }
}

// The watch itself, on a terminal in raw mode.
WatchEnd WatchLoop(Watch& w) {
    KeyDecoder decoder{};
    KeyDecoderReset(decoder);
    std::vector<PcKey> keys;
    // Records that came with the greeting are already out of the socket, so poll would not report
    // them; they are taken before the first wait.
    if (const WatchEnd end = TakeDoorRecords(w); end != WatchEnd::kGoingOn) return end;
    for (;;) {
        if (gStop != 0) return WatchEnd::kDetached;
        if (gResized != 0) {
            // Cleared before drawing, so a resize that comes during the redraw causes another one.
            gResized = 0;
            Redraw(w);
        }
        // Without held bytes poll waits with no limit. While the decoder holds some back it wakes
        // at their deadline, so KeyDecoderExpire can settle them. A deadline of 5000 at clock 5030
        // gives -30, which becomes 0 because poll would take it as no limit.
        int timeout = -1;
        if (KeyDecoderHolding(decoder)) {
            timeout = static_cast<int>(KeyDecoderDeadline(decoder) - gClock.monotonicMs());
            if (timeout < 0) timeout = 0;
        }
        pollfd p[2] = {{0, POLLIN, 0}, {w.sock, POLLIN, 0}};
        const int ready = poll(p, 2, timeout);
        // An interrupted poll is no end: both blocks below are skipped and the next pass looks at
        // the flags.
        if (ready < 0 && errno != EINTR) return WatchEnd::kDoorEnded;
        // A hangup also leads to recv, which first gives what the door sent before closing and
        // then 0. Door records come before the keys, so the keyboard test below uses the door's
        // latest word.
        if (ready > 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char chunk[65536];
            const ssize_t n = recv(w.sock, chunk, sizeof chunk, 0);
            if (n <= 0) return WatchEnd::kDoorEnded;
            w.buffer.append(chunk, static_cast<size_t>(n));
            if (const WatchEnd end = TakeDoorRecords(w); end != WatchEnd::kGoingOn) return end;
        }
        if (ready > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            uint8_t bytes[1024];
            const ssize_t n = read(0, bytes, sizeof bytes);
            if (n <= 0) return WatchEnd::kDetached;  // the terminal is gone
            // One time serves for all bytes of a read, so the decoder sees them as having arrived
            // together.
            const int64_t now = gClock.monotonicMs();
            for (ssize_t i = 0; i < n; ++i) KeyDecoderFeed(decoder, bytes[i], now, keys);
        }
        KeyDecoderExpire(decoder, gClock.monotonicMs(), keys);
        std::string pairs;
        for (const PcKey& k : keys) {
            // Leaves at once; keys ahead of it in the same batch are not sent.
            if (k.byte == kWatchDetachKey) return WatchEnd::kDetached;
            // Two bytes for a key, character then scan code, so three keys make a payload of six.
            pairs.push_back(static_cast<char>(k.byte));
            pairs.push_back(static_cast<char>(k.scanCode));
            // The view hears of keys even when only watching; the keyboard flag governs just the
            // sending, and keys typed without it are dropped, not kept for later.
            ShareViewTyped(w.view, k.byte, k.scanCode);
        }
        keys.clear();
        if (w.view.keyboard && !pairs.empty() && !SendRecord(w.sock, ShareRecord::kKeys, pairs)) {
            return WatchEnd::kDoorEnded;
        }
    }
}

void CatchSignals() {
    struct sigaction action {};
    // The flags stay zero, without SA_RESTART, so a signal makes poll return and the loop sees the
    // flag at once.
    action.sa_handler = OnResize;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = OnStop;
    sigaction(SIGTERM, &action, nullptr);
    // Hangup and termination end the loop in the ordinary way, which lets Attach restore the
    // terminal.
    sigaction(SIGHUP, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// Says hello to a trusted door, takes its answer and watches it until the end.
int Attach(Door& door, std::string& message) {
    // WatchDirectory comes here without having tested for a terminal, as a mere listing needs
    // none.
    if (isatty(0) == 0 || isatty(1) == 0) {
        close(door.fd);
        message = "--watch needs a terminal on standard input and output";
        return 1;
    }
    ShareRecord type{};
    std::string payload;
    // A door that refuses may close before the hello arrives: its answer is read anyway.
    (void)SendRecord(door.fd, ShareRecord::kHello, kShareProtocol);
    if (!ReadRecord(door.fd, door.buffer, type, payload, kAnswerMs) ||
        (type != ShareRecord::kRole && type != ShareRecord::kRefused)) {
        message = door.path + ": the door did not answer";
        close(door.fd);
        return 1;
    }
    if (type == ShareRecord::kRefused) {
        message = door.path + ": refused: " + ShareShownText(payload);
        close(door.fd);
        return 1;
    }
    Terminal t;
    // Must come before EnterRaw, which builds the raw settings from the saved ones.
    tcgetattr(0, &t.saved);
    // Installed before raw mode starts; a stop signal with its default action would end the
    // process with the terminal still raw.
    CatchSignals();
    EnterRaw(t);
    // The buffer moves into the watch with whatever followed the role record; door.buffer is not
    // to be read after this.
    Watch w{door.fd, t, door.path, std::move(door.buffer), {}};
    int rows = 0, columns = 0;
    TerminalSize(rows, columns);
    ShareViewStart(w.view, TerminalUtf8(), rows, columns);
    // The role record has already been taken out of the buffer, so it is given to the view by
    // hand, after ShareViewStart and before the title reads the keyboard flag.
    std::string draw;
    (void)ShareViewTake(w.view, type, payload, draw);
    ShowTitle(door.path, w.view.keyboard);
    const WatchEnd end = WatchLoop(w);
    // Back on the normal screen first, or the closing message would vanish with the alternate one.
    LeaveRaw(t);
    close(door.fd);
    switch (end) {
        case WatchEnd::kDetached:
        case WatchEnd::kGoingOn:
            FdWriteAll(1, "Detached from " + door.path + "; the door goes on.\n");
            return 0;
        case WatchEnd::kDoorEnded:
            FdWriteAll(1, "The door at " + door.path + " has ended.\n");
            return 0;
        case WatchEnd::kRefused: message = door.path + ": refused: " + w.view.refusal; return 1;
        case WatchEnd::kBad:
            message = door.path + ": the door sent a record this watcher does not take; detached";
            return 1;
    }
    return 0;
}

// `dalk --watch DIR`: the doors of a node directory. One is watched at once; with several
// they are listed. Sockets of doors that have gone are removed (when they are this user's).
int WatchDirectory(const std::string& real, const ShareTrustFacts& facts, std::string& message) {
    DIR* dir = opendir(real.c_str());
    if (dir == nullptr) {
        message = Shown(real) + ": " + std::strerror(errno);
        return 1;
    }
    std::vector<std::string> names;
    // Names are gathered and the directory closed before any door is reached, because RemoveGone
    // may delete entries and readdir does not promise what it shows then.
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (LinuxIsShareSocketName(name)) {
            names.push_back(name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    std::vector<Door> doors;
    for (const std::string& name : names) {
        // The root is a special case, to avoid a path that starts with two slashes.
        const std::string path = (real == "/" ? "" : real) + "/" + name;
        Door door;
        std::string note;
        switch (ReachDoor(path, facts, kListAnswerMs, door, note)) {
            // A reached door goes on to the next name; for the others the note goes to standard
            // error, leaving standard output to the list.
            case Reach::kTrusted: doors.push_back(std::move(door)); continue;
            case Reach::kGone: note = RemoveGone(path); break;
            case Reach::kFailed: break;
        }
        std::fprintf(stderr, "dalk --watch: %s\n", note.c_str());
    }
    if (doors.empty()) {
        message = Shown(real) + ": no door to watch (no live " + std::string(kShareSocketPrefix) +
                  "*" + std::string(kShareSocketSuffix) + " socket here)";
        return 1;
    }
    if (doors.size() == 1) {
        Door& only = doors.front();
        // A door drops a connection that says no hello in time: one reached before the
        // others were slow to answer is reached again.
        if (gClock.monotonicMs() - only.reachedAtMs > kShareHelloWithinMs / 2) {
            close(only.fd);
            // Copied before the Door is reset, which would erase it. The reset also drops the old
            // connection's buffered bytes, which must not mix with the new greeting.
            const std::string socketPath = only.socket;
            only = Door{};
            if (ReachDoor(socketPath, facts, kAnswerMs, only, message) != Reach::kTrusted) {
                // kGone leaves the message empty, so it is filled in here.
                if (message.empty()) message = Shown(socketPath) + ": the door has ended";
                return 1;
            }
        }
        return Attach(only, message);
    }
    // The greeting supplied all the list needs; these doors are never sent a hello.
    for (Door& d : doors) close(d.fd);
    FdWriteAll(1, DoorList(real, doors));
    return 0;
}

}  // namespace

// Takes a socket or a node directory. Returns 0 after a detach, an ended door or a list, and 1
// with the message set otherwise.
int LinuxConsoleWatch(const std::string& given, std::string& message) {
    struct stat st {};
    // A path that cannot be examined counts as a socket's; the steps below then report the error.
    const bool directory = stat(given.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    std::string dir = given, name;
    if (!directory) FilesSplitPath(given, dir, name);
    ShareTrustFacts facts;
    std::string real;
    if (!GatherDirectories(dir, facts, real, message)) return 1;
    if (const std::string refusal = ShareDirectoryRefusal(facts); !refusal.empty()) {
        message = refusal;
        return 1;
    }
    if (directory) return WatchDirectory(real, facts, message);
    // Tested before connecting, so a door is not disturbed by a watch that cannot start.
    if (isatty(0) == 0 || isatty(1) == 0) {
        message = "--watch needs a terminal on standard input and output";
        return 1;
    }
    // Built from the resolved directory, so the socket is reached through the directories just
    // judged and not through a link in the given path.
    const std::string path = (real == "/" ? "" : real) + "/" + name;
    Door door;
    switch (ReachDoor(path, facts, kAnswerMs, door, message)) {
        case Reach::kTrusted: return Attach(door, message);
        case Reach::kGone: message = RemoveGone(path); return 1;
        case Reach::kFailed: return 1;
    }
    return 1;
}
