// Where the drop to the shell may run: only where the sysop allowed it (DALK_SHELL=1), and
// never on a console that may be the caller's own terminal.
#pragma once

#include <string>

#include "door/session/door_session.h"

// (The sysop's setting, DALK_SHELL=1, is the session's settings.shell.)
// The warning for a session the drop file calls local whose console is the door's own
// standard input and output terminal while DALK_LINE is unset: the usual sign of a BBS that
// put the caller on the door's stdio and forgot DALK_LINE. Empty when there is no cause.
std::string DoorConsoleWarning(const DoorSession& session, bool consoleIsOwnStdio);
// The shell is allowed for the session: the setting is on, and the console is not the
// door's own stdio terminal in a session the drop file calls local.
bool DoorShellAllowed(const DoorSession& session, bool consoleIsOwnStdio);
// Prints for --check whether the drop to the shell would be allowed, and the warning.
void DoorCheckShell(const DoorSession& session, bool consoleIsOwnStdio);
