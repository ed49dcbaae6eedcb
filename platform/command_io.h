// What the sysop's table commands (dalk --export, --import, ...) need of the system
// beyond files: standard output written whole, the node directory entered.
#pragma once

#include <string>
#include <string_view>

// Writes all the bytes to standard output; false with the errno in `error` when it fails.
[[nodiscard]] bool CommandWriteStdout(std::string_view bytes, int& error);
// Makes `dir` the working directory; false with the reason in why.
[[nodiscard]] bool CommandEnterDirectory(std::string_view dir, std::string& why);
// The value of an environment setting, or an empty text when it is not set.
std::string CommandSetting(const char* name);
// The name of the user running the command: LOGNAME or USER, else "sysop".
std::string CommandUserName();
// The working directory, for names given relative to it before another is entered.
std::string CommandWorkingDirectory();
