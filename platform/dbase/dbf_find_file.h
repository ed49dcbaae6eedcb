// Finds a table or index file by its DOS name on a case-sensitive file system.
#pragma once

#include <string>
#include <string_view>

// The path as it exists: the exact name, else a case-insensitive match of the last
// component in its directory; the exact name when neither exists.
std::string DbfFindFile(std::string_view path);
