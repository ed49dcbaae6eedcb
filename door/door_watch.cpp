// The console shared with watchers.
#include "door/door_watch.h"

#include <cstdio>
#include <cstdlib>

#include "door/session/door_session.h"
#include "door/session/session_clock.h"
#include "platform/console_open.h"
#include "platform/console_share.h"
#include "platform/cp437.h"

namespace {

constexpr const char* kSocketSetting = "DALK_CONSOLE_SOCKET";

// Who is on, as a watcher listing the doors of a directory is told.
ShareAbout DescribeSession() {
    ShareAbout about;
    // The caller's name is held in CP437 and watchers are told it in UTF-8.
    Cp437TextToUtf8(gSession.callerName, about.caller);
    about.node = gSession.node;
    about.secondsOn = SessionSecondsOn(gSession, gClock.timeOfDay());
    return about;
}

// Cuts at the last slash of either kind: node1/dalk.cfg and node1\dalk.cfg both give dalk.cfg, and
// a bare name is returned whole. The result is a view into configPath and is valid no longer than
// that text.
std::string_view ConfigName(std::string_view configPath) {
    const size_t slash = configPath.find_last_of("/\\");
    return slash == std::string_view::npos ? configPath : configPath.substr(slash + 1);
}

}  // namespace

std::string DoorDefaultSocket(std::string_view configPath) {
    return ConsoleShareDefaultName(ConfigName(configPath));
}

void DoorShareConsole(std::string_view configPath) {
    if (!ConsoleChosen()) return;
    const char* setting = std::getenv(kSocketSetting);
    // An empty setting counts as not set.
    const bool named = setting != nullptr && *setting != '\0';
    if (named && std::string_view(setting) == "off") return;
    if (!named && ConsoleTerminalFd() >= 0) return;
    // Done only for default names, and before listening; a path given in the setting is not
    // cleared here.
    if (!named) ConsoleShareClearGone(ConfigName(configPath));
    const std::string path = named ? std::string(setting) : DoorDefaultSocket(configPath);
    // Failing to listen is told to the sysop but does not stop the door.
    if (ShareStatus s = ConsoleShareListen(path); !s.ok()) {
        ConsoleTellSysop("\r\nThe console cannot be watched: " + s.failure + "\r\n");
        return;
    }
    ConsoleShareDescribeWith(DescribeSession);
}

int DoorWatch(int argc, char** argv) {
    // The option itself is argv[0] here, so 2 means exactly one argument after it.
    if (argc != 2) {
        std::fputs("Usage: dalk --watch SOCKET|NODE-DIRECTORY\n", stderr);
        return 2;
    }
    std::string message;
    const int code = ConsoleWatch(argv[1], message);
    if (!message.empty()) std::fprintf(stderr, "dalk --watch: %s\n", message.c_str());
    return code;
}
