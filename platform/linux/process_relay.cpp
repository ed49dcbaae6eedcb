// A child program on the caller's line: handed the line's descriptors, or run on pipes
// with the door relaying both ways through the line layer's byte work. Either way the
// door watches the line while it runs and ends the child when the caller hangs up.
#include <fcntl.h>
#include <linux/tcp.h>  // tcp_info with the bytes acknowledged
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/line_device.h"
#include "platform/linux/process_spawn.h"

namespace {

constexpr size_t kChunk = 65536;           // one read from either side
constexpr size_t kHoldLimit = 4 * kChunk;  // bytes held for a side before reading stops
constexpr int64_t kStallMs = 60000;        // a caller who takes nothing for this long is gone
constexpr int64_t kDrainMs = 2000;         // what an ended child left in its pipe, at most
// The child's end and a hang-up wake the watch at once; DCD and SIGHUP, which are no
// events it can poll, are looked at this often.
constexpr int kCarrierCheckMs = 1000;
// How often the relay looks at the time (a stalled caller, the drain after the child).
constexpr int kRelayCheckMs = 250;

int64_t NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The caller's progress on a line the child has: on TCP the bytes he acknowledged; on
// another line the bytes still queued for him, which must shrink. Progress is also
// counted when the line can tell neither.
struct LineProgress {
    int64_t acked = -1;
    int queued = -1;
    int64_t sinceMs = 0;
};

void LookAtProgress(LineProgress& p, int fd, int64_t now) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
        size >= offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) {
        const auto acked = static_cast<int64_t>(info.tcpi_bytes_acked);
        if (acked != p.acked) p.sinceMs = now;
        p.acked = acked;
        return;
    }
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0 || queued < p.queued) p.sinceMs = now;
    p.queued = queued;
}

bool PastLimit(int64_t endMs, int64_t now) {
    return endMs >= 0 && now >= endMs;
}

// Waits for the child with the line's descriptors as its own: the door only watches for
// the child's end, a hang-up (poll reports one on the line without reading it; DCD and
// SIGHUP are looked at once a second), a caller who has taken nothing for a minute, and
// the end of the time limit.
int WatchChild(pid_t pid, LineDevice& line, int64_t endMs) {
    const int childFd = ProcessChildFd(pid);
    int status = 0;
    LineProgress progress;
    progress.sinceMs = NowMs();
    for (;;) {
        if (ProcessChildEnded(pid, status)) break;
        const int64_t now = NowMs();
        LookAtProgress(progress, line.outputFd(), now);
        if (!line.carrier() || now - progress.sinceMs > kStallMs || PastLimit(endMs, now)) {
            status = ProcessEndChild(pid, childFd);
            break;
        }
        int timeout = kCarrierCheckMs;
        if (endMs >= 0 && endMs - now < timeout) timeout = static_cast<int>(endMs - now);
        pollfd p[2] = {{childFd, POLLIN, 0}, {line.inputFd(), POLLRDHUP, 0}};
        poll(p, 2, timeout);
    }
    if (childFd >= 0) close(childFd);
    return status;
}

// The relay's two streams and the child's pipes.
struct Relay {
    const LineRelay* work = nullptr;
    LineDevice* line = nullptr;
    int childIn = -1;   // the child's standard input, written by the door
    int childOut = -1;  // the child's standard output, read by the door
    std::string toCaller;
    size_t toCallerSent = 0;
    std::string toChild;
    size_t toChildSent = 0;
    int64_t lastProgressMs = 0;  // the caller last took output (or had none waiting)
};

bool CallerPending(const Relay& r) {
    return r.toCallerSent < r.toCaller.size();
}

void Compact(std::string& s, size_t& sent) {
    if (sent == s.size()) {
        s.clear();
        sent = 0;
    } else if (sent > kChunk) {
        s.erase(0, sent);
        sent = 0;
    }
}

// Reads what the child wrote; false at its end of file.
bool FromChild(Relay& r) {
    uint8_t buffer[kChunk];
    const ssize_t n = read(r.childOut, buffer, sizeof buffer);
    if (n > 0) {
        r.work->toCaller(buffer, static_cast<int>(n), r.toCaller);
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
}

void FromCaller(Relay& r) {
    uint8_t buffer[kChunk];
    const int n = r.line->read(buffer, static_cast<int>(sizeof buffer));
    if (n <= 0) return;  // a hang-up shows as the carrier gone
    const int data = r.work->fromCaller(buffer, n, r.toCaller);
    if (r.childIn >= 0)
        r.toChild.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(data));
}

void ToChild(Relay& r) {
    const ssize_t n =
        write(r.childIn, r.toChild.data() + r.toChildSent, r.toChild.size() - r.toChildSent);
    if (n > 0) {
        r.toChildSent += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        CloseFd(r.childIn);  // the child closed its input
        r.toChild.clear();
        r.toChildSent = 0;
    }
    Compact(r.toChild, r.toChildSent);
}

// False when the line failed.
bool ToCaller(Relay& r, int64_t now) {
    const int n =
        r.line->write(reinterpret_cast<const uint8_t*>(r.toCaller.data()) + r.toCallerSent,
                      static_cast<int>(r.toCaller.size() - r.toCallerSent));
    if (n < 0) return false;
    if (n > 0) {
        r.toCallerSent += static_cast<size_t>(n);
        r.lastProgressMs = now;
    }
    Compact(r.toCaller, r.toCallerSent);
    return true;
}

// Passes bytes both ways until the child has ended and its output is with the caller;
// a hang-up, a caller who takes nothing for a minute or the end of the time limit ends
// the child.
int RelayChild(pid_t pid, Relay& r, int64_t endMs) {
    const int childFd = ProcessChildFd(pid);
    int status = 0;
    bool ended = false;
    int64_t drainUntil = 0;
    r.lastProgressMs = NowMs();
    for (;;) {
        const int64_t now = NowMs();
        if (!CallerPending(r)) r.lastProgressMs = now;
        if (!r.line->carrier() || now - r.lastProgressMs > kStallMs || PastLimit(endMs, now)) {
            if (!ended) status = ProcessEndChild(pid, childFd);
            break;
        }
        if (!ended && ProcessChildEnded(pid, status)) {
            ended = true;
            drainUntil = now + kDrainMs;
            CloseFd(r.childIn);
        }
        if (ended && (r.childOut < 0 || now > drainUntil)) {
            CloseFd(r.childOut);
            if (!CallerPending(r)) break;
        }
        // Answers to the caller's commands wait with the child's output: a caller who
        // sends and never reads is no longer read once that is full.
        const bool readCaller = !ended && r.childIn >= 0 && r.toChild.size() < kHoldLimit &&
                                r.toCaller.size() < kHoldLimit;
        const bool readChild = r.childOut >= 0 && r.toCaller.size() < kHoldLimit;
        pollfd p[5] = {
            {ended ? -1 : childFd, POLLIN, 0},
            {r.line->inputFd(), static_cast<short>(readCaller ? POLLIN : POLLRDHUP), 0},
            {readChild ? r.childOut : -1, POLLIN, 0},
            {r.toChildSent < r.toChild.size() ? r.childIn : -1, POLLOUT, 0},
            {CallerPending(r) ? r.line->outputFd() : -1, POLLOUT, 0},
        };
        if (poll(p, 5, kRelayCheckMs) <= 0) continue;
        if (p[2].revents != 0 && !FromChild(r)) CloseFd(r.childOut);
        if (readCaller && p[1].revents != 0) FromCaller(r);
        if (p[3].revents != 0 && r.childIn >= 0) ToChild(r);
        if ((p[4].revents != 0 || CallerPending(r)) && !ToCaller(r, NowMs())) {
            if (!ended) status = ProcessEndChild(pid, childFd);
            break;
        }
    }
    if (childFd >= 0) close(childFd);
    return status;
}

int RunRelayed(const std::string& path, const std::vector<std::string>& args, const LineRelay& work,
               LineDevice& line, int64_t endMs) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    const pid_t pid = ProcessSpawn(path, args, in[0], out[1]);
    close(in[0]);
    close(out[1]);
    Relay r;
    r.work = &work;
    r.line = &line;
    r.childIn = in[1];
    r.childOut = out[0];
    int status = -1;
    if (pid >= 0) {
        fcntl(r.childIn, F_SETFL, fcntl(r.childIn, F_GETFL) | O_NONBLOCK);
        fcntl(r.childOut, F_SETFL, fcntl(r.childOut, F_GETFL) | O_NONBLOCK);
        status = RelayChild(pid, r, endMs);
    }
    CloseFd(r.childIn);
    CloseFd(r.childOut);
    return status;
}

}  // namespace

int LinuxRunOnLine(const std::string& path, const std::vector<std::string>& args,
                   const LineRelay* relay, int64_t timeLimitMs) {
    LineDevice* line = gLineDevice;
    if (line == nullptr) return gProcess.run(path, args, -1, -1);
    const int64_t endMs = timeLimitMs >= 0 ? NowMs() + timeLimitMs : -1;
    if (relay != nullptr) return RunRelayed(path, args, *relay, *line, endMs);
    const pid_t pid = ProcessSpawn(path, args, line->inputFd(), line->outputFd());
    return pid < 0 ? -1 : WatchChild(pid, *line, endMs);
}
