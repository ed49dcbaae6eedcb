// What this process may do with a file: faccessat with the effective ids, never an open.
#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/file_access.h"

namespace {

std::string LinuxProblem(std::string_view path, FileNeed need) {
    const std::string name(path);
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) return std::strerror(errno);
    int mode = R_OK;
    switch (need) {
        case FileNeed::kRead: break;
        case FileNeed::kReadWrite: mode = R_OK | W_OK; break;
        case FileNeed::kExecute: mode = X_OK; break;
        case FileNeed::kCreateIn:
            if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
            mode = W_OK | X_OK;
            break;
    }
    if (need != FileNeed::kCreateIn && S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (faccessat(AT_FDCWD, name.c_str(), mode, AT_EACCESS) != 0) return std::strerror(errno);
    // Root passes the execute test when any execute bit is set; a file without one fails.
    if (need == FileNeed::kExecute && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
        return std::strerror(EACCES);
    }
    return {};
}

bool LinuxIsFifo(std::string_view path) {
    struct stat st {};
    return stat(std::string(path).c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

void LinuxFileAccessInstall() {
    gFileAccess = FileAccess{LinuxProblem, LinuxIsFifo};
}
