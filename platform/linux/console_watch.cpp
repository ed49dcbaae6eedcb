// The watcher's side of the console share (`dalk --watch`): attaches to a door's socket,
// shows what the door draws on this terminal, and sends the keys typed here as the door's
// local keyboard would give them. The detach key, or the end of this terminal, leaves the
// door and its caller as they were.
#include <dirent.h>
#include <langinfo.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console_share.h"
#include "platform/key_decoder.h"
#include "platform/linux/console_watch.h"
#include "platform/linux/fd_write.h"
#include "platform/share_wire.h"

namespace {

constexpr int kFirstRecordMs = 10000;  // how long the door may take to answer
constexpr const char* kSocketPrefix = "dalk-";
constexpr const char* kSocketSuffix = ".sock";
constexpr const char* kEnterScreen = "\x1b[?1049h\x1b[H\x1b[2J";
constexpr const char* kLeaveScreen = "\x1b[0m\x1b[?25h\x1b[?1049l";

volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gStop = 0;

void OnResize(int) {
    gResized = 1;
}
void OnStop(int) {
    gStop = 1;
}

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

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A node directory stands for the one door socket in it.
bool ResolveSocket(const std::string& given, std::string& path, std::string& message) {
    struct stat st {};
    if (stat(given.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        path = given;
        return true;
    }
    DIR* dir = opendir(given.c_str());
    if (dir == nullptr) {
        message = given + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> found;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.rfind(kSocketPrefix, 0) == 0 && EndsWith(name, kSocketSuffix)) {
            found.push_back(given + "/" + name);
        }
    }
    closedir(dir);
    if (found.size() == 1) {
        path = found.front();
        return true;
    }
    if (found.empty()) {
        message = given + ": no door's socket (" + kSocketPrefix + "*" + kSocketSuffix +
                  ") in this directory";
    } else {
        message = given + ": several doors' sockets; name one:";
        for (const std::string& f : found) message += "\n  " + f;
    }
    return false;
}

std::string OwnerOf(const struct stat& st) {
    const passwd* pw = getpwuid(st.st_uid);
    return pw != nullptr ? std::string(pw->pw_name) : "uid " + std::to_string(st.st_uid);
}

int Connect(const std::string& path, std::string& message) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        message = errno == EACCES ? path +
                                        ": permission denied: only the door's user or root "
                                        "may watch it"
                                  : path + ": " + std::strerror(errno) + " (is the door running?)";
        return -1;
    }
    if (!S_ISSOCK(st.st_mode)) {
        message = path + ": not a door's socket";
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        message = path + ": the path is too long for a socket";
        return -1;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        message = std::strerror(errno);
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    const int err = errno;
    close(fd);
    if (err == EACCES || err == EPERM) {
        message = path + ": permission denied: the door belongs to " + OwnerOf(st) +
                  "; only that user or root may watch it";
    } else if (err == ECONNREFUSED) {
        message = path + ": no door is listening there (a door that ended left it)";
    } else {
        message = path + ": " + std::strerror(err);
    }
    return -1;
}

// Reads records from the door into buffer until one is whole or the time is up.
bool ReadRecord(int fd, std::string& buffer, ShareRecord& type, std::string& payload,
                int timeoutMs) {
    for (;;) {
        switch (ShareTakeRecord(buffer, SIZE_MAX, type, payload)) {
            case ShareTake::kRecord: return true;
            case ShareTake::kBad: return false;
            case ShareTake::kNeedMore: break;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        char chunk[65536];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

struct Terminal {
    termios saved{};
    bool raw = false;
};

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
    tcsetattr(0, TCSADRAIN, &t.saved);
    t.raw = false;
}

std::string SizeRecord() {
    winsize size{};
    if (ioctl(1, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        size.ws_row = 25;
        size.ws_col = 80;
    }
    std::setlocale(LC_CTYPE, "");
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    return ShareSizePayload(size.ws_row, size.ws_col, utf8);
}

void ShowTitle(const std::string& path, bool keyboard) {
    FdWriteAll(1, "\x1b]2;dalk --watch " + path +
                      (keyboard ? " (your keys reach the door)" : " (watching only)") + "\a");
}

// The command interpreter in this terminal, in the door's directory, as the sysop's own
// shell ($COMSPEC, else $SHELL, else /bin/sh).
void RunShell(Terminal& t, const std::string& dir) {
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
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        if (!dir.empty()) (void)!chdir(dir.c_str());
        close_range(3, ~0U, 0);
        char* argv[] = {shell.data(), nullptr};
        execv(shell.c_str(), argv);
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    EnterRaw(t);
}

enum class WatchEnd { kDetached, kDoorEnded, kRefused, kGoingOn };

struct Watch {
    int sock;
    Terminal& terminal;
    const std::string& path;
    bool keyboard;
    std::string buffer;
    std::string message;
};

// Acts on the whole records the door has sent so far.
WatchEnd TakeDoorRecords(Watch& w) {
    ShareRecord type{};
    std::string payload;
    while (ShareTakeRecord(w.buffer, SIZE_MAX, type, payload) == ShareTake::kRecord) {
        switch (type) {
            case ShareRecord::kFrame: FdWriteAll(1, payload); break;
            case ShareRecord::kRole:
                w.keyboard = payload == std::string(1, '\1');
                ShowTitle(w.path, w.keyboard);
                break;
            case ShareRecord::kShell:
                RunShell(w.terminal, payload);
                if (!SendRecord(w.sock, ShareRecord::kShellEnded, "") ||
                    !SendRecord(w.sock, ShareRecord::kSize, SizeRecord())) {
                    return WatchEnd::kDoorEnded;
                }
                break;
            case ShareRecord::kRefused: w.message = payload; return WatchEnd::kRefused;
            case ShareRecord::kEnded: return WatchEnd::kDoorEnded;
            default: break;
        }
    }
    return WatchEnd::kGoingOn;
}

// The watch itself, on a terminal in raw mode.
WatchEnd WatchLoop(Watch& w) {
    KeyDecoder decoder{};
    KeyDecoderReset(decoder);
    std::vector<PcKey> keys;
    if (const WatchEnd end = TakeDoorRecords(w); end != WatchEnd::kGoingOn) return end;
    for (;;) {
        if (gStop != 0) return WatchEnd::kDetached;
        if (gResized != 0) {
            gResized = 0;
            if (!SendRecord(w.sock, ShareRecord::kSize, SizeRecord())) return WatchEnd::kDoorEnded;
        }
        int timeout = -1;
        if (KeyDecoderHolding(decoder)) {
            timeout = static_cast<int>(KeyDecoderDeadline(decoder) - gClock.monotonicMs());
            if (timeout < 0) timeout = 0;
        }
        pollfd p[2] = {{0, POLLIN, 0}, {w.sock, POLLIN, 0}};
        const int ready = poll(p, 2, timeout);
        if (ready < 0 && errno != EINTR) return WatchEnd::kDoorEnded;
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
            const int64_t now = gClock.monotonicMs();
            for (ssize_t i = 0; i < n; ++i) KeyDecoderFeed(decoder, bytes[i], now, keys);
        }
        KeyDecoderExpire(decoder, gClock.monotonicMs(), keys);
        std::string pairs;
        for (const PcKey& k : keys) {
            if (k.byte == kWatchDetachKey) return WatchEnd::kDetached;
            pairs.push_back(static_cast<char>(k.byte));
            pairs.push_back(static_cast<char>(k.scanCode));
        }
        keys.clear();
        if (w.keyboard && !pairs.empty() && !SendRecord(w.sock, ShareRecord::kKeys, pairs)) {
            return WatchEnd::kDoorEnded;
        }
    }
}

void CatchSignals() {
    struct sigaction action {};
    action.sa_handler = OnResize;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = OnStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int LinuxConsoleWatch(const std::string& given, std::string& message) {
    std::string path;
    if (!ResolveSocket(given, path, message)) return 1;
    if (isatty(0) == 0 || isatty(1) == 0) {
        message = "--watch needs a terminal on standard input and output";
        return 1;
    }
    const int sock = Connect(path, message);
    if (sock < 0) return 1;
    std::string buffer;
    ShareRecord type{};
    std::string payload;
    // A door that refuses may have closed before the size arrives: its answer is read anyway.
    (void)SendRecord(sock, ShareRecord::kSize, SizeRecord());
    if (!ReadRecord(sock, buffer, type, payload, kFirstRecordMs)) {
        message = path + ": the door did not answer";
        close(sock);
        return 1;
    }
    if (type == ShareRecord::kRefused || type != ShareRecord::kRole) {
        message = path + ": refused: " + payload;
        close(sock);
        return 1;
    }
    Terminal t;
    tcgetattr(0, &t.saved);
    CatchSignals();
    EnterRaw(t);
    Watch w{sock, t, path, payload == std::string(1, '\1'), std::move(buffer), {}};
    ShowTitle(path, w.keyboard);
    const WatchEnd end = WatchLoop(w);
    LeaveRaw(t);
    close(sock);
    switch (end) {
        case WatchEnd::kDetached:
        case WatchEnd::kGoingOn:
            FdWriteAll(1, "Detached from " + path + "; the door goes on.\n");
            return 0;
        case WatchEnd::kDoorEnded: FdWriteAll(1, "The door at " + path + " has ended.\n"); return 0;
        case WatchEnd::kRefused: message = path + ": refused: " + w.message; return 1;
    }
    return 0;
}
