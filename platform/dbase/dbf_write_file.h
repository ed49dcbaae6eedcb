// Writing a whole table file, as for a new table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Creates or overwrites the file with these bytes, under the same exclusive lock that
// DbfOpen takes for writing. A symbolic link is not followed (ELOOP) and anything but a
// regular file is left alone (EISDIR). Returns false with errno set on failure; reports
// nothing.
bool DbfWriteFile(std::string_view path, const uint8_t* data, size_t size);
