// Where the sysop's powers may be used: the drop to the shell only where the sysop allowed
// it (DALK_SHELL=1), and neither the shell nor the sysop keys on a console that may be the
// caller's own terminal.
#pragma once

#include <string>

#include "door/session/door_session.h"

// The sysop's setting: DALK_SHELL=1 allows the drop to the shell; anything else, or
// nothing, keeps it off.
bool DoorShellSetting();
// The console may be the caller's terminal: it is the door's own standard input and output
// terminal, the session is not a local logon, and the caller's line was not named
// (DALK_LINE, DOOR32.SYS's handle or the port's DALK_COM<n>), whatever port the drop file
// gives: a BBS that put the caller on the door's stdio and left DALK_LINE unset looks
// exactly like this. Naming the line (DALK_LINE=/dev/ttyS0, for instance) or giving the
// sysop a terminal of his own (DALK_CONSOLE) says otherwise.
bool DoorConsoleMayBeCallers(const DoorSession& session, bool consoleIsOwnStdio);
// The warning for such a session; empty when there is no cause.
std::string DoorConsoleWarning(const DoorSession& session, bool consoleIsOwnStdio);
// The shell is allowed for the session: the setting is on, and the console may not be the
// caller's terminal.
bool DoorShellAllowed(const DoorSession& session, bool consoleIsOwnStdio);
// Prints for --check whether the sysop keys and the drop to the shell would work, and the
// warning.
void DoorCheckShell(const DoorSession& session, bool consoleIsOwnStdio);
