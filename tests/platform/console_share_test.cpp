// The door's side of the console share with the fake clock: a connection that says no hello
// is dropped at its deadline, which ends the door's wait, and the wait for a watcher's
// shell ends as soon as that watcher goes.
#include "platform/console_share.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_platform.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/share_wire.h"
#include "platform/wait.h"

namespace {

std::vector<int> gTimeouts;  // of every wait, as the clock was asked for it
bool (*gFakeWait)(const int*, int, int) = nullptr;

// The fake wait, except that a real descriptor with something to read (the share's set)
// ends it at once, as the kernel's would.
bool RecordingWait(const int* fds, int count, int timeoutMs) {
    gTimeouts.push_back(timeoutMs);
    std::vector<pollfd> real;
    for (int i = 0; i < count; ++i) {
        if (fds[i] >= 0 && fds[i] != 1000 && fds[i] != 1001) real.push_back({fds[i], POLLIN, 0});
    }
    if (!real.empty() && poll(real.data(), real.size(), 0) > 0) return true;
    return gFakeWait(fds, count, timeoutMs);
}

// A peer on the door's socket, as `dalk --watch` is.
struct Peer {
    int fd = -1;
    std::string input;

    explicit Peer(const std::string& path) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    ~Peer() {
        if (fd >= 0) close(fd);
    }
    void Send(ShareRecord type, std::string_view payload) {
        std::string out;
        ShareAppendRecord(out, type, payload);
        ASSERT_EQ(send(fd, out.data(), out.size(), MSG_NOSIGNAL), static_cast<ssize_t>(out.size()));
    }
    // The kinds of the records the door has sent since the last look, and whether it closed
    // the socket.
    std::string Kinds(bool& closed) {
        char buffer[65536];
        closed = false;
        for (;;) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) {
                closed = n == 0;
                break;
            }
            input.append(buffer, static_cast<size_t>(n));
        }
        std::string kinds;
        ShareRecord type{};
        std::string payload;
        while (ShareTakeRecord(input, ShareFrom::kDoor, type, payload) == ShareTake::kRecord) {
            kinds.push_back(static_cast<char>(type));
        }
        return kinds;
    }
    // Blocks until a record of the kind arrives; false when the socket ends first.
    bool AwaitRecord(ShareRecord wanted) {
        char buffer[65536];
        ShareRecord type{};
        std::string payload;
        for (;;) {
            while (ShareTakeRecord(input, ShareFrom::kDoor, type, payload) == ShareTake::kRecord) {
                if (type == wanted) return true;
            }
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            input.append(buffer, static_cast<size_t>(n));
        }
    }
};

class ConsoleShareTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeInstall();
        FakeKeyboardAttached(false);
        gTimeouts.clear();
        gFakeWait = gClock.waitReadable;
        gClock.waitReadable = RecordingWait;
        char dir[] = "/tmp/dalk-share-test-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/door.sock";
        ASSERT_TRUE(ConsoleShareListen(path_).ok());
    }
    void TearDown() override {
        ConsoleShareStop();
        rmdir(dir_.c_str());
    }
    // The door waits (as it does for a key) for at most ms, then looks at what came; returns
    // the timeout the wait was given.
    static int WaitAndPump(int ms) {
        gTimeouts.clear();
        (void)PlatformWaitConsole(ms);
        (void)ConsoleKeyPressed();
        return gTimeouts.empty() ? -2 : gTimeouts.back();
    }
    std::string dir_, path_;
};

TEST_F(ConsoleShareTest, AConnectionThatSaysNoHelloInTimeIsDroppedAtTheEndOfTheDoorsWait) {
    constexpr int kLong = 60000;
    struct Case {
        const char* name;
        int helloAfterMs;  // -1: never
        bool kept;
    };
    const Case cases[] = {
        {"hello at once", 0, true},
        {"hello just in time", static_cast<int>(kShareHelloWithinMs) - 1, true},
        {"no hello", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer(path_);
        EXPECT_EQ(WaitAndPump(kLong), kLong);  // ends at once: the connection is taken
        const int64_t cameAt = FakeNowMs();
        if (c.helloAfterMs > 0) {
            EXPECT_EQ(WaitAndPump(c.helloAfterMs), c.helloAfterMs);
        }
        if (c.helloAfterMs >= 0) {
            peer.Send(ShareRecord::kHello, kShareProtocol);
            (void)WaitAndPump(kLong);  // ends at once: the hello is taken
        }
        // A watcher puts no moment into the wait; a silent connection ends it at its deadline.
        EXPECT_EQ(WaitAndPump(kLong), c.kept ? kLong : static_cast<int>(kShareHelloWithinMs));
        if (!c.kept) {
            EXPECT_EQ(FakeNowMs(), cameAt + kShareHelloWithinMs);
        }
        bool closed = false;
        const std::string kinds = peer.Kinds(closed);
        EXPECT_EQ(closed, !c.kept);
        EXPECT_EQ(kinds, c.kept ? "HARC" : "HAX");
        EXPECT_EQ(ConsoleShareWatchers(), c.kept ? 1u : 0u);
        ConsoleShareStop();
        ASSERT_TRUE(ConsoleShareListen(path_).ok());
    }
}

TEST_F(ConsoleShareTest, SilentConnectionsAreCappedAndTheirDeadlineFreesTheirPlaces) {
    std::vector<std::unique_ptr<Peer>> silent;
    for (int i = 0; i < 5; ++i) {
        silent.push_back(std::make_unique<Peer>(path_));
        (void)WaitAndPump(0);
    }
    bool closed = false;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(silent[i]->Kinds(closed), "HA") << i;
        EXPECT_FALSE(closed) << i;
    }
    EXPECT_EQ(silent[4]->Kinds(closed), "HX");  // one too many waits
    EXPECT_TRUE(closed);
    EXPECT_EQ(WaitAndPump(kWaitForever), static_cast<int>(kShareHelloWithinMs));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(silent[i]->Kinds(closed), "X") << i;  // after its hello and about
        EXPECT_TRUE(closed) << i;
    }
    Peer late(path_);
    (void)WaitAndPump(kWaitForever);
    late.Send(ShareRecord::kHello, kShareProtocol);
    (void)WaitAndPump(kWaitForever);
    EXPECT_EQ(late.Kinds(closed), "HARC");
    EXPECT_EQ(ConsoleShareWatchers(), 1u);
}

TEST_F(ConsoleShareTest, TheWaitForAWatchersShellEndsWhenItAnswersOrGoes) {
    struct Case {
        const char* name;
        bool answers;  // says its shell ended, else closes its socket
        int result;
        size_t watchersAfter;
    };
    const Case cases[] = {
        {"the shell ended", true, 0, 1},
        {"the watcher went away", false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto peer = std::make_unique<Peer>(path_);
        (void)WaitAndPump(kWaitForever);
        peer->Send(ShareRecord::kHello, kShareProtocol);
        (void)WaitAndPump(kWaitForever);
        ASSERT_EQ(ConsoleShareWatchers(), 1u);
        std::thread watcher([&] {
            ASSERT_TRUE(peer->AwaitRecord(ShareRecord::kShell));
            if (c.answers) {
                peer->Send(ShareRecord::kShellEnded, "");
            } else {
                close(peer->fd);
                peer->fd = -1;
            }
        });
        EXPECT_EQ(ConsoleShareRunShell(), c.result);
        watcher.join();
        EXPECT_EQ(ConsoleShareWatchers(), c.watchersAfter);
        peer.reset();
        ConsoleShareStop();
        ASSERT_TRUE(ConsoleShareListen(path_).ok());
    }
}

}  // namespace
