// File helpers: DOS-style names on a case-sensitive file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Turns "\" separators into "/".
std::string FilesDosToUnix(std::string_view path);
enum class FilesRecord { Ok, CannotOpen, Short };

// The file system, done by the platform (Linux: platform/linux/files_linux.cpp) and
// installed by PlatformInstall. The operations are described at their names below.
struct FileSystem {
    std::string (*resolve)(std::string_view path);
    bool (*anyExists)(std::string_view path);
    bool (*writableFile)(std::string_view path);
    FilesRecord (*readRecord)(std::string_view path, int64_t offset, size_t size, uint8_t* out);
    std::string (*searchProgram)(std::string_view name);
    bool (*appendLine)(std::string_view path, std::string_view line, std::string& why);
    bool (*readPieces)(std::string_view path, const std::function<void(std::string_view)>& take,
                       std::string& why);
    // A regular file opened for reading without blocking (never a FIFO or a device): its
    // descriptor, or -1 with errno set (EISDIR for anything not a regular file).
    int (*openRegular)(const std::string& path);
    // Reads up to size bytes: how many, 0 at the end, or -errno on failure.
    long (*read)(int fd, char* buffer, size_t size);
    void (*close)(int fd);
    // The current directory (empty when it cannot be told), and the change to another: 0,
    // or the errno.
    std::string (*currentDirectory)();
    int (*changeDirectory)(const std::string& path);
};
extern FileSystem gFiles;

// The path as it exists: the exact name, else a case-insensitive match of the last
// component in its directory; the exact name when neither exists.
inline std::string FilesResolve(std::string_view path) {
    return gFiles.resolve(path);
}
// Something (file, directory or other) exists under the name or a letter-case variant.
inline bool FilesAnyExists(std::string_view path) {
    return gFiles.anyExists(path);
}
// A regular file exists that has write permission bits and can be opened for reading
// ("marked read-only" means no write bits, also for root).
inline bool FilesWritableFile(std::string_view path) {
    return gFiles.writableFile(path);
}
// Reads exactly size bytes at the offset of a regular file (a negative offset reads nothing).
[[nodiscard]] inline FilesRecord FilesReadRecord(std::string_view path, int64_t offset, size_t size,
                                                 uint8_t* out) {
    return gFiles.readRecord(path, offset, size, out);
}
// Searches a program: the current directory first, then each directory of PATH.
// Returns the full path, or an empty text.
inline std::string FilesSearchProgram(std::string_view name) {
    return gFiles.searchProgram(name);
}

// Appends a line to a regular file in one write, creating it when missing. A symbolic link,
// a directory or any other file that is not regular is refused and left alone; false with
// the reason in why.
[[nodiscard]] inline bool FilesAppendLine(std::string_view path, std::string_view line,
                                          std::string& why) {
    return gFiles.appendLine(path, line, why);
}
// Reads a regular file from its start to its end a piece at a time (symbolic links are not
// followed), handing each piece to take; memory stays flat whatever the size. False with the
// reason in why when the file cannot be opened or a read fails (the pieces before it were
// handed over).
[[nodiscard]] inline bool FilesReadPieces(std::string_view path,
                                          const std::function<void(std::string_view)>& take,
                                          std::string& why) {
    return gFiles.readPieces(path, take, why);
}
// The current directory's absolute path, or "." when the system cannot tell.
inline std::string FilesCurrentDirectory() {
    std::string dir = gFiles.currentDirectory();
    return dir.empty() ? std::string(".") : dir;
}
// Makes path the working directory: 0, or the errno.
inline int FilesChangeDirectory(const std::string& path) {
    return gFiles.changeDirectory(path);
}
// The directory that holds path ("." when it names none, "/" for a name at the root) and
// the name in it.
inline void FilesSplitPath(std::string_view path, std::string& dir, std::string& name) {
    const size_t slash = path.rfind('/');
    dir =
        slash == std::string_view::npos ? "." : std::string(path.substr(0, slash == 0 ? 1 : slash));
    name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
