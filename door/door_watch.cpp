// The console shared with watchers.
#include "door/door_watch.h"

#include <cstdio>
#include <cstdlib>

#include "door/session/door_session.h"
#include "platform/console_open.h"
#include "platform/console_share.h"

std::string DoorDefaultSocket(std::string_view configPath) {
    const size_t slash = configPath.find_last_of("/\\");
    const std::string_view name =
        slash == std::string_view::npos ? configPath : configPath.substr(slash + 1);
    return "dalk-" + std::string(name) + ".sock";
}

void DoorShareConsole(std::string_view configPath) {
    if (!ConsoleChosen()) return;
    const std::string& setting = gSession.settings.consoleSocket;  // DALK_CONSOLE_SOCKET
    const bool named = !setting.empty();
    if (setting == "off") return;
    if (!named && ConsoleTerminalFd() >= 0) return;
    const std::string path = named ? setting : DoorDefaultSocket(configPath);
    if (ShareStatus s = ConsoleShareListen(path); !s.ok()) {
        ConsoleTellSysop("\r\nThe console cannot be watched: " + s.failure + "\r\n");
    }
}

int DoorWatch(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: dalk --watch SOCKET|NODE-DIRECTORY\n", stderr);
        return 2;
    }
    std::string message;
    const int code = ConsoleWatch(argv[1], message);
    if (!message.empty()) std::fprintf(stderr, "dalk --watch: %s\n", message.c_str());
    return code;
}
