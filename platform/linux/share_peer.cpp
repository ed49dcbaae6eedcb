// The peer of a Unix socket, from the kernel (SO_PEERCRED): for a connected watcher the
// process that connected, for the watcher the process that listens.
#include <sys/socket.h>

#include "platform/share_trust.h"

bool SharePeerOf(int fd, SharePeer& peer) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) {
        return false;
    }
    peer.pid = cred.pid;
    peer.uid = cred.uid;
    peer.gid = cred.gid;
    return true;
}
