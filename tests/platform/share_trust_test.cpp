// Whom the console share trusts: the rules as a table, and the kernel's answer for a peer of
// the same group as this process but another user.
#include "platform/share_trust.h"

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// User ids, except kBbsGroup, which is a group id; kRoot also serves as root's group. The tests
// rely on these users being different from each other.
constexpr uint32_t kRoot = 0, kSysop = 1000, kBbs = 1001, kNobody = 65534, kBbsGroup = 500;

// Builds the facts for one made-up layout, with the directories listed from the socket's own up to
// "/". dirMode applies to the first and upMode to the one above it, while "/" stays root's with
// 0755, so a case can spoil one level at a time.
ShareTrustFacts Facts(uint32_t watcher, uint32_t peer, uint32_t socketOwner, uint32_t dirOwner,
                      uint32_t dirMode, uint32_t peerGid = kBbsGroup, uint32_t upMode = 0755) {
    ShareTrustFacts f;
    f.watcherUid = watcher;
    f.watcherName = "w";
    f.peer = {42, peer, peerGid};
    f.peerName = "p";
    f.socketOwner = socketOwner;
    f.dirs = {
        {"/srv/bbs/node1", dirOwner, dirMode}, {"/srv/bbs", kRoot, upMode}, {"/", kRoot, 0755}};
    f.dirOwnerName = "o";
    return f;
}

// The two verdicts are kept apart because each comes from its own function: a directory can be
// refused while the peer passes, and the other way round.
struct TrustCase {
    const char* what;
    ShareTrustFacts facts;
    bool directoryRefused, peerRefused;
};

TEST(ShareTrust, TheWatcherTrustsItsUserRootOrTheOwnerOfSocketAndDirectory) {
    // Ownership has to match twice: a peer who is neither root nor the watcher must own both the
    // socket and its directory, and owning one of them is refused. The sticky bit makes a
    // directory that others can write acceptable, but it does not help the peer: in 01777 owned by
    // root, kNobody is still refused.
    const TrustCase cases[] = {
        {"its own user", Facts(kSysop, kSysop, kSysop, kBbs, 0755), false, false},
        {"root", Facts(kSysop, kRoot, kRoot, kBbs, 0755), false, false},
        {"root watches the owner of socket and directory", Facts(kRoot, kBbs, kBbs, kBbs, 0755),
         false, false},
        {"the socket's owner, not the directory's", Facts(kRoot, kBbs, kBbs, kRoot, 0755), false,
         true},
        {"the directory's owner, not the socket's", Facts(kRoot, kBbs, kNobody, kBbs, 0755), false,
         true},
        {"another user of the watcher's group",
         Facts(kSysop, kNobody, kNobody, kSysop, 0755, kBbsGroup), false, true},
        {"world-writable directory", Facts(kSysop, kSysop, kSysop, kSysop, 0777), true, false},
        {"group-writable directory", Facts(kRoot, kBbs, kBbs, kBbs, 0775), true, false},
        {"sticky world-writable directory", Facts(kRoot, kNobody, kNobody, kRoot, 01777), false,
         true},
        {"a world-writable directory above", Facts(kRoot, kBbs, kBbs, kBbs, 0755, kBbsGroup, 0777),
         true, false},
        {"a sticky one above", Facts(kRoot, kBbs, kBbs, kBbs, 0755, kBbsGroup, 01777), false,
         false},
    };
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty string means no refusal; otherwise the text is the reason, which is also
        // printed when the check fails.
        EXPECT_EQ(!ShareDirectoryRefusal(c.facts).empty(), c.directoryRefused)
            << ShareDirectoryRefusal(c.facts);
        EXPECT_EQ(!SharePeerRefusal(c.facts).empty(), c.peerRefused) << SharePeerRefusal(c.facts);
    }
    // The reason must name the offending directory and its mode in octal, so whoever reads it
    // knows what to change.
    const std::string why = ShareDirectoryRefusal(Facts(kRoot, kBbs, kBbs, kBbs, 0777));
    EXPECT_NE(why.find("/srv/bbs/node1 may be written by others"), std::string::npos) << why;
    EXPECT_NE(why.find("0777"), std::string::npos) << why;
}

// The last case differs from the first in the user alone: sharing the door's group does not admit
// a peer.
TEST(ShareTrust, TheDoorServesItsOwnUserAndRootOnly) {
    EXPECT_TRUE(ShareDoorAdmits(kBbs, {1, kBbs, kBbsGroup}));
    EXPECT_TRUE(ShareDoorAdmits(kBbs, {1, kRoot, kRoot}));
    EXPECT_FALSE(ShareDoorAdmits(kBbs, {1, kNobody, kBbsGroup}));
}

// A process of another user that keeps this process's group connects to a socket of ours:
// the kernel names its user, and neither side takes it for us.
TEST(ShareTrust, APeerOfOurGroupButAnotherUserIsNotUs) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The process id in the name keeps two runs at the same time from binding the same address.
    const std::string name = "dalk-peer-test-" + std::to_string(getpid());
    // sun_path[0] stays 0 from the initialiser, which is what marks the name as abstract. No file
    // is created, so none has to be removed.
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // an abstract name
    // An abstract name is as long as the length says, with no terminator, so the length counts the
    // leading 0 and the name alone. With sizeof address the trailing zeros would belong to the
    // name.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    const gid_t group = getegid();
    const pid_t child = fork();
    if (child == 0) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        // The order matters: the groups go first and the user last, because after the user is
        // changed the child may no longer change its groups. It connects only then, since the
        // kernel records the peer's identity at connect.
        if (setgroups(0, nullptr) != 0 || setresgid(group, group, group) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0 ||
            connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            // _exit leaves without the parent's exit handlers and without flushing copies of its
            // output buffers.
            _exit(1);
        }
        char byte = 0;
        (void)!read(fd, &byte, 1);  // until the test has looked
        _exit(0);
    }
    ASSERT_GT(child, 0);
    const int conn = accept(listener, nullptr, nullptr);
    ASSERT_GE(conn, 0);
    SharePeer peer;
    ASSERT_TRUE(SharePeerOf(conn, peer));
    EXPECT_EQ(peer.pid, child);
    EXPECT_EQ(peer.uid, kNobody);
    // The group is the same as ours, so the refusals below can only come from the user.
    EXPECT_EQ(peer.gid, group);
    EXPECT_FALSE(ShareDoorAdmits(geteuid(), peer));
    // Root owns both socket and directory here, so the peer cannot pass as their owner.
    ShareTrustFacts facts = Facts(geteuid(), peer.uid, kRoot, kRoot, 0755, peer.gid);
    facts.peer = peer;
    EXPECT_FALSE(SharePeerRefusal(facts).empty());
    // Closing the connection ends the child's read. It has to come before waitpid, or each process
    // would wait for the other.
    close(conn);
    close(listener);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
