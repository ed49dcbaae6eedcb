// The table engine's files on Linux: pread/pwrite, open file description locks, fsync.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/table_files.h"

#include "platform/linux/table_files_linux.h"

namespace {

void Fill(const struct stat& st, TableFileInfo& out) {
    out.size = static_cast<uint64_t>(st.st_size);
    out.mode = static_cast<uint32_t>(st.st_mode & 07777);
    out.device = static_cast<uint64_t>(st.st_dev);
    out.inode = static_cast<uint64_t>(st.st_ino);
    out.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.regular = S_ISREG(st.st_mode);
}

int LinuxOpen(const char* path, bool forWrite) {
    const int flags =
        (forWrite ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(path, flags);
    if (fd < 0) return errno == EISDIR ? (errno = EINVAL, -1) : -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

int LinuxCreate(const char* path, uint32_t mode) {
    return open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                static_cast<mode_t>(mode));
}

bool LinuxReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        ssize_t n = pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = 0;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool LinuxWriteAt(int fd, const void* buffer, size_t size, uint64_t offset) {
    auto* p = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
        ssize_t n = pwrite(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool LinuxLock(int fd, bool exclusive) {
    struct flock lock = {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    for (;;) {
        if (fcntl(fd, F_OFD_SETLKW, &lock) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// A local file system's page cache is the file as every process of the machine sees it;
// on a network or FUSE file system it may hold what another machine has overwritten since.
void LinuxDropCache(int fd) {
    FileSystemKind kind;
    if (FileSystemOfFile(fd, kind) && kind.known && !kind.shared) return;
    (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

bool LinuxTruncate(int fd, uint64_t size) {
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool LinuxSync(int fd) {
    for (;;) {
        if (fsync(fd) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool LinuxSyncDir(const char* path) {
    std::string dir, name;
    FilesSplitPath(path, dir, name);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = LinuxSync(fd);
    int err = errno;
    close(fd);
    errno = err;
    return ok;
}

bool LinuxRename(const char* from, const char* to) {
    return rename(from, to) == 0;
}

bool LinuxLink(const char* from, const char* to) {
    return link(from, to) == 0;
}

bool LinuxRemove(const char* path) {
    return unlink(path) == 0;
}

bool LinuxSetMode(int fd, uint32_t mode) {
    return fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0;
}

// The file's status from its server, not from the client's cache of attributes: on a
// network or FUSE file system that cache may hold the size from before another machine's
// append for a while (FUSE's attribute timeout). A local file system answers as fstat.
bool LinuxInfo(int fd, TableFileInfo& out) {
    struct statx sx;
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &sx) != 0) {
        return false;
    }
    out.size = sx.stx_size;
    out.mode = static_cast<uint32_t>(sx.stx_mode & 07777);
    out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.inode = sx.stx_ino;
    out.mtimeNs = static_cast<int64_t>(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
    out.regular = S_ISREG(sx.stx_mode);
    return true;
}

// The inode that the directory lists under the name, on a network or FUSE file system: a
// client answers a lookup from its cache of names for a while (FUSE's entry timeout), and
// so may not see that another machine renamed a new file over the name, while the listing
// comes from the server. Gives 0 on a local file system, whose names need no second look,
// and kNotListed when the listing has no such name.
constexpr uint64_t kNotListed = ~uint64_t{0};
uint64_t ListedInode(const char* path) {
    std::string dir, name;
    FilesSplitPath(path, dir, name);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    FileSystemKind kind;
    if (!FileSystemOfFile(fd, kind) || (kind.known && !kind.shared)) {
        close(fd);
        return 0;
    }
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        close(fd);
        return 0;
    }
    uint64_t inode = kNotListed;
    while (const struct dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, name.c_str()) == 0) {
            inode = static_cast<uint64_t>(e->d_ino);
            break;
        }
    }
    closedir(d);
    return inode;
}

bool LinuxPathInfo(const char* path, TableFileInfo& out) {
    struct stat st;
    if (lstat(path, &st) != 0) return false;
    Fill(st, out);
    const uint64_t listed = ListedInode(path);
    if (listed == kNotListed) {
        errno = ENOENT;
        return false;
    }
    if (listed != 0) out.inode = listed;
    return true;
}

void LinuxClose(int fd) {
    const int err = errno;
    if (fd >= 0) close(fd);
    errno = err;
}

}  // namespace

void LinuxTableFilesInstall() {
    gTableFiles = TableFiles{
        .open = LinuxOpen,
        .create = LinuxCreate,
        .readAt = LinuxReadAt,
        .writeAt = LinuxWriteAt,
        .lock = LinuxLock,
        .dropCache = LinuxDropCache,
        .truncate = LinuxTruncate,
        .sync = LinuxSync,
        .syncDir = LinuxSyncDir,
        .rename = LinuxRename,
        .link = LinuxLink,
        .remove = LinuxRemove,
        .setMode = LinuxSetMode,
        .info = LinuxInfo,
        .pathInfo = LinuxPathInfo,
        .close = LinuxClose,
    };
}
