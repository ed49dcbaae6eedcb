// Where the drop to the shell may run and the sysop keys act, and the warning of a console
// that may be the caller's.
#include "door/shell_access.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/line_setting.h"

namespace {

// One row of the table: the session, the console and the environment going in, the two expected
// answers coming out. A nullptr means the variable or line is absent, which is not the same as a
// value that fails to switch the shell on, such as "yes".
struct ShellCase {
    const char* what;
    bool localLogon;
    int16_t comPort;
    int32_t baudRate;
    bool consoleIsOwnStdio;
    const char* shell;  // DALK_SHELL, nullptr: unset
    const char* line;   // DALK_LINE (the session's named line), nullptr: unset
    const char* com;    // DALK_COM<comPort>, nullptr: unset
    // Not opposites: with the setting off both can be false, but no row expects both true.
    bool allowed, callers;
};
// Neighbouring rows mostly vary one condition. COM1 at 38400 on the door's own stdio with the
// setting "1" is refused when no line is named, yet allowed once the line is "fd:3".
const ShellCase kCases[] = {
    {"off by default", true, 0, 0, true, nullptr, nullptr, nullptr, false, false},
    {"a local logon with the setting", true, 0, 0, true, "1", nullptr, nullptr, true, false},
    {"any other value keeps it off", true, 0, 0, true, "yes", nullptr, nullptr, false, false},
    {"a remote caller, the sysop's pty", false, 1, 38400, true, "1", "fd:3", nullptr, true, false},
    {"the drop file says local on the door's stdio pty", false, 0, 0, true, "1", nullptr, nullptr,
     false, true},
    {"... also without the setting", false, 0, 0, true, nullptr, nullptr, nullptr, false, true},
    {"the drop file says local, console named elsewhere", false, 0, 0, false, "1", nullptr, nullptr,
     true, false},
    {"COM1's default device, the door's stdio pty", false, 1, 38400, true, "1", nullptr, nullptr,
     false, true},
    {"COM2 named by DALK_COM2, the door's stdio pty", false, 2, 38400, true, "1", nullptr,
     "/dev/ttyUSB0", true, false},
    {"COM1's default device, console named elsewhere", false, 1, 38400, false, "1", nullptr,
     nullptr, true, false},
};

TEST(ShellAccess, NoShellAndNoSysopKeyOnAConsoleThatMayBeTheCallers) {
    for (const ShellCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string com = "DALK_COM" + std::to_string(c.comPort);
        // Set or removed for each row, so neither the row before nor the environment the tests run
        // in decides the result.
        c.shell != nullptr ? setenv("DALK_SHELL", c.shell, 1) : unsetenv("DALK_SHELL");
        if (c.com != nullptr) setenv(com.c_str(), c.com, 1);
        DoorSession session;
        session.localLogon = c.localLogon;
        session.comPort = c.comPort;
        session.baudRate = c.baudRate;
        // DALK_LINE itself is never set here; the parsed value goes straight into the session.
        if (c.line != nullptr) session.line = LineSettingParse(c.line);
        EXPECT_EQ(DoorShellAllowed(session, c.consoleIsOwnStdio), c.allowed);
        EXPECT_EQ(DoorConsoleMayBeCallers(session, c.consoleIsOwnStdio), c.callers);
        const std::string warning = DoorConsoleWarning(session, c.consoleIsOwnStdio);
        // The warning must be empty exactly when the console cannot be the caller's.
        EXPECT_EQ(!warning.empty(), c.callers) << warning;
        if (c.callers) {
            EXPECT_NE(warning.find("sysop keys and the drop to the shell are off"),
                      std::string::npos)
                << warning;
        }
        // Keeps this row's port variable from reaching a later row with the same port.
        unsetenv(com.c_str());
    }
    // The environment belongs to the whole process, and the last row leaves the setting at "1".
    unsetenv("DALK_SHELL");
}

}  // namespace
