// Whom the console share trusts.
#include "platform/share_trust.h"

#include <cstdio>

namespace {

// Decides from ids, modes and names already gathered whether each end of the share accepts the
// other, making no system call itself. The two refusal functions return text for the user, and an
// empty string is their sign of acceptance.
constexpr uint32_t kGroupWrite = 020;
constexpr uint32_t kOthersWrite = 002;
constexpr uint32_t kSticky = 01000;

std::string Octal(uint32_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", mode & 07777);
    return text;
}

}  // namespace

bool ShareDoorAdmits(uint32_t doorUid, const SharePeer& peer) {
    return peer.uid == doorUid || peer.uid == 0;
}

std::string ShareDirectoryRefusal(const ShareTrustFacts& facts) {
    for (const ShareDirFacts& dir : facts.dirs) {
        // One write bit is enough to refuse unless the sticky bit is set: 0775 is refused, 01777
        // passes.
        if ((dir.mode & (kGroupWrite | kOthersWrite)) != 0 && (dir.mode & kSticky) == 0) {
            return dir.path + " may be written by others than its owner (mode " + Octal(dir.mode) +
                   "), so anyone could put a socket there posing as a door; not attached. " +
                   "Let only its owner write it (chmod go-w " + dir.path + ").";
        }
    }
    return {};
}

std::string SharePeerRefusal(const ShareTrustFacts& facts) {
    const uint32_t peer = facts.peer.uid;
    if (peer == facts.watcherUid || peer == 0) return {};
    // The empty check must come first, since front() on an empty vector is undefined; with no
    // directories known, only the watcher's own user and root pass.
    if (!facts.dirs.empty() && peer == facts.socketOwner && peer == facts.dirs.front().owner) {
        return {};
    }
    const std::string dir = facts.dirs.empty() ? std::string("its directory") : facts.dirs[0].path;
    const std::string you =
        facts.watcherUid == 0 ? std::string("root") : "you (" + facts.watcherName + "), nor root";
    return "listens as " + facts.peerName + ", who is neither " + you +
           ", nor the owner of both the socket and " + dir + " (" + facts.dirOwnerName +
           "); not attached";
}
