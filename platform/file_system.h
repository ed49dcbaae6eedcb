// The kind of file system that holds a file or directory. Nodes on several machines share
// the table safely only on a file system with coherent byte-range locks and no stale
// caches (docs/multinode.md); the check names it, and the table engine trusts no cached
// page or name of one that other machines may write.
#pragma once

#include <string>

struct FileSystemKind {
    std::string name;     // "ext4", "nfs", "fuse.glusterfs", ... or "unknown (0x...)"
    bool shared = false;  // network, cluster or FUSE: another machine may write it
    bool known = false;   // the type is one of the table's
};

// The file system of the path (a file or a directory, links followed); false with errno.
bool FileSystemOf(const char* path, FileSystemKind& out);
// The same for an open file, without its name (the type only, no mount details).
bool FileSystemOfFile(int fd, FileSystemKind& out);
