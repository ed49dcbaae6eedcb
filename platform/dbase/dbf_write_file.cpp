#include "platform/dbase/dbf_write_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dbase/dbf_io.h"

bool DbfWriteFile(std::string_view path, const uint8_t* data, size_t size) {
    std::string name(path);
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                  0666);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EISDIR;  // no regular file: a pipe, a device
        return false;
    }
    // Truncating only under the lock keeps a reader that holds the table from seeing it cut.
    bool ok = DbfLockFile(fd, true) && ftruncate(fd, 0) == 0 && DbfWriteAt(fd, data, size, 0);
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    errno = err;
    return ok;
}
