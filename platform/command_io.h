// What the sysop's table commands (dalk --export, --import, ...) need of the system
// beyond files: standard output written whole, the node directory entered. Done by the
// platform (Linux: platform/linux/command_io.cpp) and installed by PlatformInstall.
#pragma once

#include <string>
#include <string_view>

struct CommandIo {
    bool (*writeStdout)(std::string_view bytes, int& error);
    bool (*enterDirectory)(std::string_view dir, std::string& why);
    std::string (*userName)();
    std::string (*workingDirectory)();
};
extern CommandIo gCommandIo;

// Writes all the bytes to standard output; false with the errno in `error` when it fails.
[[nodiscard]] inline bool CommandWriteStdout(std::string_view bytes, int& error) {
    return gCommandIo.writeStdout(bytes, error);
}
// Makes `dir` the working directory; false with the reason in why.
[[nodiscard]] inline bool CommandEnterDirectory(std::string_view dir, std::string& why) {
    return gCommandIo.enterDirectory(dir, why);
}
// The name of the user running the command: LOGNAME or USER, else "sysop".
inline std::string CommandUserName() {
    return gCommandIo.userName();
}
// The working directory, for names given relative to it before another is entered.
inline std::string CommandWorkingDirectory() {
    return gCommandIo.workingDirectory();
}
