/*
 * Prints a List section naming the file system of the working directory, with a warning when it is
 * shared; building the text is kept apart from the lookup and the printing, so it depends on the
 * given kind alone.
 */
#include "door/door_check_fs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string DoorCheckFileSystemLines(const FileSystemKind& kind) {
    std::string out = "List\n  file system      " + kind.name;
    if (!kind.shared) return out + " (local)\n";
    out += " (network or FUSE)\n";
    out +=
        "Warning: the list is on a network or FUSE file system. Nodes on several machines\n"
        "  share it safely only where byte-range locks reach every machine and no client\n"
        "  keeps cached names or data: NFS version 4, or GlusterFS with the volume's\n"
        "  performance caches off and the mount's attribute, entry and negative timeouts 0\n"
        "  (see multinode.md in the door's documentation). Otherwise boards get lost.\n";
    return out;
}

void DoorCheckFileSystem() {
    FileSystemKind kind;
    if (!FileSystemOf(".", kind)) {
        // errno must still hold the lookup's reason here, so no call may come in between.
        std::printf("List\n  file system      unknown: %s\n", std::strerror(errno));
        return;
    }
    std::fputs(DoorCheckFileSystemLines(kind).c_str(), stdout);
}
