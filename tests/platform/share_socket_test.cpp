// The console share's connection to a door's socket never waits for the door: a door that
// accepts no connection (a shell runs there) with its queue full is busy, not a hang of the
// door that starts beside it or of the watcher that lists the doors.
#include "platform/linux/share_socket.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ShareConnect, ADoorWithAFullQueueIsBusyAndAGoneOneRefuses) {
    char dir[] = "/tmp/dalk-share-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/dalk-DALK.CFG-1.sock";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // Connections the door never accepts, until the system says the queue is full.
    std::vector<int> queued;
    int fd;
    while ((fd = LinuxShareConnect(path)) >= 0) {
        queued.push_back(fd);
        ASSERT_LT(queued.size(), 64u) << "the queue never filled";
    }
    EXPECT_EQ(errno, EAGAIN) << std::strerror(errno);
    EXPECT_GE(queued.size(), 1u);
    for (const int q : queued) close(q);
    close(listener);
    EXPECT_EQ(LinuxShareConnect(path), -1);
    EXPECT_EQ(errno, ECONNREFUSED);
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace
