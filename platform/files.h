// File helpers: DOS-style names on a case-sensitive file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Turns "\" separators into "/".
std::string FilesDosToUnix(std::string_view path);
// The path as it exists: the exact name, else a case-insensitive match of the last
// component in its directory; the exact name when neither exists.
std::string FilesResolve(std::string_view path);
// Something (file, directory or other) exists under the name or a letter-case variant.
bool FilesAnyExists(std::string_view path);
// A regular file exists that has write permission bits and can be opened for reading
// ("marked read-only" means no write bits, also for root).
bool FilesWritableFile(std::string_view path);
enum class FilesRecord { Ok, CannotOpen, Short };
// Reads exactly size bytes at the offset of a regular file (a negative offset reads nothing).
[[nodiscard]] FilesRecord FilesReadRecord(std::string_view path, int64_t offset, size_t size,
                                          uint8_t* out);
// Searches a program: the current directory first, then each directory of PATH.
// Returns the full path, or an empty text.
std::string FilesSearchProgram(std::string_view name);

// Appends a line to a regular file in one write, creating it when missing. A symbolic link,
// a directory or any other file that is not regular is refused and left alone; false with
// the reason in why.
[[nodiscard]] bool FilesAppendLine(std::string_view path, std::string_view line, std::string& why);
// Reads a regular file from its start to its end a piece at a time (symbolic links are not
// followed), handing each piece to take; memory stays flat whatever the size. False with the
// reason in why when the file cannot be opened or a read fails (the pieces before it were
// handed over).
[[nodiscard]] bool FilesReadPieces(std::string_view path,
                                   const std::function<void(std::string_view)>& take,
                                   std::string& why);
