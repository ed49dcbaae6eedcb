// The table engine's files on Linux: pread/pwrite, open file description locks, fsync.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/table_files.h"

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

void LinuxDropCache(int fd) {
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
    std::string dir(path);
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash == 0 ? 1 : slash);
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

bool LinuxInfo(int fd, TableFileInfo& out) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    Fill(st, out);
    return true;
}

bool LinuxPathInfo(const char* path, TableFileInfo& out) {
    struct stat st;
    if (lstat(path, &st) != 0) return false;
    Fill(st, out);
    return true;
}

void LinuxClose(int fd) {
    const int err = errno;
    if (fd >= 0) close(fd);
    errno = err;
}

}  // namespace

TableFiles gTableFiles = {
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
