// DOS-style error numbers of failed file operations, as run-time errors and table reports
// show them.
#pragma once

#include <cerrno>

enum RuntimeErrorCode : int {
    kRuntimeFileNotFound = 2,
    kRuntimePathNotFound = 3,
    kRuntimeAccessDenied = 5,
    kRuntimeDiskRead = 100,
    kRuntimeDiskWrite = 101,
};

// Maps an errno value to the nearest DOS-style error number (fallback when errno says nothing).
inline int RuntimeErrorFromErrno(int err, int fallback) {
    switch (err) {
        case ENOENT: return kRuntimeFileNotFound;
        case ENOTDIR: return kRuntimePathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ELOOP:
        case EROFS: return kRuntimeAccessDenied;
        default: return fallback;
    }
}
