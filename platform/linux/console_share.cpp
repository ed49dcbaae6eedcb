// The door's side of the console share: a Unix socket that watchers attach to, in front of
// the console device. Each watcher is sent the screen's cells as they change (it draws them
// itself), and the keys of the one that holds the keyboard enter the key queue as local
// keys do. A connection is a watcher once it said hello; before that it has only been told
// who is on (as `dalk --watch DIR` asks when it lists the doors of a directory), and one that
// says no hello within kShareHelloWithinMs is dropped.
// The share does nothing on a wake that did not concern it: after a wait that found a
// descriptor readable it takes the events of its set once and serves only those they name.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/console_share.h"
#include "platform/linux/console_share.h"
#include "platform/linux/share_socket.h"
#include "platform/share_cells.h"
#include "platform/share_trust.h"
#include "platform/share_wire.h"

namespace {

// Keys a watcher sends while the queue already holds this many bytes are dropped, so that
// a flood cannot pile up behind the door.
constexpr size_t kMaxQueuedKeys = 64;
// What one look at a watcher reads at most; the rest waits for the next look.
constexpr size_t kReadPerPump = 16384;
// The events taken from the set at once; more wait for the next look.
constexpr int kEventsPerPump = 8;
// A watcher may type a burst of this many keys, and this many a second after it; one that
// types faster floods the door and is dropped.
constexpr double kKeyBurst = 2048;
constexpr double kKeysPerSecond = 400;

// Connections that have not said hello yet; more are refused.
constexpr size_t kMaxUngreeted = 4;

struct Watcher {
    int fd = -1;
    bool greeted = false;   // said hello: a watcher, drawn and (with the keyboard) heard
    int64_t helloByMs = 0;  // dropped at this moment when it has not said hello by then
    bool keyboard = false;
    double keyBudget = kKeyBurst;
    int64_t budgetAtMs = 0;
    ShareSent sent;
    std::string input;
};

struct Share {
    int listenFd = -1;
    int pollSet = -1;
    int innerFd = -1;  // the wrapped console's descriptor as registered in pollSet
    std::string path;
    struct stat socketFile {};
    ConsoleDevice inner{};
    std::vector<std::unique_ptr<Watcher>> watchers;
    std::string cells;
    ShareAbout (*describe)() = nullptr;
    bool waited = true;  // a wait may have ended on an event of the set: look at it once
};
Share gShare;

void SendRecord(int fd, ShareRecord type, std::string_view payload) {
    std::string out;
    ShareAppendRecord(out, type, payload);
    (void)!send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Sends a whole record without waiting; false when the watcher's buffer cannot take it.
bool SendWhole(Watcher& w, ShareRecord type, std::string_view payload) {
    std::string out;
    ShareAppendRecord(out, type, payload);
    const ssize_t n = send(w.fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return n == static_cast<ssize_t>(out.size());
}

size_t Greeted() {
    size_t n = 0;
    for (const auto& w : gShare.watchers) n += w->greeted ? 1 : 0;
    return n;
}

void PassKeyboardOn() {
    for (auto& w : gShare.watchers) {
        if (w->keyboard) return;
    }
    for (auto& w : gShare.watchers) {
        if (!w->greeted) continue;
        w->keyboard = true;
        (void)SendWhole(*w, ShareRecord::kRole, std::string(1, '\1'));
        return;
    }
}

void DropWatcher(size_t i) {
    Watcher& w = *gShare.watchers[i];
    epoll_ctl(gShare.pollSet, EPOLL_CTL_DEL, w.fd, nullptr);
    close(w.fd);
    gShare.watchers.erase(gShare.watchers.begin() + static_cast<std::ptrdiff_t>(i));
    PassKeyboardOn();
}

size_t IndexOf(const Watcher* w) {
    for (size_t i = 0; i < gShare.watchers.size(); ++i) {
        if (gShare.watchers[i].get() == w) return i;
    }
    return gShare.watchers.size();
}

// Sends the cells that changed since the watcher's last drawing; a watcher that cannot take
// them at once (it stopped reading) is dropped.
bool DrawWatcher(Watcher& w) {
    if (!w.greeted) return true;
    if (!ShareCellsPayload(gScreen, w.sent, gShare.cells)) return true;
    return SendWhole(w, ShareRecord::kCells, gShare.cells);
}

void DrawWatchers() {
    for (size_t i = 0; i < gShare.watchers.size();) {
        if (DrawWatcher(*gShare.watchers[i])) {
            ++i;
        } else {
            DropWatcher(i);
        }
    }
}

// Takes the keys off the watcher's budget; false when it has typed faster than anyone can.
bool WithinKeyBudget(Watcher& w, size_t keys) {
    const int64_t now = gClock.monotonicMs();
    w.keyBudget += static_cast<double>(now - w.budgetAtMs) * kKeysPerSecond / 1000.0;
    if (w.keyBudget > kKeyBurst) w.keyBudget = kKeyBurst;
    w.budgetAtMs = now;
    w.keyBudget -= static_cast<double>(keys);
    return w.keyBudget >= 0;
}

void QueueWatcherKeys(const Watcher& w, std::string_view pairs) {
    if (!w.keyboard) return;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        if (ConsoleQueuedKeys() >= kMaxQueuedKeys) return;
        const auto byte = static_cast<uint8_t>(pairs[i]);
        const auto scan = static_cast<uint8_t>(pairs[i + 1]);
        if (byte == 3) {
            ConsoleRaiseBreak();
        } else if (byte == 0) {
            ConsoleQueueExtendedKey(scan, KeyOrigin::kWatcher);
        } else {
            ConsoleQueueKey(byte, KeyOrigin::kWatcher);
        }
    }
}

// Makes a connection that said hello a watcher: it gets its role and the whole screen.
bool Greet(Watcher& w) {
    if (Greeted() >= kShareMaxWatchers) {
        SendRecord(w.fd, ShareRecord::kRefused,
                   "this door already has " + std::to_string(kShareMaxWatchers) + " watchers");
        return false;
    }
    w.greeted = true;
    w.keyboard = true;
    for (const auto& other : gShare.watchers) {
        if (other.get() != &w && other->keyboard) w.keyboard = false;
    }
    w.sent.bells = gScreen.bells;
    w.budgetAtMs = gClock.monotonicMs();
    return SendWhole(w, ShareRecord::kRole, std::string(1, w.keyboard ? '\1' : '\0')) &&
           DrawWatcher(w);
}

// Acts on the records a watcher sent; false when it sent something malformed or must go.
bool TakeRecords(Watcher& w, bool* shellEnded) {
    ShareRecord type{};
    std::string payload;
    for (;;) {
        switch (ShareTakeRecord(w.input, ShareFrom::kWatcher, type, payload)) {
            case ShareTake::kNeedMore: return true;
            case ShareTake::kBad: return false;
            case ShareTake::kRecord: break;
        }
        if (!w.greeted) {
            if (type != ShareRecord::kHello || payload != kShareProtocol) {
                SendRecord(w.fd, ShareRecord::kRefused,
                           "this door speaks " + std::string(kShareProtocol) + ", not " +
                               ShareShownText(payload, 64));
                return false;
            }
            if (!Greet(w)) return false;
        } else if (type == ShareRecord::kKeys) {
            if (!WithinKeyBudget(w, payload.size() / 2)) return false;
            if (shellEnded == nullptr) QueueWatcherKeys(w, payload);
        } else if (type == ShareRecord::kShellEnded && shellEnded != nullptr) {
            *shellEnded = true;
        }
    }
}

// Reads what the watcher sent (it is readable: one read, the rest is there at the next
// look); false when it is gone or misbehaved.
bool ReadWatcher(Watcher& w, bool* shellEnded) {
    char buffer[kReadPerPump];
    ssize_t n = 0;
    do {
        n = recv(w.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    w.input.append(buffer, static_cast<size_t>(n));
    return TakeRecords(w, shellEnded);
}

// Serves a new connection: only the door's own user or root, and only a few at once. It
// is told the protocol and who is on; it becomes a watcher when it says hello.
void AcceptWatcher(int fd) {
    SharePeer peer;
    if (!SharePeerOf(fd, peer)) {
        close(fd);
        return;
    }
    SendRecord(fd, ShareRecord::kHello, kShareProtocol);
    const uid_t own = geteuid();
    if (!ShareDoorAdmits(own, peer)) {
        SendRecord(fd, ShareRecord::kRefused,
                   "this door runs as user " + LinuxUserNameOf(own) + "; " +
                       LinuxUserNameOf(peer.uid) + " may not watch it (only " +
                       LinuxUserNameOf(own) + " or root may)");
        close(fd);
        return;
    }
    if (gShare.watchers.size() - Greeted() >= kMaxUngreeted) {
        SendRecord(fd, ShareRecord::kRefused, "too many connections are waiting");
        close(fd);
        return;
    }
    auto w = std::make_unique<Watcher>();
    w->fd = fd;
    w->budgetAtMs = gClock.monotonicMs();
    w->helloByMs = w->budgetAtMs + kShareHelloWithinMs;
    const ShareAbout about = gShare.describe != nullptr ? gShare.describe() : ShareAbout{};
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (epoll_ctl(gShare.pollSet, EPOLL_CTL_ADD, fd, &event) != 0 ||
        !SendWhole(*w, ShareRecord::kAbout, ShareAboutPayload(about))) {
        close(fd);
        return;
    }
    gShare.watchers.push_back(std::move(w));
}

// Drops the connections whose time to say hello has passed.
void DropSilent() {
    const int64_t now = gClock.monotonicMs();
    for (size_t i = 0; i < gShare.watchers.size();) {
        Watcher& w = *gShare.watchers[i];
        if (w.greeted || w.helloByMs > now) {
            ++i;
            continue;
        }
        SendRecord(w.fd, ShareRecord::kRefused,
                   "no hello within " + std::to_string(kShareHelloWithinMs / 1000) + " s");
        DropWatcher(i);
    }
}

// Serves what the set reports ready: a new connection, or what a watcher sent.
void TakeEvents() {
    epoll_event events[kEventsPerPump];
    int n = 0;
    do {
        n = epoll_wait(gShare.pollSet, events, kEventsPerPump, 0);
    } while (n < 0 && errno == EINTR);
    gShare.waited = n == kEventsPerPump;  // more may be waiting
    for (int e = 0; e < n; ++e) {
        const int fd = events[e].data.fd;
        if (fd == gShare.listenFd) {
            const int peer = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (peer >= 0) AcceptWatcher(peer);
            continue;
        }
        for (size_t i = 0; i < gShare.watchers.size(); ++i) {
            if (gShare.watchers[i]->fd != fd) continue;
            if (!ReadWatcher(*gShare.watchers[i], nullptr)) DropWatcher(i);
            break;
        }
    }
}

void SharePump() {
    if (gShare.inner.pumpKeys != nullptr) gShare.inner.pumpKeys();
    if (gShare.listenFd < 0) return;
    if (gShare.waited) TakeEvents();
    if (gShare.watchers.size() > Greeted()) DropSilent();
}

// The next moment a connection must have said hello by, or -1.
int64_t ShareDueMs() {
    const int64_t inner = gShare.inner.dueMs != nullptr ? gShare.inner.dueMs() : -1;
    int64_t due = inner;
    for (const auto& w : gShare.watchers) {
        if (!w->greeted && (due < 0 || w->helloByMs < due)) due = w->helloByMs;
    }
    return due;
}

// One descriptor for the wait: the set of the listening socket, the watchers and the
// wrapped console's own descriptor.
int ShareInputFd() {
    const int inner = gShare.inner.inputFd != nullptr ? gShare.inner.inputFd() : -1;
    if (gShare.listenFd < 0) return inner;
    if (inner != gShare.innerFd) {
        if (gShare.innerFd >= 0) epoll_ctl(gShare.pollSet, EPOLL_CTL_DEL, gShare.innerFd, nullptr);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = inner;
        gShare.innerFd =
            inner >= 0 && epoll_ctl(gShare.pollSet, EPOLL_CTL_ADD, inner, &event) == 0 ? inner : -1;
    }
    return gShare.pollSet;
}

void SharePresent() {
    if (gShare.inner.present != nullptr) gShare.inner.present();
    DrawWatchers();
}

// After a wait: one that something ended may have ended on an event of the set.
void ShareWoke(bool readable) {
    if (gShare.inner.woke != nullptr) gShare.inner.woke(readable);
    gShare.waited = gShare.waited || readable;
}

void ShareSuspend() {
    if (gShare.inner.suspend != nullptr) gShare.inner.suspend();
}

void ShareResume() {
    if (gShare.inner.resume != nullptr) gShare.inner.resume();
}

void ShareClose() {
    DrawWatchers();
    const ConsoleDevice inner = gShare.inner;
    ConsoleShareStop();
    if (inner.close != nullptr) inner.close();
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Clears the way for the socket: a stale socket of a door that is gone and a symbolic link
// are removed (unlink never follows a link); anything else, or a live door's socket, stays.
ShareStatus ClearSocketPath(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return {path + ": " + std::strerror(errno)};
    }
    if (S_ISSOCK(st.st_mode)) {
        const int probe = LinuxShareConnect(path);
        const bool live = probe >= 0 || errno == EAGAIN;
        if (probe >= 0) close(probe);
        if (live) return {path + ": another door is listening there"};
    } else if (!S_ISLNK(st.st_mode)) {
        return {path + ": exists and is not a socket"};
    }
    if (unlink(path.c_str()) != 0) return {path + ": cannot be replaced: " + std::strerror(errno)};
    return {};
}

// True when nobody listens on the socket at path any more (a door that was killed left it).
bool Gone(const std::string& path) {
    const int probe = LinuxShareConnect(path);
    if (probe < 0) return errno == ECONNREFUSED;
    close(probe);
    return false;
}

}  // namespace

void LinuxShareClearGone(std::string_view base) {
    DIR* dir = opendir(".");
    if (dir == nullptr) return;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (!LinuxIsShareSocketName(name, base)) continue;
        struct stat before {
        }, now{};
        if (lstat(name.c_str(), &before) != 0 || !S_ISSOCK(before.st_mode) ||
            before.st_uid != geteuid() || !Gone(name)) {
            continue;
        }
        if (lstat(name.c_str(), &now) == 0 && SameFile(before, now)) unlink(name.c_str());
    }
    closedir(dir);
}

ShareStatus LinuxShareListen(const std::string& path) {
    if (gShare.listenFd >= 0) return {};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return {path + ": the path is too long for a socket (at most " +
                std::to_string(sizeof address.sun_path - 1) + " characters)"};
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    if (ShareStatus s = ClearSocketPath(path); !s.ok()) return s;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return {path + ": " + std::strerror(errno)};
    const mode_t mask = umask(0177);  // the socket is created 0600
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    umask(mask);
    if (bound != 0 || listen(fd, static_cast<int>(kShareMaxWatchers)) != 0) {
        const int err = bound != 0 ? bindError : errno;
        close(fd);
        return {path + ": " + std::strerror(err)};
    }
    const int set = epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (set < 0 || epoll_ctl(set, EPOLL_CTL_ADD, fd, &event) != 0 ||
        lstat(path.c_str(), &gShare.socketFile) != 0) {
        const int err = errno;
        if (set >= 0) close(set);
        close(fd);
        unlink(path.c_str());
        return {path + ": " + std::strerror(err)};
    }
    gShare.listenFd = fd;
    gShare.pollSet = set;
    gShare.innerFd = -1;
    gShare.path = path;
    gShare.inner = gConsole;
    gShare.waited = true;
    gConsole = ConsoleDevice{SharePump,   ShareInputFd, SharePresent, ShareSuspend,
                             ShareResume, ShareClose,   ShareDueMs,   ShareWoke};
    return {};
}

size_t LinuxShareWatchers() {
    return Greeted();
}

void LinuxShareDescribeWith(ShareAbout (*describe)()) {
    gShare.describe = describe;
}

std::string LinuxShareDefaultName(std::string_view base) {
    return std::string(kShareSocketPrefix) + std::string(base) + "-" + std::to_string(getpid()) +
           std::string(kShareSocketSuffix);
}

int LinuxShareRunShell() {
    Watcher* holder = nullptr;
    for (auto& w : gShare.watchers) {
        if (w->keyboard) holder = w.get();
    }
    if (holder == nullptr) return -1;
    if (!SendWhole(*holder, ShareRecord::kShell, "")) {
        DropWatcher(IndexOf(holder));
        return -1;
    }
    // The door does nothing else while the interpreter runs, as with a local one.
    bool ended = false;
    while (!ended) {
        pollfd p{holder->fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
        if (!ReadWatcher(*holder, &ended)) {
            DropWatcher(IndexOf(holder));
            return -1;
        }
    }
    return 0;
}

void LinuxShareStop() {
    if (gShare.listenFd < 0) return;
    for (auto& w : gShare.watchers) {
        SendRecord(w->fd, ShareRecord::kEnded, "");
        close(w->fd);
    }
    gShare.watchers.clear();
    close(gShare.listenFd);
    close(gShare.pollSet);
    gShare.listenFd = gShare.pollSet = gShare.innerFd = -1;
    struct stat st {};
    if (lstat(gShare.path.c_str(), &st) == 0 && SameFile(st, gShare.socketFile)) {
        unlink(gShare.path.c_str());
    }
    gConsole = gShare.inner;
}
