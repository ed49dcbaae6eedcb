// Where the sysop's powers may be used.
#include "door/shell_access.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "door/session/line_choice.h"

bool DoorShellSetting() {
    const char* value = std::getenv("DALK_SHELL");
    // Only the exact text "1" counts; "01", "yes" or "1" with a blank after it leave the shell
    // off.
    return value != nullptr && std::string_view(value) == "1";
}

bool DoorConsoleMayBeCallers(const DoorSession& session, bool consoleIsOwnStdio) {
    // Each of the three conditions is needed: a console apart from the door's stdio, a local logon
    // or a named line is enough to clear the suspicion.
    return consoleIsOwnStdio && !session.localLogon && !DoorLineNamed(session);
}

std::string DoorConsoleWarning(const DoorSession& session, bool consoleIsOwnStdio) {
    // The empty text doubles as the sign that there is nothing to warn of, which DoorCheckShell
    // tests before printing.
    if (!DoorConsoleMayBeCallers(session, consoleIsOwnStdio)) return {};
    const std::string said = DoorCallerOnLineOf(session)
                                 ? "the drop file names port " + std::to_string(session.comPort)
                                 : "the drop file says this is a local session";
    return "Warning: " + said +
           ", but the console is the door's own standard input and output terminal and "
           "DALK_LINE is unset: the caller may be on that terminal (then set DALK_LINE=stdio). "
           "The sysop keys and the drop to the shell are off; name the caller's line "
           "(DALK_LINE or DALK_COM<n>) or give the sysop a terminal (DALK_CONSOLE) to have "
           "them.";
}

bool DoorShellAllowed(const DoorSession& session, bool consoleIsOwnStdio) {
    // DALK_SHELL=1 does not override the console test: a remote session on the door's own stdio
    // with no line named still gets no shell.
    return DoorShellSetting() && !DoorConsoleMayBeCallers(session, consoleIsOwnStdio);
}

void DoorCheckShell(const DoorSession& session, bool consoleIsOwnStdio) {
    const bool allowed = DoorShellAllowed(session, consoleIsOwnStdio);
    const bool callers = DoorConsoleMayBeCallers(session, consoleIsOwnStdio);
    // The keys depend on the console alone, so they can be on while the shell is off for want of
    // DALK_SHELL=1.
    std::printf("Sysop keys (F6, F7, F9, F10, Ctrl-C): %s\n",
                callers ? "off (the console may be the caller's terminal)" : "on");
    // The setting is looked at again only when the shell is not allowed; if it is on, the console
    // must be the cause, because DoorShellAllowed has no third condition.
    std::printf("Drop to the shell (Alt-D): %s\n",
                allowed              ? "allowed (DALK_SHELL=1)"
                : DoorShellSetting() ? "off (the console may be the caller's terminal)"
                                     : "off (set DALK_SHELL=1 to allow it)");
    const std::string warning = DoorConsoleWarning(session, consoleIsOwnStdio);
    if (!warning.empty()) std::printf("%s\n", warning.c_str());
}
