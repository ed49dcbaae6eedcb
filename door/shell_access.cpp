// Where the drop to the shell may run.
#include "door/shell_access.h"

#include <cstdio>
#include <string_view>

namespace {

// A session the drop file calls local, with the door's own terminal as its console: the
// console may well be the caller's.
bool ConsoleMayBeCallers(const DoorSession& session, bool consoleIsOwnStdio) {
    return consoleIsOwnStdio && !session.localLogon && !DoorCallerOnLineOf(session);
}

}  // namespace

std::string DoorConsoleWarning(const DoorSession& session, bool consoleIsOwnStdio) {
    if (!ConsoleMayBeCallers(session, consoleIsOwnStdio) || session.settings.lineNamed) return {};
    return "Warning: the drop file says this is a local session, but the console is the "
           "door's own standard input and output terminal and DALK_LINE is unset: if the "
           "caller is on that terminal, set DALK_LINE=stdio. The drop to the shell is off.";
}

bool DoorShellAllowed(const DoorSession& session, bool consoleIsOwnStdio) {
    return session.settings.shell && !ConsoleMayBeCallers(session, consoleIsOwnStdio);
}

void DoorCheckShell(const DoorSession& session, bool consoleIsOwnStdio) {
    const bool allowed = DoorShellAllowed(session, consoleIsOwnStdio);
    std::printf("Drop to the shell (Alt-D): %s\n",
                allowed                  ? "allowed (DALK_SHELL=1)"
                : session.settings.shell ? "off (the console may be the caller's terminal)"
                                         : "off (set DALK_SHELL=1 to allow it)");
    const std::string warning = DoorConsoleWarning(session, consoleIsOwnStdio);
    if (!warning.empty()) std::printf("%s\n", warning.c_str());
}
