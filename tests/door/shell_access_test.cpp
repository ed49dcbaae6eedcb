// Where the drop to the shell may run, and the warning of a console that may be the caller's.
#include "door/shell_access.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

struct ShellCase {
    const char* what;
    bool localLogon;
    int32_t baudRate;
    bool consoleIsOwnStdio;
    const char* shell;  // DALK_SHELL, nullptr: unset
    const char* line;   // DALK_LINE, nullptr: unset
    bool allowed, warned;
};
const ShellCase kCases[] = {
    {"off by default", true, 0, true, nullptr, nullptr, false, false},
    {"a local logon with the setting", true, 0, true, "1", nullptr, true, false},
    {"any other value keeps it off", true, 0, true, "yes", nullptr, false, false},
    {"a remote caller, the sysop's pty", false, 38400, true, "1", "fd:3", true, false},
    {"the drop file says local on the door's stdio pty", false, 0, true, "1", nullptr, false, true},
    {"... also without the setting", false, 0, true, nullptr, nullptr, false, true},
    {"the drop file says local, console named elsewhere", false, 0, false, "1", nullptr, true,
     false},
};

TEST(ShellAccess, TheShellRunsOnlyWhereAllowedAndNeverOnAConsoleThatMayBeTheCallers) {
    for (const ShellCase& c : kCases) {
        SCOPED_TRACE(c.what);
        c.shell != nullptr ? setenv("DALK_SHELL", c.shell, 1) : unsetenv("DALK_SHELL");
        c.line != nullptr ? setenv("DALK_LINE", c.line, 1) : unsetenv("DALK_LINE");
        DoorSession session;
        session.settings = DoorSettingsRead();
        session.localLogon = c.localLogon;
        session.baudRate = c.baudRate;
        EXPECT_EQ(DoorShellAllowed(session, c.consoleIsOwnStdio), c.allowed);
        EXPECT_EQ(!DoorConsoleWarning(session, c.consoleIsOwnStdio).empty(), c.warned);
    }
    unsetenv("DALK_SHELL");
    unsetenv("DALK_LINE");
}

}  // namespace
