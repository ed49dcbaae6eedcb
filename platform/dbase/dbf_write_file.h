// Writing the first image of a new table file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/table_files.h"

enum class DbfWriteFileResult { Created, Existed, Failed };

// Creates the file with these bytes, exclusively: when a file of that name is there already
// (another node created it first) it is left as it is and the result is Existed; a table
// another node may use is never truncated. A name held by anything but a regular file (a
// symbolic link too) gives Failed with EISDIR. The image is written
// whole under another name and linked to this one, and synced with its directory
// as `sync` asks. Failed with errno set otherwise (a half-written new file is removed);
// reports nothing.
DbfWriteFileResult DbfWriteFile(std::string_view path, const uint8_t* data, size_t size,
                                TableSync sync = TableSync::Full);
