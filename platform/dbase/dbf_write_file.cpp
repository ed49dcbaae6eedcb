#include "platform/dbase/dbf_write_file.h"

#include <cerrno>
#include <random>
#include <string>

#include "platform/dbase/dbf_io.h"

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
    bool existed = false;
    if (ok && !gTableFiles.link(temp.c_str(), name.c_str())) {
        existed = errno == EEXIST;
        ok = false;
    }
    int err = errno;
    gTableFiles.close(fd);
    gTableFiles.remove(temp.c_str());
    if (ok && !DbfSyncDirOf(sync, name, true)) {
        ok = false;
        err = errno;
    }
    if (existed) return DbfWriteFileResult::Existed;
    errno = err;
    return ok ? DbfWriteFileResult::Created : DbfWriteFileResult::Failed;
}
