// The files of the table engine: every call the DBF and NDX code makes of the file system
// goes through gTableFiles, so that one place decides how a table file is opened, locked,
// read, written, synced and renamed, and a test can record or fail each of these calls.
#pragma once

#include <cstddef>
#include <cstdint>

// What the engine needs to know of a file: fstat or lstat, reduced.
struct TableFileInfo {
    uint64_t size = 0;
    uint32_t mode = 0;  // permission bits
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t mtimeNs = 0;  // last modification, in nanoseconds since the epoch
    bool regular = false;
};

// How many syncs a change pays (DALK_SYNC): Full syncs every write that a later write
// depends on and the change's commit before it is reported; Normal syncs the order but not
// the commit, so a power cut may lose the last change but never damage the table; Off
// syncs nothing (a disk that never loses power, a benchmark).
enum class TableSync { Full, Normal, Off };

// Whether a sync is paid at this level: a sync that orders writes (commit false) with Full
// and Normal, the commit's own sync with Full only.
constexpr bool TableSyncPays(TableSync level, bool commit) {
    return level == TableSync::Full || (level == TableSync::Normal && !commit);
}

struct TableFiles {
    // Opens an existing file without following a symbolic link and without blocking on a
    // pipe or a device; -1 with errno (ELOOP for a link, EINVAL for anything but a regular
    // file, ENOENT when there is none).
    int (*open)(const char* path, bool forWrite);
    // Creates a new regular file for reading and writing, exclusively: EEXIST when the
    // name is taken (a file of another process is never truncated), no link followed.
    int (*create)(const char* path, uint32_t mode);
    // Reads or writes exactly size bytes at offset; false with errno (0 on a short read).
    bool (*readAt)(int fd, void* buffer, size_t size, uint64_t offset);
    bool (*writeAt)(int fd, const void* buffer, size_t size, uint64_t offset);
    // Locks the whole file, waiting for it: shared or exclusive. The lock belongs to the
    // open file and goes with its close.
    bool (*lock)(int fd, bool exclusive);
    // Forgets what the system caches of the file's pages: after a lock, another machine
    // may have written them.
    void (*dropCache)(int fd);
    bool (*truncate)(int fd, uint64_t size);
    // Writes the file's data and size to the disk.
    bool (*sync)(int fd);
    // Writes the directory that holds path to the disk (names created, renamed, removed).
    bool (*syncDir)(const char* path);
    bool (*rename)(const char* from, const char* to);
    // Gives a file a second name; EEXIST when the name is taken (nothing is replaced).
    bool (*link)(const char* from, const char* to);
    bool (*remove)(const char* path);
    bool (*setMode)(int fd, uint32_t mode);
    bool (*info)(int fd, TableFileInfo& out);
    // The file the name stands for now (a fresh lookup, links not followed).
    bool (*pathInfo)(const char* path, TableFileInfo& out);
    void (*close)(int fd);
};
extern TableFiles gTableFiles;  // installed by PlatformInstall; tests install a double
