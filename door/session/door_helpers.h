// Text and file helpers of the door's start-up and the drop-file readers.
#pragma once

#include <string>
#include <string_view>

// A copy with the letters a to z in upper case; every other character unchanged.
std::string DoorUpperCase(std::string_view text);
// The file exists and could be opened for reading and writing: a regular file under the
// name or a letter-case variant of it, not marked read-only ("\" separates, as "/" does).
bool DoorFileExists(std::string_view name);
