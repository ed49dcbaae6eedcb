// Whom the two ends of the console share trust. The door serves only a watcher of its own
// user or root. The watcher attaches only to a door it can trust: a listener of its own user,
// of root, or of the user who owns both the socket file and its directory; and never through
// a directory, or a directory above it, that users other than its owner may write (group or
// others may write it and its sticky bit is not set): anyone could put a socket there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The process at the other end of a Unix socket, as the kernel gives it.
struct SharePeer {
    int64_t pid = 0;
    uint32_t uid = 0, gid = 0;
};

// Reads the peer of a connected Unix socket; false when the kernel does not tell.
bool SharePeerOf(int fd, SharePeer& peer);

// True when a door running as doorUid serves this peer.
bool ShareDoorAdmits(uint32_t doorUid, const SharePeer& peer);

struct ShareDirFacts {
    std::string path;
    uint32_t owner = 0;
    uint32_t mode = 0;  // the permission bits, with the sticky bit (01000)
};

// What the watcher knows of a door's socket before it trusts it; names are the users' names.
struct ShareTrustFacts {
    uint32_t watcherUid = 0;
    std::string watcherName;
    std::vector<ShareDirFacts> dirs;  // the socket's directory, then each one above it up to /
    std::string dirOwnerName;         // the owner of dirs[0]
    uint32_t socketOwner = 0;
    SharePeer peer;  // the listener, once connected
    std::string peerName;
};

// Why a socket's directories make any socket in them untrustworthy; empty when they do not.
std::string ShareDirectoryRefusal(const ShareTrustFacts& facts);
// Why the listener is not trusted; empty when the watcher may attach.
std::string SharePeerRefusal(const ShareTrustFacts& facts);
