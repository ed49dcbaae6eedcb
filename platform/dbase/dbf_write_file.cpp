#include "platform/dbase/dbf_write_file.h"

#include <cerrno>
#include <random>
#include <string>

#include "platform/dbase/dbf_io.h"

namespace {

DbfWriteFileResult CreateInPlace(const std::string& name, const uint8_t* data, size_t size,
                                 TableSync sync) {
    const int fd = gTableFiles.create(name.c_str(), 0666);
    if (fd < 0) return errno == EEXIST ? DbfWriteFileResult::Existed : DbfWriteFileResult::Failed;
    const bool ok = DbfLockFile(fd, true) && DbfWriteAt(fd, data, size, 0) &&
                    DbfSyncFile(sync, fd, false) && DbfSyncDirOf(sync, name, true);
    const int err = errno;
    if (!ok) gTableFiles.remove(name.c_str());
    gTableFiles.close(fd);
    errno = err;
    return ok ? DbfWriteFileResult::Created : DbfWriteFileResult::Failed;
}

}  // namespace

DbfWriteFileResult DbfWriteFile(std::string_view path, const uint8_t* data, size_t size,
                                TableSync sync) {
    const std::string name(path);
    TableFileInfo there;
    if (gTableFiles.pathInfo(name.c_str(), there)) {
        if (!there.regular) {
            errno = EISDIR;  // a link, a pipe, a device or a folder: left alone
            return DbfWriteFileResult::Failed;
        }
        return DbfWriteFileResult::Existed;
    }
    // The image is written whole under a name of this process's own and then linked to the
    // table's name, which fails when another node made the table meanwhile: no node ever
    // sees a table half-written, and none is ever cut or overwritten.
    const std::string temp = name + ".mk" + std::to_string(std::random_device{}() % 1000000);
    gTableFiles.remove(temp.c_str());
    const int fd = gTableFiles.create(temp.c_str(), 0666);
    if (fd < 0) return DbfWriteFileResult::Failed;
    bool ok = DbfWriteAt(fd, data, size, 0) && DbfSyncFile(sync, fd, false);
    bool existed = false, linked = ok;
    if (ok && !gTableFiles.link(temp.c_str(), name.c_str())) {
        existed = errno == EEXIST;
        linked = ok = false;
    }
    int err = errno;
    gTableFiles.close(fd);
    gTableFiles.remove(temp.c_str());
    if (!linked && !existed && err != ENOSPC && err != EIO) {
        // A file system without hard links: the name is created exclusively and filled
        // under the exclusive lock that every open for writing waits for.
        return CreateInPlace(name, data, size, sync);
    }
    if (ok && !DbfSyncDirOf(sync, name, true)) {
        ok = false;
        err = errno;
    }
    if (existed) return DbfWriteFileResult::Existed;
    errno = err;
    return ok ? DbfWriteFileResult::Created : DbfWriteFileResult::Failed;
}
