// What the sysop's table commands (dalk --export, --import, ...) need of the system
// beyond files: standard output written whole, the user's name. Done by the
// platform (Linux: platform/linux/command_io.cpp) and installed by PlatformInstall.
#pragma once

#include <string>
#include <string_view>

struct CommandIo {
    bool (*writeStdout)(std::string_view bytes, int& error);
    std::string (*userName)();
};
extern CommandIo gCommandIo;

// Writes all the bytes to standard output; false with the errno in `error` when it fails.
[[nodiscard]] inline bool CommandWriteStdout(std::string_view bytes, int& error) {
    return gCommandIo.writeStdout(bytes, error);
}
// The name of the user running the command: LOGNAME or USER, else "sysop".
inline std::string CommandUserName() {
    return gCommandIo.userName();
}
