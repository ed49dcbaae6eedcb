// Writing a file whole under a temporary name beside it and renaming it over the old one,
// so that a reader sees either the old file or the complete new one, never a torn file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct FileReplace {
    int fd = -1;
    std::string path;      // the name the finished file gets
    std::string tempPath;  // where it is written until then
    std::string buffer;    // bytes not yet written
    int error = 0;         // the errno of the first failure; nothing more is written after it
};

// Files replaced whole, done by the platform (Linux: platform/linux/file_replace_linux.cpp)
// and installed by PlatformInstall.
struct FileReplacing {
    bool (*open)(FileReplace& f, std::string_view path);
    void (*write)(FileReplace& f, std::string_view bytes);
    bool (*commit)(FileReplace& f);
    void (*abandon)(FileReplace& f);
};
extern FileReplacing gFileReplacing;

// Creates a new regular file beside `path` (created exclusively, never through a symlink).
// False with the errno in `error` when it cannot be created.
[[nodiscard]] inline bool FileReplaceOpen(FileReplace& f, std::string_view path) {
    return gFileReplacing.open(f, path);
}
// Adds bytes to the file; a failure is kept in `error`.
inline void FileReplaceWrite(FileReplace& f, std::string_view bytes) {
    gFileReplacing.write(f, bytes);
}
// Writes what is left, syncs the file to the disk and renames it over `path`: a symlink of
// that name is replaced, not followed. On any failure the temporary file is removed and the
// old file stays; false with the errno in `error`.
[[nodiscard]] inline bool FileReplaceCommit(FileReplace& f) {
    return gFileReplacing.commit(f);
}
// Removes the temporary file without touching the old one.
inline void FileReplaceAbandon(FileReplace& f) {
    gFileReplacing.abandon(f);
}
