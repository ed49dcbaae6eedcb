// What this process may do with a file, asked of the system without opening it (for
// --check, which must not change anything it looks at). Linux: platform/linux/file_access.cpp.
#pragma once

#include <string>
#include <string_view>

enum class FileNeed { kRead, kReadWrite, kExecute, kCreateIn };

// Empty when this process (its effective user and groups) may use the file as needed;
// kCreateIn asks whether files can be created and replaced in a directory. Otherwise the
// reason, in the system's words ("Permission denied", "No such file or directory").
std::string FileAccessProblem(std::string_view path, FileNeed need);
// The current directory's absolute path, or "." when the system cannot tell.
std::string FileAccessCurrentDirectory();
// A named pipe (FIFO) exists under the name.
bool FileAccessIsFifo(std::string_view path);
