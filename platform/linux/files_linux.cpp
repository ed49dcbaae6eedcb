// The file system on Linux: DOS-style names on a case-sensitive file system.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/files_linux.h"

namespace {

// Answers file queries by trying a path exactly as given, then matching its last component without
// regard to case; the directory part must already be spelled right. The existence, writability and
// program-search queries resolve names this way, while reading, appending, opening and changing
// directory take the path literally, so a caller wanting a loose match resolves first. Opened
// files are checked with fstat on the descriptor, which describes the very file that was opened.
// The functions reach the rest of the program through gFiles, filled in at the end.
std::string LinuxResolve(std::string_view path) {
    std::string exact(path);
    struct stat st {};
    // lstat lets a symbolic link count as found even when its target is missing. An empty path
    // comes back empty.
    if (exact.empty() || lstat(exact.c_str(), &st) == 0) return exact;
    const size_t slash = exact.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : exact.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? exact : exact.substr(slash + 1);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return exact;
    std::string found = exact;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            // Only the last component takes the spelling on disk: "data/USER.DAT" becomes
            // "data/user.dat" if that entry exists. With several matches, the first one readdir
            // returns wins.
            found = (slash == std::string::npos ? std::string() : dir) + e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

bool LinuxAnyExists(std::string_view path) {
    if (path.empty()) return false;
    struct stat st {};
    // A directory or a dangling link counts as existing too. When nothing matches, LinuxResolve
    // hands back the original path and this lstat fails on it.
    return lstat(LinuxResolve(path).c_str(), &st) == 0;
}

bool LinuxWritableFile(std::string_view path) {
    if (path.empty()) return false;
    const std::string real = LinuxResolve(path);
    struct stat st {};
    if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    const int fd = open(real.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

std::string LinuxCurrentDirectory() {
    std::string dir(4096, '\0');
    while (getcwd(dir.data(), dir.size()) == nullptr) {
        // Only a buffer that is too small is worth another try, with 4096 growing to 8192 and so
        // on. Other failures give an empty string, which LinuxSearchProgram checks for.
        if (errno != ERANGE) return {};
        dir.resize(dir.size() * 2);
    }
    // Cuts the padding after the terminator, so that the string's length is the path's length.
    dir.resize(dir.find('\0'));
    return dir;
}

std::string LinuxSearchProgram(std::string_view name) {
    auto executable = [](const std::string& p) {
        struct stat st {};
        return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    std::string here = LinuxResolve(std::string(name));
    if (executable(here)) {
        // A match relative to the current directory is made absolute, so it still names the same
        // file after a later change of directory. If the current directory is unknown, the
        // relative name is returned.
        if (here.starts_with('/')) return here;
        const std::string cwd = LinuxCurrentDirectory();
        return cwd.empty() ? here : cwd + "/" + here;
    }
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::string_view rest(path);
    while (!rest.empty()) {
        // Both the Unix and the DOS separator split the list. Empty entries are skipped, so they
        // do not stand for the current directory.
        const size_t sep = rest.find_first_of(":;");
        std::string dir(rest.substr(0, sep));
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        if (dir.empty()) continue;
        const std::string candidate = LinuxResolve(dir + "/" + std::string(name));
        if (executable(candidate)) return candidate;
    }
    return {};
}

FilesRecord LinuxReadRecord(std::string_view path, int64_t offset, size_t size, uint8_t* out) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; fstat then turns away
    // whatever is not a regular file.
    const int fd = open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return FilesRecord::CannotOpen;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return FilesRecord::CannotOpen;
    }
    size_t got = 0;
    // pread may return less than asked, so the loop continues from what it has. For 128 bytes at
    // offset 0 of a 100-byte file it gets 100, then 0, and the result is Short with those 100
    // bytes already in out. A negative offset reads nothing.
    while (offset >= 0 && got < size) {
        const ssize_t n =
            pread(fd, out + got, size - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return got == size ? FilesRecord::Ok : FilesRecord::Short;
}

bool LinuxAppendLine(std::string_view path, std::string_view line, std::string& why) {
    const std::string name(path);
    const int fd = open(name.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Saved first, because the lstat below can overwrite errno before the message is built.
        const int err = errno;
        struct stat st {};
        if (err == ELOOP || (lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) {
            why = name + " is a symbolic link; it is not written";
        } else if (err == EISDIR) {
            why = name + " is a directory; it is not written";
        } else {
            why = name + ": " + std::strerror(err);
        }
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        why = name + " is not a regular file; it is not written";
        return false;
    }
    // The line goes out in one write, so that O_APPEND puts it at the end of the file in one step,
    // even with other writers. Only an interrupted call that wrote nothing is repeated; a partial
    // write is reported, since a retry would repeat its beginning.
    ssize_t n = -1;
    do {
        n = write(fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    const int err = errno;
    const bool closed = close(fd) == 0;
    if (n != static_cast<ssize_t>(line.size()) || !closed) {
        why = name + ": " + (n < 0 ? std::strerror(err) : "the line was not written whole");
        return false;
    }
    return true;
}

bool LinuxReadPieces(std::string_view path, const std::function<void(std::string_view)>& take,
                     std::string& why) {
    const std::string name(path);
    const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The message is built before close, which could change errno.
        why = name + (fd < 0 ? std::string(": ") + std::strerror(errno)
                             : std::string(" is not a regular file"));
        if (fd >= 0) close(fd);
        return false;
    }
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = name + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        // The view points into chunk and is overwritten by the next read, so take must copy what
        // it keeps. Pieces end at arbitrary bytes, not at line ends, and some may have been
        // delivered before a later read fails.
        take(std::string_view(chunk, static_cast<size_t>(n)));
    }
    close(fd);
    return true;
}

int LinuxOpenRegular(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        // Set after close, so that the caller finds this value in errno.
        errno = EISDIR;  // no regular file: a directory, a FIFO, a device
        return -1;
    }
    return fd;
}

// Returns the byte count, 0 at end of file, or the negated errno, so the caller need not look at
// errno itself.
long LinuxRead(int fd, char* buffer, size_t size) {
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return -errno;
    }
}

void LinuxClose(int fd) {
    close(fd);
}

int LinuxChangeDirectory(const std::string& path) {
    // Here an error is the positive errno value, unlike in LinuxRead.
    return chdir(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace

void LinuxFilesInstall() {
    // The entries are matched by position. Several share a signature, such as LinuxAnyExists and
    // LinuxWritableFile, so swapping those would still compile.
    gFiles = FileSystem{LinuxResolve,    LinuxAnyExists,        LinuxWritableFile,
                        LinuxReadRecord, LinuxSearchProgram,    LinuxAppendLine,
                        LinuxReadPieces, LinuxOpenRegular,      LinuxRead,
                        LinuxClose,      LinuxCurrentDirectory, LinuxChangeDirectory};
}
