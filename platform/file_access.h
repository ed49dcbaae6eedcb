// What this process may do with a file, asked of the system without opening it (for
// --check, which must not change anything it looks at), done by the platform (Linux:
// platform/linux/file_access.cpp) and installed by PlatformInstall.
#pragma once

#include <string>
#include <string_view>

enum class FileNeed { kRead, kReadWrite, kExecute, kCreateIn };

struct FileAccess {
    std::string (*problem)(std::string_view path, FileNeed need);
    bool (*isFifo)(std::string_view path);
};
extern FileAccess gFileAccess;

// Empty when this process (its effective user and groups) may use the file as needed;
// kCreateIn asks whether files can be created and replaced in a directory. Otherwise the
// reason, in the system's words ("Permission denied", "No such file or directory").
inline std::string FileAccessProblem(std::string_view path, FileNeed need) {
    return gFileAccess.problem(path, need);
}
// A named pipe (FIFO) exists under the name.
inline bool FileAccessIsFifo(std::string_view path) {
    return gFileAccess.isFifo(path);
}
