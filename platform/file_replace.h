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

// Creates a new regular file beside `path` (created exclusively, never through a symlink).
// False with the errno in `error` when it cannot be created.
[[nodiscard]] bool FileReplaceOpen(FileReplace& f, std::string_view path);
// Adds bytes to the file; a failure is kept in `error`.
void FileReplaceWrite(FileReplace& f, std::string_view bytes);
// Writes what is left, syncs the file to the disk and renames it over `path`: a symlink of
// that name is replaced, not followed. On any failure the temporary file is removed and the
// old file stays; false with the errno in `error`.
[[nodiscard]] bool FileReplaceCommit(FileReplace& f);
// Removes the temporary file without touching the old one.
void FileReplaceAbandon(FileReplace& f);
